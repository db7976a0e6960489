#pragma once

#include "ActivityReport.h"
#include "DriveLink.h"
#include "Failure.h"
#include "ParameterList.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class ObjectServer;

// What reading one parameter gave.
struct ReadOutcome
{
    std::optional<qint32> value;
    // Why there is no value.
    QString problem;
    // Not asked for: the drive had stopped answering before.
    bool skipped = false;
};

// Where a session's messages go: one line each, without the program's name.
using NoteSink = std::function<void(const QString &)>;

// How often a parameter is asked for when the answer does not come or is for
// another request, and after how many parameters in a row without a value the drive
// counts as no longer answering.
inline constexpr int kParameterAttempts = 3;
inline constexpr int kSilentParametersLimit = 3;

QString describe(const DriveParameter &parameter);

// One drive reached through a DriveLink, with the reads that retry and notice a drive
// that no longer answers. Reads run on the clock without blocking (readAsync), so many
// drives can be read at once on the one thread; read() waits for one.
class DriveSession
{
public:
    // Connects to the drive. Throws Refused when it cannot be found, and when it is
    // offline or not commissioned (named with its state).
    DriveSession(ObjectServer &server, const QString &network, const QString &path, NoteSink note,
                 bool verbose);
    ~DriveSession();

    DriveLink &link() { return *m_link; }
    QString path() const { return m_link->canonicalPath(); }
    // The drive answered nothing for several parameters in a row: later reads are
    // not tried.
    bool stopped() const { return m_stopped; }
    // Why the drive counts as stopped, with its device state when that explains it.
    QString stoppedReason();
    // "" when the device is online and commissioned, else what it is ("offline (soft
    // offline)", "not commissioned"); "" too when the state cannot be read.
    QString unreachableState();

    void readAsync(const DriveParameter &parameter, std::function<void(ReadOutcome)> done);
    ReadOutcome read(const DriveParameter &parameter);
    // Reads `parameters` one after another; `progress` is told before each.
    void readAllAsync(QList<const DriveParameter *> parameters,
                      std::function<void(qsizetype k)> progress,
                      std::function<void(QList<ReadOutcome>)> done);

    // Writes one value; false with `why` when the command could not be written.
    bool write(const DriveParameter &parameter, qint32 value, QString &why);
    // Sends the store command; true says only that it was sent.
    bool store(QString &why);
    // Whether the motor runs (nvoDrvStatus bit 13, decoded as the drive window decodes
    // it); nothing with `why` when the status cannot be read.
    std::optional<bool> motorRunning(QString &why);
    // Resets the device and waits for it; false with `why` when the reset failed.
    bool reset(QString &why);

    // `restarts` counts how often the drives' host (the network service) restarted;
    // from now on the session notices when it does.
    void watchRestarts(std::function<quint64()> restarts);
    // The network service restarted since the session began or last took the drive
    // as it is: the drive came back from its stored copy, its working values lost.
    bool serviceRestarted() const;
    // Goes on with the drive as it came back.
    void acceptRestart();

private:
    struct PendingRead;
    void startAttempt(const std::shared_ptr<PendingRead> &pending);
    void attemptEnded(const std::shared_ptr<PendingRead> &pending,
                      const ParameterExchange::ReadResult &result);
    void endAttempt(const std::shared_ptr<PendingRead> &pending);
    void giveUp(const std::shared_ptr<PendingRead> &pending);

    class Report final : public ActivityReport
    {
    public:
        Report(NoteSink note, bool verbose)
            : m_note(std::move(note))
            , m_verbose(verbose)
        {
        }
        void ReportReq(const QString &strLog) override { row(QStringLiteral("> "), strLog); }
        void ReportRespOK(const QString &strLog) override { row(QStringLiteral("< "), strLog); }
        void ReportRespERR(const QString &strLog) override
        {
            lastError = strLog;
            row(QStringLiteral("< error: "), strLog);
        }
        QString lastError;

    private:
        void row(const QString &mark, const QString &text)
        {
            if (m_verbose)
                m_note(mark + text);
        }
        NoteSink m_note;
        bool m_verbose;
    };

    NoteSink m_note;
    Report m_report;
    std::unique_ptr<DriveLink> m_link;
    // Scheduled steps of reads are dropped with it.
    std::unique_ptr<QObject> m_guard;
    QString m_lastAnswer;
    QString m_lastProblem;
    int m_silentInARow = 0;
    bool m_stopped = false;
    std::function<quint64()> m_restarts;
    quint64 m_restartsSeen = 0;
};

// Why a read or a step failed when the network service restarted under it.
inline const QString kServiceRestarted =
    QStringLiteral("the network service restarted, and the drive came back from its stored copy");
