#include "Prompt.h"

#include "NestedLoop.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTextStream>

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

Prompt::Answer escapeAnswerOf(Prompt::Buttons buttons)
{
    const QList<Prompt::Answer> answers = answersOf(buttons);
    return answers.contains(Prompt::Answer::Cancel) ? Prompt::Answer::Cancel : answers.last();
}

Prompt::Answer defaultAnswerOf(const Prompt::Message &message)
{
    const QList<Prompt::Answer> answers = answersOf(message.buttons);
    if (message.defaultButton >= 0 && message.defaultButton < answers.size())
        return answers.at(message.defaultButton);
    return escapeAnswerOf(message.buttons);
}

QString answerName(Prompt::Answer answer)
{
    switch (answer) {
    case Prompt::Answer::Ok:
        return QStringLiteral("OK");
    case Prompt::Answer::Cancel:
        return QStringLiteral("Cancel");
    case Prompt::Answer::Yes:
        return QStringLiteral("Yes");
    case Prompt::Answer::No:
        return QStringLiteral("No");
    case Prompt::Answer::Retry:
        return QStringLiteral("Retry");
    case Prompt::Answer::Abort:
        return QStringLiteral("Abort");
    case Prompt::Answer::Ignore:
        return QStringLiteral("Ignore");
    }
    return QString();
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
    const Answer escape = escapeAnswerOf(message.buttons);
    // The plug-in is ending once the running methods return: nobody is left to answer.
    if (NestedLoop::hasWaitingWork())
        return escape;
    // On the heap and watched: when its parent is unloaded while it waits, the box
    // goes with it and counts as closed.
    QPointer<QMessageBox> box = new QMessageBox(parent);
    box->setIcon(messageIcon(message.icon));
    box->setWindowTitle(message.title);
    box->setText(message.text);
    QMessageBox::StandardButtons set;
    for (Answer answer : answers)
        set |= standardButton(answer);
    box->setStandardButtons(set);
    if (message.defaultButton >= 0 && message.defaultButton < answers.size())
        box->setDefaultButton(standardButton(answers.at(message.defaultButton)));
    // A message box must not show the busy pointer the caller may have set.
    const bool busy = QApplication::overrideCursor() != nullptr;
    if (busy)
        QApplication::setOverrideCursor(Qt::ArrowCursor);
    int result = 0;
    {
        const NestedLoop modal;
        result = box->exec();
    }
    if (busy)
        QApplication::restoreOverrideCursor();
    if (!box)
        return escape;
    delete box;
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
    // As the box above: a dialog whose parent is unloaded under it was cancelled.
    QPointer<QFileDialog> box = new QFileDialog(parent, dialog.title, dialog.folder, dialog.filter);
    box->setFileMode(QFileDialog::ExistingFile);
    box->setAcceptMode(QFileDialog::AcceptOpen);
    const int result = box->exec();
    if (!box)
        return QString();
    const QString chosen = result == QDialog::Accepted ? box->selectedFiles().value(0) : QString();
    delete box;
    return chosen;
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
    return defaultAnswerOf(message);
}

UnattendedPrompt::UnattendedPrompt(std::function<void(const QString &)> report)
    : m_report(std::move(report))
{
    if (!m_report)
        m_report = [](const QString &text) {
            QTextStream err(stderr);
            err << text << Qt::endl;
        };
}

Prompt::Answer UnattendedPrompt::showMessage(const Message &message, QWidget *)
{
    const Answer answer = defaultAnswerOf(message);
    m_report(QStringLiteral("%1: no display, message box answered %2\n  title: %3\n  text: %4")
                 .arg(QCoreApplication::applicationName(), answerName(answer), message.title,
                      message.text));
    return answer;
}

QString UnattendedPrompt::openFile(const FileDialog &dialog, QWidget *)
{
    m_report(QStringLiteral("%1: no display, file dialog answered Cancel\n  title: %2\n  "
                            "folder: %3")
                 .arg(QCoreApplication::applicationName(), dialog.title, dialog.folder));
    return QString();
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
