/*
 * Runs what the editor asks of its drive as a queue of jobs, one at a time, and keeps the
 * parameter table, the write journal and the progress count in step with the answers. enqueue()
 * schedules runNext(), which takes the first job; when the job is done, finishJob() starts the
 * next or reports the end. Edits, defaults, values taken from a comparison and undo all pass
 * through queueWrite(), so each gets a journal entry and a read-back. A second drive under
 * comparison has its own EditorDrive but shares the queue.
 */
#include "EditorSession.h"
#include "TextHelpers.h"

#include "Clock.h"
#include "ValueCheck.h"

#include <QDateTime>
#include <QFileInfo>

using RowState = ParameterTableModel::RowState;

// The table model takes its parameter list from m_drive, so m_drive must be initialised before
// m_model.
EditorSession::EditorSession(ObjectServer &server, const QString &network, const QString &path,
                             std::function<quint64()> restarts, QObject *parent)
    : QObject(parent)
    , m_server(server)
    , m_restarts(restarts)
    , m_drive(std::make_unique<EditorDrive>(server, network, path, restarts))
    , m_model(std::make_unique<ParameterTableModel>(m_drive->parameters()))
{
    // The row is marked Stale before readOne() is called, which leaves that mark in place where it
    // would otherwise show Waiting.
    connect(m_drive.get(), &EditorDrive::writeSeen, this, [this](int number) {
        m_model->setState(number, RowState::Stale, QStringLiteral("reading again"));
        readOne(number);
    });
    // The values are cleared before readAll(), because readAll() leaves the table alone when the
    // drive cannot be connected, and values from before the restart would stay in view.
    connect(m_drive.get(), &EditorDrive::driveRestarted, this, [this] {
        Q_EMIT message(kServiceRestarted + QStringLiteral("; every parameter is read again"));
        m_model->clearValues(kServiceRestarted);
        readAll();
    });
    connect(m_model.get(), &ParameterTableModel::editRequested, this,
            [this](int number, const QString &text) {
                const QString refusal = edit(number, text);
                if (!refusal.isEmpty())
                    Q_EMIT message(refusal);
            });
    // Nobody can be connected to this object's signals yet, so a failure here is not announced; it
    // stays in m_connectionProblem, where edit() looks at it.
    connectDrive();
}

EditorSession::~EditorSession() = default;

// Also called while connected: open() then returns "" at once. The signal goes out only when the
// problem text changes, so repeated attempts that fail for the same reason stay quiet.
QString EditorSession::connectDrive()
{
    const QString problem = m_drive->open();
    if (problem.isEmpty())
        m_drive->watchOtherWriters();
    if (problem != m_connectionProblem) {
        m_connectionProblem = problem;
        Q_EMIT connectionChanged(problem);
    }
    return problem;
}

QString EditorSession::describeNumber(int number) const
{
    const DriveParameter *parameter = m_model->list().find(number);
    return parameter ? describe(*parameter) : QString::number(number);
}

void EditorSession::readAll()
{
    const QString problem = connectDrive();
    if (!problem.isEmpty()) {
        // The table stays as it was: the values shown are still the last ones read.
        Q_EMIT message(m_drive->path() + QStringLiteral(": ") + problem +
                       QStringLiteral("; nothing was read (Read all tries again)"));
        return;
    }
    // Drops what is left of an earlier Read all and sets its count to zero, so no parameter has
    // two batch reads waiting.
    cancelReads();
    for (const DriveParameter &parameter : m_model->list().parameters()) {
        m_model->setState(parameter.number, RowState::Waiting);
        // After the number come the value to write, the index of the journal entry (-1 for none)
        // and whether the job belongs to a Read all.
        enqueue({Job::Read, parameter.number, 0, -1, true});
        ++m_batchTotal;
    }
    Q_EMIT progress(m_batchDone, m_batchTotal);
}

