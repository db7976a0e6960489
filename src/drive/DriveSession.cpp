/*
 * Runs reads, writes and resets on one drive and judges whether it still answers. A read passes
 * through startAttempt and attemptEnded, which either delivers a number, sends the read again
 * through endAttempt, or ends it in giveUp. The last seen answer text, the count of parameters
 * without a value and the stopped flag are shared by all reads of the session. Once the flag is
 * set, further reads are turned away until reset or acceptRestart clears it. Error texts come from
 * the shared report, which is why it is cleared before each operation.
 */
#include "DriveSession.h"

#include "Clock.h"
#include "ParameterExchange.h"
#include "PlatformError.h"
#include "StatusWord.h"
#include "TextHelpers.h"

namespace {

// How often a waiting caller looks whether its read has ended.
constexpr qint16 kPollMs = 5;
// How long a device is given after its reset before it is asked anything.
constexpr qint16 kResetWaitMs = 1000;

QString stateName(qint16 state)
{
    switch (state) {
    case DeviceState::ConfiguredOffline:
        return QStringLiteral("offline");
    case DeviceState::SoftOffline:
        return QStringLiteral("soft offline");
    case DeviceState::Unconfigured:
        return QStringLiteral("unconfigured");
    case DeviceState::Applicationless:
        return QStringLiteral("without application");
    case DeviceState::ConfiguredBypass:
        return QStringLiteral("in bypass");
    default:
        return QStringLiteral("state %1").arg(state);
    }
}

} // namespace

QString describe(const DriveParameter &parameter)
{
    return QString::number(parameter.number) + u' ' + parameter.label();
}

// One read across all its attempts. The exchange's callback holds it by shared pointer, which
// keeps it alive between attempts. The parameter is only pointed to, so the caller's object must
// last until done is called.
struct DriveSession::PendingRead
{
    const DriveParameter *parameter;
    QString index;
    std::function<void(ReadOutcome)> done;
    int attempt = 1;
    ReadOutcome outcome;
};

DriveSession::DriveSession(ObjectServer &server, const QString &network, const QString &path,
                           NoteSink note, bool verbose)
    : m_note(std::move(note))
    , m_report(m_note, verbose)
    , m_guard(std::make_unique<QObject>())
{
    try {
        m_link = std::make_unique<DriveLink>(server, network, path, m_report);
    } catch (const DriveLinkError &error) {
        throw Refused{error.message()};
    }
    const QString state = unreachableState();
    // The second argument is the state without its bracketed part: "offline (device state ...)"
    // becomes "offline", and "not commissioned" stays whole.
    if (!state.isEmpty())
        throw Refused{QStringLiteral("the drive %1 is %2: it does not answer; nothing was done")
                          .arg(path.left(200), state),
                      state.section(QStringLiteral(" ("), 0, 0)};
    // What the answer variable holds before this program asks anything: an answer
    // that is still this text is no answer at all.
    try {
        m_lastAnswer = m_link->responseText();
    } catch (const PlatformError &) {
    }
}

// Members go in reverse order of declaration: the guard first, which drops scheduled steps, then
// the link with its exchange, and the report they write to after both.
DriveSession::~DriveSession() = default;

// Commissioning is checked before the state, so a device that is not commissioned is named as such
// whatever its state. An empty result means "no known obstacle", not proof that the drive answers.
QString DriveSession::unreachableState()
{
    try {
        const Ref<AppDevice> device = m_link->device();
        if (!device)
            return QString();
        if (!device->commissioned())
            return QStringLiteral("not commissioned");
        const qint16 state = device->state();
        if (state != DeviceState::ConfiguredOnline)
            return stateName(state) + QStringLiteral(" (device state ") + QString::number(state) +
                   u')';
    } catch (const PlatformError &) {
        // Cannot tell: the reads will show whether it answers.
    }
    return QString();
}

QString DriveSession::stoppedReason()
{
    // The device state is read afresh and takes precedence, because it explains the silence better
    // than the count does.
    const QString state = unreachableState();
    if (!state.isEmpty())
        return QStringLiteral("the drive went %1: it no longer answers; the rest were not asked "
                              "for")
            .arg(state);
    return QStringLiteral("the drive stopped answering: no value for %1 parameters in a row "
                          "(last: %2); the rest were not asked for")
        .arg(kSilentParametersLimit)
        .arg(m_lastProblem);
}

