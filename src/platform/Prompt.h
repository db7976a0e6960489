#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// Message boxes, the file-open dialog and the busy pointer, behind one seam so that
// tests answer prompts from a script and read what was shown.
class Prompt
{
public:
    enum class Icon { None, Information, Question, Warning, Critical };
    // The button sets of the original message boxes.
    enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
    enum class Answer { Ok, Cancel, Yes, No, Retry, Abort, Ignore };

    struct Message
    {
        QString text;
        QString title;
        Icon icon = Icon::None;
        Buttons buttons = Buttons::Ok;
        // Index into the button set of the button that Enter presses (0 = first);
        // kNoDefault (or any index outside the set) for none.
        int defaultButton = 0;
    };

    static constexpr int kNoDefault = -1;

    struct FileDialog
    {
        QString title;
        QString folder;
        QString filter; // Qt filter text, for example "XIF files (*.xif)"
    };

    virtual ~Prompt() = default;

    virtual Answer showMessage(const Message &message, QWidget *parent = nullptr) = 0;
    // Returns the chosen file, or an empty text when the user cancelled.
    virtual QString openFile(const FileDialog &dialog, QWidget *parent = nullptr) = 0;
    // The busy pointer; calls nest.
    virtual void setBusy(bool busy) = 0;

    // The process's prompt service (Qt by default); tests install a scripted one.
    static Prompt &current();
    static void setCurrent(Prompt *prompt);
};

// Shows the busy pointer for the lifetime of a scope.
class BusyPointer
{
public:
    BusyPointer() { Prompt::current().setBusy(true); }
    ~BusyPointer() { Prompt::current().setBusy(false); }
    BusyPointer(const BusyPointer &) = delete;
    BusyPointer &operator=(const BusyPointer &) = delete;
};

// For a process that nobody can answer (no display): each box is answered by its
// default button, or by its Cancel (No where there is no Cancel) when it has none, and
// the file dialog by Cancel. What would have been shown, and the answer taken, goes
// to `report` (the standard error when not given), so it is not lost.
class UnattendedPrompt final : public Prompt
{
public:
    explicit UnattendedPrompt(std::function<void(const QString &)> report = {});

    Answer showMessage(const Message &message, QWidget *parent = nullptr) override;
    QString openFile(const FileDialog &dialog, QWidget *parent = nullptr) override;
    void setBusy(bool) override {}

private:
    std::function<void(const QString &)> m_report;
};

// A test double: records every message and dialog, answers from a script (first in,
// first out) and falls back to the default button when the script runs dry.
class ScriptedPrompt final : public Prompt
{
public:
    ScriptedPrompt();
    ~ScriptedPrompt() override;

    Answer showMessage(const Message &message, QWidget *parent = nullptr) override;
    QString openFile(const FileDialog &dialog, QWidget *parent = nullptr) override;
    void setBusy(bool busy) override;

    void queueAnswer(Answer answer) { m_answers.append(answer); }
    void queueFile(const QString &path) { m_files.append(path); }

    QList<Message> messages;
    QList<FileDialog> fileDialogs;
    int busyDepth = 0;
    // How often the busy pointer was switched on, in all.
    int busyCount = 0;

private:
    QList<Answer> m_answers;
    QStringList m_files;
};

// The answers that a button set offers, in order.
QList<Prompt::Answer> answersOf(Prompt::Buttons buttons);
// The answer of Esc or the title bar's close: Cancel, else the last button (No, OK,
// Ignore).
Prompt::Answer escapeAnswerOf(Prompt::Buttons buttons);
// The answer of Enter: the default button's, or the escape answer when there is none.
Prompt::Answer defaultAnswerOf(const Prompt::Message &message);
// The button's caption as a text ("OK", "Cancel", ...).
QString answerName(Prompt::Answer answer);