// Takes only the waiting reads of a Read all out of the queue. Writes, store commands, single
// reads and reads of the compared drive stay.
void EditorSession::cancelReads()
{
    bool dropped = false;
    // Walked from the end, so that removing a job does not shift the ones still to be looked at.
    for (qsizetype k = m_jobs.size() - 1; k >= 0; --k) {
        const Job &job = m_jobs.at(k);
        if (job.kind != Job::Read || !job.batch)
            continue;
        // Copied because `job` refers into m_jobs and is no longer valid after removeAt().
        const int number = job.number;
        m_jobs.removeAt(k);
        dropped = true;
        // A row with a value goes back to showing it as read; a row without one becomes NotRead
        // again.
        if (m_model->value(number))
            m_model->setState(number, RowState::Read, QStringLiteral("not read again: cancelled"));
        else
            m_model->setState(number, RowState::NotRead, QStringLiteral("cancelled"));
    }
    if (dropped)
        Q_EMIT message(QStringLiteral("Read all cancelled: %1 of %2 parameters read")
                           .arg(m_batchDone)
                           .arg(m_batchTotal));
    // What runs now ends by itself; the count starts again with the next Read all.
    m_batchTotal = m_batchDone = 0;
    Q_EMIT progress(0, 0);
    if (!isBusy())
        Q_EMIT busyChanged(false);
}

void EditorSession::readOne(int number)
{
    // A read that is already running does not count as queued, since runNext() has taken it out of
    // m_jobs. A notice that comes during that read therefore still leads to a fresh one.
    if (!m_model->list().find(number) || isQueued(Job::Read, number))
        return;
    if (m_model->state(number) != RowState::Stale)
        m_model->setState(number, RowState::Waiting);
    enqueue({Job::Read, number, 0, -1, false});
}

bool EditorSession::isQueued(Job::Kind kind, int number) const
{
    for (const Job &job : m_jobs) {
        if (job.kind == kind && job.number == number)
            return true;
    }
    return false;
}

// Checks the number, then the text, then the connection, and queues only when all three hold. An
// empty result means the write is queued, not that the drive has taken it; the outcome shows later
// in the row and the journal.
QString EditorSession::edit(int number, const QString &text)
{
    const DriveParameter *parameter = m_model->list().find(number);
    if (!parameter)
        return QStringLiteral("There is no parameter %1 in the %2 list; nothing was sent.")
            .arg(number)
            .arg(m_drive->family());
    const ValueCheck check = CheckValue(*parameter, text);
    if (!check.value)
        return check.refusal;
    // A drive that stopped answering, or was offline, is asked again from the start.
    if ((m_drive->stopped() || !m_connectionProblem.isEmpty()) && !connectDrive().isEmpty())
        return m_drive->path() + QStringLiteral(": ") + m_connectionProblem +
               QStringLiteral("; nothing was sent.");
    queueWrite(number, *check.value);
    return QString();
}

QString EditorSession::setDefault(int number)
{
    const DriveParameter *parameter = m_model->list().find(number);
    // For an unknown number the text is empty, but edit() refuses the number before it looks at
    // the text.
    return edit(number, parameter ? QString::number(parameter->defaultValue) : QString());
}

// Sorts the writable parameters by what the table holds. With a default of 50, a row holding 60 is
// listed as differing, a row not yet read is counted as unknown, and a row holding 50 appears in
// neither.
EditorSession::DefaultsPlan EditorSession::defaultsPlan() const
{
    DefaultsPlan plan;
    for (const DriveParameter &parameter : m_model->list().parameters()) {
        if (!parameter.isWritable())
            continue;
        const std::optional<qint32> value = m_model->value(parameter.number);
        if (!value)
            ++plan.unknown;
        else if (*value != parameter.defaultValue)
            plan.differing.append(parameter.number);
    }
    return plan;
}

// Works through the numbers in the given plan without comparing again, so rows read since the plan
// was made are not added. A refusal is reported and the loop goes on with the next number.
void EditorSession::resetToDefaults(const DefaultsPlan &plan)
{
    for (int number : plan.differing) {
        const QString refusal = setDefault(number);
        if (!refusal.isEmpty())
            Q_EMIT message(refusal);
    }
}

