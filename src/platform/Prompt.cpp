/*
 * Works out which answers a message box can give and supplies the prompts that answer without
 * showing one. Prompt::current() hands out the installed prompt or, while there is none, an
 * unattended one. Both prompts here take defaultAnswerOf() as their answer of last resort, so they
 * agree on what a box without a user yields. A ScriptedPrompt installs itself when constructed and
 * uses up its queued answers and files in order.
 */
#include "Prompt.h"

#include <QCoreApplication>
#include <QTextStream>

namespace {
// Not owned: an installed prompt must be replaced or cleared before it is destroyed, as current()
// returns a reference to it.
Prompt *g_prompt = nullptr;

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
    // Reached only by a value outside the enumeration, as each button set returns above.
    return {A::Ok};
}

Prompt::Answer escapeAnswerOf(Prompt::Buttons buttons)
{
    const QList<Prompt::Answer> answers = answersOf(buttons);
    // last() needs a list that is not empty, and answersOf() gives at least one answer for any
    // set.
    return answers.contains(Prompt::Answer::Cancel) ? Prompt::Answer::Cancel : answers.last();
}

Prompt::Answer defaultAnswerOf(const Prompt::Message &message)
{
    const QList<Prompt::Answer> answers = answersOf(message.buttons);
    // With YesNoCancel, index 1 gives No, while 3 or kNoDefault falls through to Cancel.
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
    // Nobody installed a prompt that can show boxes (a program without windows):
    // each box is answered as nobody can answer it, and said on the standard error.
    static UnattendedPrompt unattended;
    return unattended;
}

void Prompt::setCurrent(Prompt *prompt)
{
    g_prompt = prompt;
}

ScriptedPrompt::ScriptedPrompt()
{
    setCurrent(this);
}

ScriptedPrompt::~ScriptedPrompt()
{
    // A prompt installed later stays in place. A prompt that was installed earlier is not brought
    // back.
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
    // Calling an empty function would throw, so it is replaced here and the methods below call
    // m_report without a test.
    if (!m_report)
        m_report = [](const QString &text) {
            QTextStream err(stderr);
            err << text << Qt::endl;
        };
}

Prompt::Answer UnattendedPrompt::showMessage(const Message &message, QWidget *)
{
    const Answer answer = defaultAnswerOf(message);
    // One arg() call fills all four places, so a "%1" within the title or text is not taken for a
    // place to fill.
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
        // A surplus switch-off leaves the depth at 0. Two nested BusyPointer scopes end with depth
        // 0 and busyCount 2.
        --busyDepth;
    }
}