void DriveSession::readAsync(const DriveParameter &parameter, std::function<void(ReadOutcome)> done)
{
    // Here done runs before readAsync returns, so callers must be ready for the callback during
    // the call itself.
    if (m_stopped) {
        done({std::nullopt, QStringLiteral("not read: the drive had stopped answering"), true});
        return;
    }
    auto pending = std::make_shared<PendingRead>();
    pending->parameter = &parameter;
    pending->index = QString::number(parameter.number);
    pending->done = std::move(done);
    startAttempt(pending);
}

// The drive window's read on the clock; a read that brings no value is sent again.
void DriveSession::startAttempt(const std::shared_ptr<PendingRead> &pending)
{
    m_report.lastError.clear();
    m_link->exchange().readAsync(pending->index, pending->parameter->label(), m_guard.get(),
                                 [this, pending](const ParameterExchange::ReadResult &result) {
                                     attemptEnded(pending, result);
                                 });
}

// The order of the checks matters. A refusal by the network ends the read at once, and a value
// that parses ends it with success. Without a value, a service restart is considered before a
// changed answer, because the returned drive's own text also differs from the last one seen. An
// unchanged text means no answer came.
void DriveSession::attemptEnded(const std::shared_ptr<PendingRead> &pending,
                                const ParameterExchange::ReadResult &result)
{
    if (result.failed) {
        // The network refused the call itself: asking again will not help.
        pending->outcome.problem = QStringLiteral("the network refused: ") + m_report.lastError;
        giveUp(pending);
        return;
    }
    if (!result.value.isEmpty()) {
        m_lastAnswer = result.answer;
        bool ok = false;
        const qint32 number = result.value.toInt(&ok);
        if (ok) {
            // One good value ends the run of failures: after two parameters without a value and
            // one with, the count starts again from 0.
            m_silentInARow = 0;
            pending->done({number, QString()});
            return;
        }
        pending->outcome.problem =
            QStringLiteral("the drive's answer cannot be read (%1)").arg(m_report.lastError);
    } else if (serviceRestarted()) {
        // Not another program: a new drive whose answer variable holds its own text.
        pending->outcome.problem = kServiceRestarted;
    } else if (result.answer != m_lastAnswer) {
        // An answer came, for another index: another program shares the preset
        // variable, or the drive answers for the wrong parameter.
        m_lastAnswer = result.answer;
        QString rest;
        // The second space-separated word of the answer is quoted as the other parameter, cut to
        // 12 characters to keep the message short.
        NextToken(result.answer, QStringLiteral(" "), rest);
        const QString other = NextToken(rest, QStringLiteral(" "), rest).left(12);
        pending->outcome.problem =
            QStringLiteral("the answers were for another parameter (%1): another program "
                           "may be using the drive's preset variable")
                .arg(other);
    } else {
        pending->outcome.problem = QStringLiteral("no answer");
    }
    endAttempt(pending);
}

void DriveSession::endAttempt(const std::shared_ptr<PendingRead> &pending)
{
    // With a limit of 3, a failed first attempt is noted as "attempt 2 of 3", a failed second as
    // "attempt 3 of 3", and a failed third gives up.
    if (pending->attempt >= kParameterAttempts) {
        giveUp(pending);
        return;
    }
    ++pending->attempt;
    m_note(QStringLiteral("parameter %1: %2; asking again (attempt %3 of %4)")
               .arg(describe(*pending->parameter), pending->outcome.problem)
               .arg(pending->attempt)
               .arg(kParameterAttempts));
    startAttempt(pending);
}

void DriveSession::giveUp(const std::shared_ptr<PendingRead> &pending)
{
    // No value, whatever the cause: answers for other parameters only, again and again,
    // are a drive that answers wrongly as much as a silent one.
    m_lastProblem = pending->outcome.problem;
    // Counts parameters, not attempts, so a silent drive is asked up to 3 x 3 = 9 times before it
    // counts as stopped. The flag is set before done runs, because done may start the next read
    // straight away.
    if (++m_silentInARow >= kSilentParametersLimit)
        m_stopped = true;
    pending->done(pending->outcome);
}

ReadOutcome DriveSession::read(const DriveParameter &parameter)
{
    std::optional<ReadOutcome> result;
    readAsync(parameter, [&result](ReadOutcome outcome) { result = std::move(outcome); });
    // The callback writes into the local result, so this must not return before it has run. On a
    // stopped drive the result is already there and nothing is waited for.
    while (!result)
        Pause(kPollMs);
    return *result;
}