void EditorSession::queueWrite(int number, qint32 value, int undoes)
{
    JournalEntry entry;
    entry.number = number;
    // The table's value at the time of queuing, not at the time the write runs. It is empty when
    // the row has no value, and undo() then refuses the entry.
    entry.before = m_model->value(number);
    entry.after = value;
    entry.undoes = undoes;
    m_journal.append(entry);
    Q_EMIT journalChanged();
    // The row keeps showing what the drive held until the read-back says otherwise.
    m_model->setState(number, RowState::Waiting, QStringLiteral("writing %1").arg(value));
    // The job carries the entry's index and not a pointer, because a later append() may move the
    // entries in memory.
    enqueue({Job::Write, number, value, int(m_journal.size() - 1), false});
}

void EditorSession::store()
{
    enqueue({Job::Store, 0, 0, -1, false});
}

// Undoing is an ordinary write of the earlier value with a journal entry of its own, so it is read
// back like the others and can itself be undone.
bool EditorSession::undo(int index, QString &why)
{
    if (index < 0 || index >= m_journal.size()) {
        why = QStringLiteral("no such write");
        return false;
    }
    const JournalEntry &entry = m_journal.at(index);
    if (entry.undone) {
        why = QStringLiteral("already undone");
        return false;
    }
    if (!entry.before) {
        why = QStringLiteral("the value before this write was not known (it had not been read)");
        return false;
    }
    const DriveParameter *parameter = m_model->list().find(entry.number);
    // The earlier value came from the drive and not from an edit, so it has to pass the same check
    // as typed text. The number was looked up by edit() when the entry was made, so find()
    // succeeds here.
    const ValueCheck check = CheckValue(*parameter, QString::number(*entry.before));
    if (!check.value) {
        why = check.refusal;
        return false;
    }
    // Copied before queueWrite() appends to the journal, which may move the entries and leave
    // `entry` pointing at nothing valid.
    const qint32 before = *entry.before;
    // Set when the write is queued, not when it is confirmed, so a second undo of this entry is
    // refused straight away.
    m_journal[index].undone = true;
    queueWrite(entry.number, before, index);
    return true;
}

void EditorSession::enqueue(const Job &job)
{
    // Asked before the insert, because the new job itself makes the session busy;
    // busyChanged(true) is meant for the step from idle to busy.
    const bool wasBusy = isBusy();
    // A write or a store does not wait for the rest of a Read all.
    qsizetype at = m_jobs.size();
    // The job goes in front of the first batch read. With write A and batch reads 5 and 6 waiting,
    // write B gives A, B, 5, 6, so writes keep their order among themselves.
    if (job.kind == Job::Write || job.kind == Job::Store) {
        for (qsizetype k = 0; k < m_jobs.size(); ++k) {
            if (m_jobs.at(k).batch) {
                at = k;
                break;
            }
        }
    }
    m_jobs.insert(at, job);
    if (!wasBusy)
        Q_EMIT busyChanged(true);
    // Started from the event loop: the caller finishes what it does first.
    Clock::current().callAfter(0, this, [this] { runNext(); });
}

void EditorSession::runNext()
{
    // Each enqueue() schedules a call, while finishJob() also starts jobs directly. Calls that
    // find a job running or the queue empty end here, which keeps it to one job at a time.
    if (m_running || m_jobs.isEmpty())
        return;
    m_running = true;
    const Job job = m_jobs.takeFirst();
    // Each kind has to reach finishJob() once on every path. If one did not, m_running would stay
    // true and the queue would stand still.
    switch (job.kind) {
    case Job::Read:
        runRead(job);
        break;
    case Job::Write:
        runWrite(job);
        break;
    case Job::OtherRead:
        runOtherRead(job);
        break;
    case Job::Store: {
        QString why;
        if (m_drive->store(why))
            Q_EMIT message(QStringLiteral("The store command was sent: the drive keeps its working "
                                          "values when it is switched off. The drive does not "
                                          "confirm a store."));
        else
            Q_EMIT message(QStringLiteral("The store command could not be sent: ") + why);
        // No answer is awaited after a store, so the job ends here whether or not the command went
        // out.
        finishJob();
        break;
    }
    }
}

