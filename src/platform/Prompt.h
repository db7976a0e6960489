#pragma once

#include <QString>
#include <QStringList>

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
        // Index into the button set of the button that Enter presses (0 = first).
        int defaultButton = 0;
    };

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

// The real thing: QMessageBox, QFileDialog and the application's override cursor.
class QtPrompt final : public Prompt
{
public:
    Answer showMessage(const Message &message, QWidget *parent = nullptr) override;
    QString openFile(const FileDialog &dialog, QWidget *parent = nullptr) override;
    void setBusy(bool busy) override;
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
