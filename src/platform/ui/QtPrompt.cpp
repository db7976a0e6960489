#include "QtPrompt.h"

#include "NestedLoop.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>

namespace {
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