void EditorSession::finishJob()
{
    // Cleared before runNext(), which would otherwise return without taking a job.
    m_running = false;
    if (m_jobs.isEmpty()) {
        // Looked at before the counts are reset, since a total above 0 is the sign that a Read all
        // was under way.
        if (m_batchTotal > 0 && m_drive->stopped())
            Q_EMIT message(m_drive->path() +
                           QStringLiteral(": the drive stopped answering; the rows without a "
                                          "value were not read (Read all tries again)"));
        m_batchTotal = m_batchDone = 0;
        Q_EMIT progress(0, 0);
        Q_EMIT busyChanged(false);
        return;
    }
    runNext();
}

void EditorSession::runRead(const Job &job)
{
    const DriveParameter *parameter = m_model->list().find(job.number);
    m_model->setState(job.number, RowState::Reading);
    // `job` is captured by value: the answer comes from the event loop, after runNext() and its
    // local job are gone.
    m_drive->read(*parameter, [this, job](ReadOutcome outcome) {
        if (outcome.value)
            m_model->setValue(job.number, *outcome.value, RowState::Read);
        else
            m_model->setState(job.number, RowState::Failed, outcome.problem);
        // cancelReads() sets the total to 0, so a batch read that was still running at that moment
        // is not counted when its answer comes.
        if (job.batch && m_batchTotal > 0) {
            ++m_batchDone;
            Q_EMIT progress(m_batchDone, m_batchTotal);
        }
        finishJob();
    });
}

// Sends the value and then reads the parameter back inside the same job, so no other queued job
// can come between the write and its proof.
void EditorSession::runWrite(const Job &job)
{
    const DriveParameter *parameter = m_model->list().find(job.number);
    // Records the outcome in the journal entry that queueWrite() made. The range check passes over
    // a job without an entry, whose index is -1.
    const auto settle = [this, job](RowState result) {
        if (job.entry >= 0 && job.entry < m_journal.size()) {
            m_journal[job.entry].result = result;
            Q_EMIT journalChanged();
        }
    };
    QString why;
    if (!m_drive->write(*parameter, job.value, why)) {
        // Nothing reached the drive: the row shows what was known of it.
        const std::optional<qint32> before = m_model->value(job.number);
        const QString note = QStringLiteral("%1 could not be sent: %2").arg(job.value).arg(why);
        if (before)
            m_model->setValue(job.number, *before, RowState::Read, note);
        else
            m_model->setState(job.number, RowState::NotRead, note);
        Q_EMIT message(QStringLiteral("Parameter %1: ").arg(describe(*parameter)) + note);
        // The journal gives a write that could not be sent the same result as one whose read-back
        // failed; the row's note and the message tell them apart.
        settle(RowState::Unproven);
        finishJob();
        return;
    }
    m_model->setState(job.number, RowState::Reading,
                      QStringLiteral("reading back %1").arg(job.value));
    // The drive never confirms a write: the value counts once read back.
    m_drive->read(*parameter, [this, job, parameter, settle](ReadOutcome outcome) {
        // After writing 500, an answer of 500 is Confirmed, an answer of 480 is NotTaken and the
        // row shows 480, and a read without a value is Unproven.
        RowState result;
        if (outcome.value && *outcome.value == job.value) {
            result = RowState::Confirmed;
            m_model->setValue(job.number, *outcome.value, result);
        } else if (outcome.value) {
            result = RowState::NotTaken;
            const QString note =
                QStringLiteral("wrote %1, the drive holds %2").arg(job.value).arg(*outcome.value);
            m_model->setValue(job.number, *outcome.value, result, note);
            Q_EMIT message(QStringLiteral("Parameter %1: ").arg(describe(*parameter)) + note);
        } else {
            result = RowState::Unproven;
            const QString note =
                QStringLiteral("wrote %1, not proven: %2").arg(job.value).arg(outcome.problem);
            m_model->setState(job.number, result, note);
            Q_EMIT message(QStringLiteral("Parameter %1: ").arg(describe(*parameter)) + note);
        }
        settle(result);
        finishJob();
    });
}