void DriveSession::readAllAsync(QList<const DriveParameter *> parameters,
                                std::function<void(qsizetype)> progress,
                                std::function<void(QList<ReadOutcome>)> done)
{
    struct Sequence
    {
        QList<const DriveParameter *> parameters;
        QList<ReadOutcome> outcomes;
        std::function<void(qsizetype)> progress;
        std::function<void(QList<ReadOutcome>)> done;
        std::function<void()> next;
    };
    auto sequence = std::make_shared<Sequence>();
    sequence->parameters = std::move(parameters);
    sequence->progress = std::move(progress);
    sequence->done = std::move(done);
    // The chain holds itself only through the pending read's callback.
    const std::weak_ptr<Sequence> weak = sequence;
    // The step refers to its sequence weakly, since a strong pointer stored inside the sequence
    // itself would keep it alive for ever.
    sequence->next = [this, weak] {
        const auto self = weak.lock();
        if (!self)
            return;
        // The number of outcomes is also the index of the next parameter, so outcomes match the
        // parameters in order and length. An empty list goes straight to done with no outcomes.
        const qsizetype k = self->outcomes.size();
        if (k == self->parameters.size()) {
            auto finished = std::move(self->done);
            finished(std::move(self->outcomes));
            return;
        }
        if (self->progress)
            self->progress(k);
        // The strong pointer keeps the sequence alive until this read ends. After a stop the chain
        // still runs to its end: if the first three of ten parameters bring no value, the other
        // seven are delivered as skipped.
        readAsync(*self->parameters.at(k), [self](ReadOutcome outcome) {
            self->outcomes.append(std::move(outcome));
            self->next();
        });
    };
    sequence->next();
}

bool DriveSession::write(const DriveParameter &parameter, qint32 value, QString &why)
{
    // Cleared so that the reason given below cannot be one left over from an earlier operation.
    m_report.lastError.clear();
    if (m_link->exchange().write(QString::number(parameter.number), QString::number(value),
                                 parameter.label()))
        return true;
    why = m_report.lastError;
    return false;
}

bool DriveSession::store(QString &why)
{
    m_report.lastError.clear();
    // The configuration tab's Apply waits as long before its store command.
    Pause(ParameterExchange::kWaitMs);
    if (m_link->exchange().StoreData())
        return true;
    why = m_report.lastError;
    return false;
}

std::optional<bool> DriveSession::motorRunning(QString &why)
{
    try {
        const QString text = m_link->statusText();
        // Checked before decoding, so that incomplete text is not mistaken for a motor at rest.
        // Callers must tell "unknown" (no value) from false.
        if (!IsWholeStatusWord(text)) {
            why = QStringLiteral("nvoDrvStatus holds no status word");
            return std::nullopt;
        }
        // Tests a single bit: with bit 13 as the running bit, a decoded word of 0x2001 gives true
        // and 0x0001 gives false.
        return (DecodeStatusWord(text) & (1u << DriveStatusBit::kRunning)) != 0;
    } catch (const PlatformError &error) {
        why = QStringLiteral("nvoDrvStatus cannot be read: ") + error.description();
        return std::nullopt;
    }
}

void DriveSession::watchRestarts(std::function<quint64()> restarts)
{
    m_restarts = std::move(restarts);
    // The present count is the baseline, so earlier restarts are not held against this session. If
    // it is 4 now, serviceRestarted turns true at 5 and stays so until acceptRestart takes 5 as
    // the new baseline.
    m_restartsSeen = m_restarts ? m_restarts() : 0;
}

bool DriveSession::serviceRestarted() const
{
    return m_restarts && m_restarts() != m_restartsSeen;
}

void DriveSession::acceptRestart()
{
    m_restartsSeen = m_restarts ? m_restarts() : 0;
    try {
        // The returned drive's answer variable may hold a different text. Taking it as the last
        // seen one keeps the next silent read from looking like an answer for another parameter.
        // If it cannot be read, the old text stays.
        m_lastAnswer = m_link->responseText();
    } catch (const PlatformError &) {
    }
    m_silentInARow = 0;
    m_stopped = false;
}

bool DriveSession::reset(QString &why)
{
    try {
        m_report.ReportReq(QStringLiteral("Reset device"));
        requireObject(m_link->device())->reset();
        m_report.ReportRespOK(QStringLiteral("OK"));
    } catch (const PlatformError &error) {
        // Also stores the text as the report's last error, even when the session is not verbose.
        m_report.ReportRespERR(error.description());
        why = error.description();
        return false;
    }
    Pause(kResetWaitMs);
    try {
        // Read only after the wait, so that the text is the one the device holds after its reset.
        // Together with the cleared count and flag, this lets a drive that had counted as stopped
        // be asked again.
        m_lastAnswer = m_link->responseText();
    } catch (const PlatformError &) {
    }
    m_silentInARow = 0;
    m_stopped = false;
    return true;
}
