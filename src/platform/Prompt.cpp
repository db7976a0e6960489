#include "Prompt.h"

#include "NestedLoop.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace {
Prompt *g_prompt = nullptr;

QMessageBox::StandardButton standardButton(Prompt::Answer answer)
{
    switch (answer) {
    case Prompt::Answer::Ok:
        return QMessageBox::Ok;
    case Prompt::Answer::Cancel:
        return QMessageBox::Cancel;
    case Prompt::Answer::Yes:
        return QMessageBox::Yes;
    case Prompt::Answer::No:
        return QMessageBox::No;
    case Prompt::Answer::Retry:
        return QMessageBox::Retry;
    case Prompt::Answer::Abort:
        return QMessageBox::Abort;
    case Prompt::Answer::Ignore:
        return QMessageBox::Ignore;
    }
    return QMessageBox::Ok;
}

QMessageBox::Icon messageIcon(Prompt::Icon icon)
{
    switch (icon) {
    case Prompt::Icon::None:
        return QMessageBox::NoIcon;
    case Prompt::Icon::Information:
        return QMessageBox::Information;
    case Prompt::Icon::Question:
        return QMessageBox::Question;
    case Prompt::Icon::Warning:
        return QMessageBox::Warning;
    case Prompt::Icon::Critical:
        return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}
} // namespace

QList<Prompt::Answer> answersOf(Prompt::Buttons buttons)
{
    using A = Prompt::Answer;
    switch (buttons) {
    case Prompt::Buttons::Ok:
        return {A::Ok};
    case Prompt::Buttons::OkCancel:
        return {A::Ok, A::Cancel};
    case Prompt::Buttons::YesNo:
        return {A::Yes, A::No};
    case Prompt::Buttons::YesNoCancel:
        return {A::Yes, A::No, A::Cancel};
    case Prompt::Buttons::RetryCancel:
        return {A::Retry, A::Cancel};
    case Prompt::Buttons::AbortRetryIgnore:
        return {A::Abort, A::Retry, A::Ignore};
    }
    return {A::Ok};
}

Prompt &Prompt::current()
{
    if (g_prompt)
        return *g_prompt;
    static QtPrompt qtPrompt;
    return qtPrompt;
}

void Prompt::setCurrent(Prompt *prompt)
{
    g_prompt = prompt;
}

Prompt::Answer QtPrompt::showMessage(const Message &message, QWidget *parent)
{
    const QList<Answer> answers = answersOf(message.buttons);
    // Closed with Esc or the title bar: the escape button's answer.
    const Answer escape = answers.contains(Answer::Cancel) ? Answer::Cancel : answers.last();
    // The plug-in is ending once the running methods return: nobody is left to answer.
    if (NestedLoop::hasWaitingWork())
        return escape;
    QMessageBox box(parent);
    box.setIcon(messageIcon(message.icon));
    box.setWindowTitle(message.title);
    box.setText(message.text);
    QMessageBox::StandardButtons set;
    for (Answer answer : answers)
        set |= standardButton(answer);
    box.setStandardButtons(set);
    const int index = qBound(0, message.defaultButton, int(answers.size()) - 1);
    box.setDefaultButton(standardButton(answers.at(index)));
    // A message box must not show the busy pointer the caller may have set.
    const bool busy = QApplication::overrideCursor() != nullptr;
    if (busy)
        QApplication::setOverrideCursor(Qt::ArrowCursor);
    int result = 0;
    {
        const NestedLoop modal;
        result = box.exec();
    }
    if (busy)
        QApplication::restoreOverrideCursor();
    for (Answer answer : answers) {
        if (result == standardButton(answer))
            return answer;
    }
    return escape;
}

QString QtPrompt::openFile(const FileDialog &dialog, QWidget *parent)
{
    if (NestedLoop::hasWaitingWork())
        return QString();
    const NestedLoop modal;
    return QFileDialog::getOpenFileName(parent, dialog.title, dialog.folder, dialog.filter);
}

void QtPrompt::setBusy(bool busy)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

ScriptedPrompt::ScriptedPrompt()
{
    setCurrent(this);
}

ScriptedPrompt::~ScriptedPrompt()
{
    if (&current() == this)
        setCurrent(nullptr);
}

Prompt::Answer ScriptedPrompt::showMessage(const Message &message, QWidget *)
{
    messages.append(message);
    if (!m_answers.isEmpty())
        return m_answers.takeFirst();
    const QList<Answer> answers = answersOf(message.buttons);
    return answers.at(qBound(0, message.defaultButton, int(answers.size()) - 1));
}

QString ScriptedPrompt::openFile(const FileDialog &dialog, QWidget *)
{
    fileDialogs.append(dialog);
    return m_files.isEmpty() ? QString() : m_files.takeFirst();
}

void ScriptedPrompt::setBusy(bool busy)
{
    if (busy) {
        ++busyDepth;
        ++busyCount;
    } else if (busyDepth > 0) {
        --busyDepth;
    }
}