void EditorSession::runOtherRead(const Job &job)
{
    // compareWithFile() drops the other drive but leaves its queued reads, which end here one
    // after the other without asking anything.
    if (!m_other) {
        finishJob();
        return;
    }
    const DriveParameter *parameter = m_model->list().find(job.number);
    m_other->read(*parameter, [this, job](ReadOutcome outcome) {
        // Passed on without a test: when the read failed, the value is empty and the row has
        // nothing to be compared with.
        m_model->setCompared(job.number, outcome.value);
        finishJob();
    });
}

// Returns why the file was refused, or "" when the comparison is shown. Both refusals come before
// the present comparison is touched, so a bad file leaves it as it was.
QString EditorSession::compareWithFile(const QString &fileName)
{
    const QString shown = EscapedText(fileName, 200);
    ParameterSet set;
    try {
        set = EditorDrive::readFile(fileName);
    } catch (const ParameterSetError &error) {
        return shown + QStringLiteral(" is refused; nothing is compared or restored:\n") +
               error.messages.join(u'\n');
    }
    if (set.family != m_drive->family())
        return QStringLiteral("%1 holds parameters of the %2 family, this drive is of the %3 "
                              "family; nothing is compared or restored.")
            .arg(shown, EscapedText(set.family, 20), m_drive->family());
    for (const QString &warning : std::as_const(set.warnings))
        Q_EMIT message(shown + QStringLiteral(": ") + warning);
    m_other.reset();
    QString source = QStringLiteral("Backup ") + EscapedText(QFileInfo(fileName).fileName(), 60);
    // A path or program id that the file leaves empty is not taken as a difference. A backup of
    // another drive is still compared, but its source text says so.
    const bool otherPath = !set.path.isEmpty() && set.path != m_drive->path();
    const bool otherId = !set.programId.isEmpty() && set.programId != m_drive->programId();
    if (otherPath || otherId) {
        // When the file has no path, the program id must be what differed, so that is shown
        // instead.
        source += QStringLiteral(" (another drive: %1)")
                      .arg(set.path.isEmpty() ? EscapedText(set.programId, 40)
                                              : EscapedText(set.path, 120));
    }
    QHash<int, std::optional<qint32>> values;
    // If a number occurred twice, the later entry would replace the earlier one. Entries without a
    // value go in as empty.
    for (const ParameterSetEntry &entry : std::as_const(set.entries))
        values.insert(entry.number, entry.value);
    m_model->setComparison(source, values);
    // Only values the window holds are compared: the rest count when they are read.
    const int unknown = m_model->unknownCount();
    Q_EMIT message(QStringLiteral("Compared with %1: %2 values differ%3")
                       .arg(source)
                       .arg(m_model->differenceCount())
                       .arg(unknown == 0
                                ? QString()
                                : QStringLiteral(" so far, %1 not read yet").arg(unknown)));
    return QString();
}

