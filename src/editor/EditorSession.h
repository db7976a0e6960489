#pragma once

#include "EditorDrive.h"
#include "ParameterTableModel.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class ObjectServer;

// One write made in the editor, as the journal lists it.
struct JournalEntry
{
    int number = 0;
    // What the drive held before; unknown when it had not been read.
    std::optional<qint32> before;
    qint32 after = 0;
    // Confirmed, NotTaken or Unproven once done; Waiting until then.
    ParameterTableModel::RowState result = ParameterTableModel::RowState::Waiting;
    // Written back by an undo (that write has an entry of its own).
    bool undone = false;
    // This entry undoes entry `undoes` (an index), or -1.
    int undoes = -1;
};

// The editor without its window: the table of one drive, what is asked of the drive one
// step after another (a drive has one preset variable, so reads and writes never
// overlap), the proof of every write by reading it back, the journal of writes, and a
// comparison with a backup file or with another drive of the family.
class EditorSession : public QObject
{
    Q_OBJECT

public:
    // Finds the drive and connects when it answers; throws Refused when the network
    // or the drive cannot be found. `restarts` counts restarts of the network service.
    EditorSession(ObjectServer &server, const QString &network, const QString &path,
                  std::function<quint64()> restarts = {}, QObject *parent = nullptr);
    ~EditorSession() override;

    EditorDrive &drive() { return *m_drive; }
    ParameterTableModel &model() { return *m_model; }
    // "" when the drive answers; else why not (offline, not commissioned).
    const QString &connectionProblem() const { return m_connectionProblem; }
    bool isBusy() const { return m_running || !m_jobs.isEmpty(); }

    // Reads every parameter, the rows as they come; connects first when it is not
    // connected. Cancel drops what is not read yet.
    void readAll();
    void cancelReads();
    void readOne(int number);

    // Checks a typed value and writes it when it may be written: the refusal (range
    // named), or "" when the write is on its way.
    QString edit(int number, const QString &text);
    QString setDefault(int number);
    // The settings whose known value differs from the default, and those not read yet
    // (which may differ too).
    struct DefaultsPlan
    {
        QList<int> differing;
        int unknown = 0;
    };
    DefaultsPlan defaultsPlan() const;
    // Writes the default of every setting in `plan.differing`.
    void resetToDefaults(const DefaultsPlan &plan);
    // Sends the store command after what is queued.
    void store();

    const QList<JournalEntry> &journal() const { return m_journal; }
    // Writes back the value entry `index` replaced; false with `why` when it cannot.
    bool undo(int index, QString &why);

    // Compares with a backup file: "" or why it is refused (nothing changed then).
    QString compareWithFile(const QString &fileName);
    // Compares with another drive of the same family, read now and again whenever
    // another program writes it: "" or why not.
    QString compareWithDrive(const QString &path);
    void closeComparison();
    // Writes the compared values of `numbers` that may be written and differ; each
    // refusal goes to message(). The count of writes queued.
    int takeCompared(const QList<int> &numbers);

    // Writes the values shown as a backup file in the vsd-params format: "" or why
    // not. Parameters without a value are written as "?" and named in message().
    QString saveBackup(const QString &fileName);

Q_SIGNALS:
    // A line for the operator's message area.
    void message(const QString &text);
    // Read all: `done` of `total` (0 of 0 when none runs).
    void progress(int done, int total);
    void busyChanged(bool busy);
    void journalChanged();
    void connectionChanged(const QString &problem);

private:
    struct Job
    {
        enum Kind { Read, Write, Store, OtherRead } kind = Read;
        int number = 0;
        qint32 value = 0;
        // Index into the journal of a write, or -1.
        int entry = -1;
        // Part of Read all (dropped by a cancel, counted in the progress).
        bool batch = false;
    };
    QString connectDrive();
    void enqueue(const Job &job);
    void runNext();
    void finishJob();
    void runRead(const Job &job);
    void runWrite(const Job &job);
    void runOtherRead(const Job &job);
    void queueWrite(int number, qint32 value, int undoes = -1);
    bool isQueued(Job::Kind kind, int number) const;
    QString describeNumber(int number) const;

    ObjectServer &m_server;
    std::function<quint64()> m_restarts;
    std::unique_ptr<EditorDrive> m_drive;
    std::unique_ptr<EditorDrive> m_other;
    std::unique_ptr<ParameterTableModel> m_model;
    QString m_connectionProblem;
    QList<Job> m_jobs;
    bool m_running = false;
    int m_batchTotal = 0;
    int m_batchDone = 0;
    QList<JournalEntry> m_journal;
};