// The other drive is built, checked and opened in a local pointer and takes the place of m_other
// only at the end, so a refusal at any step leaves the present comparison as it was.
QString EditorSession::compareWithDrive(const QString &path)
{
    std::unique_ptr<EditorDrive> other;
    try {
        other = std::make_unique<EditorDrive>(m_server, m_drive->network(), path, m_restarts);
    } catch (const Refused &refused) {
        return refused.message();
    }
    // Compares the path each drive was found under, not the text passed in, so another spelling of
    // this drive's own path is recognised too.
    if (other->path() == m_drive->path())
        return QStringLiteral("%1 is the drive of this window; choose another.").arg(other->path());
    if (other->family() != m_drive->family())
        return QStringLiteral("%1 is of the %2 family, this drive of the %3 family; only drives "
                              "of one family are compared.")
            .arg(other->path(), other->family(), m_drive->family());
    const QString problem = other->open();
    if (!problem.isEmpty())
        return other->path() + QStringLiteral(": ") + problem + QStringLiteral("; not compared.");
    other->watchOtherWriters();
    // Queued reads of the drive compared before would read this one.
    for (qsizetype k = m_jobs.size() - 1; k >= 0; --k) {
        if (m_jobs.at(k).kind == Job::OtherRead)
            m_jobs.removeAt(k);
    }
    m_other = std::move(other);
    // A connection ends with the object that sends the signal, so each new m_other needs its own.
    // The queue check keeps several notices for one number down to a single waiting read.
    connect(m_other.get(), &EditorDrive::writeSeen, this, [this](int number) {
        if (!isQueued(Job::OtherRead, number))
            enqueue({Job::OtherRead, number, 0, -1, false});
    });
    // Starts with no values at all; each one is filled in by setCompared() as the reads queued
    // below are answered.
    m_model->setComparison(QStringLiteral("Drive ") + m_other->path(), {});
    for (const DriveParameter &parameter : m_model->list().parameters())
        enqueue({Job::OtherRead, parameter.number, 0, -1, false});
    return QString();
}

// Removes the waiting reads of the other drive before the drive itself goes. Jobs for this
// window's drive stay queued.
void EditorSession::closeComparison()
{
    for (qsizetype k = m_jobs.size() - 1; k >= 0; --k) {
        if (m_jobs.at(k).kind == Job::OtherRead)
            m_jobs.removeAt(k);
    }
    m_other.reset();
    m_model->clearComparison();
}

// Copies the compared values of the given rows to the drive. The result counts the writes queued,
// not those the drive has taken. Rows without a compared value are passed over silently, while
// rows that are no setting and values that edit() refuses are reported.
int EditorSession::takeCompared(const QList<int> &numbers)
{
    int queued = 0;
    for (int number : numbers) {
        const DriveParameter *parameter = m_model->list().find(number);
        const std::optional<qint32> wanted = m_model->compared(number);
        if (!parameter || !wanted)
            continue;
        if (!parameter->isWritable()) {
            Q_EMIT message(QStringLiteral("Parameter %1 is not a setting; not taken.")
                               .arg(describe(*parameter)));
            continue;
        }
        // A row that has not been read holds no value and so never equals `wanted`; it is written.
        if (m_model->value(number) == wanted)
            continue;
        const QString refusal = edit(number, QString::number(*wanted));
        if (refusal.isEmpty())
            ++queued;
        else
            Q_EMIT message(refusal);
    }
    return queued;
}

// Writes what the table holds now and asks the drive nothing. Rows without a value do not stop the
// backup: they are written with a note, and their number is reported afterwards. Returns "" once
// the file is written, otherwise the reason.
QString EditorSession::saveBackup(const QString &fileName)
{
    ParameterSet set;
    set.family = m_drive->family();
    set.path = m_drive->path();
    set.programId = m_drive->programId();
    set.time =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss 'UTC'"));
    int unread = 0;
    for (const DriveParameter &parameter : m_model->list().parameters()) {
        ParameterSetEntry entry;
        entry.number = parameter.number;
        entry.value = m_model->value(parameter.number);
        if (!entry.value) {
            ++unread;
            entry.note = QStringLiteral("not read");
        }
        set.entries.append(entry);
    }
    QString why;
    if (!EditorDrive::writeFile(set, fileName, why))
        return EscapedText(fileName, 200) + QStringLiteral(" was not written: ") + why;
    if (unread > 0)
        Q_EMIT message(QStringLiteral("%1 written; %2 parameters had no value and are marked \"?\"")
                           .arg(EscapedText(fileName, 200))
                           .arg(unread));
    return QString();
}
