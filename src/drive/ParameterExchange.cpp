/*
 * Talks to a drive by writing command texts to one network variable and reading answers from
 * another, with a log row for requests and their outcome. Reads go through ReadSteps, which read()
 * drives by pausing and readAsync() by scheduling on the clock, so both follow the same sequence.
 * Writes build their command first and then share send() with the reads. Platform errors on the
 * way become log rows and a "?" or false result. A proven write is a write followed by an ordinary
 * read of the same index.
 */
#include "ParameterExchange.h"

#include "ActivityReport.h"
#include "Clock.h"
#include "ParameterList.h"
#include "PlatformError.h"
#include "PresetCodec.h"
#include "TextHelpers.h"

#include <memory>

namespace {
// The number a call on an empty handle fails with.
constexpr qint32 kNotBound = 91;
} // namespace

ParameterExchange::ParameterExchange(ActivityReport &log, VariableSource command,
                                     VariableSource response)
    : m_log(log)
    , m_command(std::move(command))
    , m_response(std::move(response))
    , m_stamp([] { return NowStamp(); })
{
}

bool ParameterExchange::isNoValue(const QString &value)
{
    // Trimming first makes "  ?12" count as no value too.
    return value.trimmed().startsWith(u'?');
}

bool ParameterExchange::isWritable(const QString &value)
{
    // Only the start has to be a number, so "12 rpm" is writable while "rpm 12" and an empty text
    // are not.
    return !isNoValue(value) && HasLeadingNumber(value);
}

Ref<NetworkVariable> ParameterExchange::variable(const VariableSource &source,
                                                 const char *name) const
{
    // A source that was never set and one that returns a null handle end in the same error, which
    // send() and step() catch and log.
    Ref<NetworkVariable> nv = source ? source() : nullptr;
    if (!nv)
        throw PlatformError(
            kNotBound,
            QStringLiteral("Object variable not set: %1 is not bound").arg(QLatin1String(name)));
    return nv;
}

QString ParameterExchange::ReadParameter(const QString &index)
{
    return read(index, index).value;
}

// The steps keep a reference to the exchange, so it must live until the read has ended.
ParameterExchange::ReadSteps::ReadSteps(ParameterExchange &exchange, QString index, QString label)
    : m_exchange(exchange)
    , m_index(std::move(index))
    , m_label(std::move(label))
{
}

std::optional<int> ParameterExchange::ReadSteps::next()
{
    const std::optional<int> wait = step();
    // No wait means the read is over. Recording it here makes further calls return nothing and
    // leave the result as it is.
    m_ended = !wait;
    return wait;
}

std::optional<int> ParameterExchange::ReadSteps::step()
{
    if (m_ended)
        return std::nullopt;
    // The first call only sends the command. Without a matching answer, the next three calls look
    // and the fifth ends the read, so a read in vain waits 4 times 100 ms.
    if (m_looks < 0) {
        const QString command = PresetReadCommand(m_index);
        m_looks = 0;
        if (!m_exchange.send(m_label + QStringLiteral(" = ") + command, command)) {
            m_result = {QStringLiteral("?"), true};
            return std::nullopt;
        }
        return kWaitMs;
    }
    if (m_looks == kAnswerReads) {
        // The wait after the last look is over. No answer for this index: not an
        // error, the caller sees "".
        return std::nullopt;
    }
    ++m_looks;
    try {
        m_result.answer = m_exchange.variable(m_exchange.m_response, "nvoParamResp")->value();
    } catch (const PlatformError &error) {
        m_exchange.m_log.ReportRespERR(error.description());
        // The whole result is replaced, so an answer text kept from an earlier look is dropped as
        // well.
        m_result = {QStringLiteral("?"), true};
        return std::nullopt;
    }
    // An empty value means the answer was for another index, perhaps left from an earlier request,
    // and is worth another look. A "?" is not empty, so an unreadable answer ends the read without
    // setting failed.
    m_result.value = m_exchange.ParsePresetResponse(m_result.answer, m_index);
    if (!m_result.value.isEmpty())
        return std::nullopt;
    return kWaitMs;
}

ParameterExchange::ReadResult ParameterExchange::read(const QString &index, const QString &label)
{
    ReadSteps steps(*this, index, label);
    while (const std::optional<int> wait = steps.next())
        Pause(qint16(*wait));
    return steps.result();
}

namespace {

void runSteps(const std::shared_ptr<ParameterExchange::ReadSteps> &steps, const QObject *context,
              std::function<void(ParameterExchange::ReadResult)> done)
{
    // When sending the command fails, the read ends in this first call and done runs before
    // readAsync() has returned.
    const std::optional<int> wait = steps->next();
    if (!wait) {
        done(steps->result());
        return;
    }
    // The callback shares ownership of the steps, which keeps them alive between clock calls after
    // readAsync() has returned. Each callback takes one step and schedules the next; it is mutable
    // so that done can be moved along.
    Clock::current().callAfter(*wait, context, [steps, context, done = std::move(done)]() mutable {
        runSteps(steps, context, std::move(done));
    });
}

} // namespace

void ParameterExchange::readAsync(const QString &index, const QString &label,
                                  const QObject *context, std::function<void(ReadResult)> done)
{
    runSteps(std::make_shared<ReadSteps>(*this, index, label), context, std::move(done));
}

QString ParameterExchange::ParsePresetResponse(const QString &answer, const QString &index)
{
    try {
        // The leading "::" selects the codec's function; without it this method would call itself.
        return ::ParsePresetResponse(answer, index);
    } catch (const PlatformError &error) {
        m_log.ReportRespERR(error.description());
        return QStringLiteral("?");
    }
}

bool ParameterExchange::WriteParameter(const QString &index, const QString &value)
{
    return write(index, value, QString());
}

bool ParameterExchange::write(const QString &index, const QString &value, const QString &label)
{
    // An empty label leaves the prefix empty, so the request row is then the bare command.
    const QString request = label.isEmpty() ? QString() : label + QStringLiteral(" = ");
    const bool noValue = isNoValue(value);
    if (noValue || !HasLeadingNumber(value)) {
        // Either would go out as 0: refuse it rather than overwrite the drive's value.
        m_log.ReportReq((label.isEmpty() ? index : label) + QStringLiteral(" = ") + value);
        m_log.ReportRespERR(QStringLiteral("No value to write: \"") + value +
                            (noValue ? QStringLiteral("\" is not a value of the drive")
                                     : QStringLiteral("\" is not a number")));
        return false;
    }
    // A text such as "5000000000" passes the check above, as it starts with a digit, and is
    // refused while the command is built. The stamp is taken at that moment too.
    return writeLogged(request, [&] { return PresetWriteCommand(index, value, m_stamp()); });
}

ParameterExchange::WriteResult
ParameterExchange::writeProven(const QString &index, const QString &value, const QString &label)
{
    WriteResult result;
    result.written = write(index, value, label);
    if (!result.written)
        return result;
    // The value as the drive was sent it: "12.6" went out as 13, "&H10" as 16.
    const QString sent = BytesToValue(ValueToBytes(value));
    // The read starts only after a successful write, so ValueToBytes() has already accepted the
    // value once and the line above does not overflow.
    const ReadResult back = read(index, label.isEmpty() ? index : label);
    result.held = back.value;
    // The failed read has already logged its error; a second row would repeat it.
    if (back.failed)
        return result;
    if (back.value.isEmpty() || back.value == QStringLiteral("?")) {
        m_log.ReportRespERR(QStringLiteral("Parameter %1 was written with %2 but could not be "
                                           "read back")
                                .arg(index, sent));
        return result;
    }
    // Comparing texts is enough because both sides come from BytesToValue() and have the same
    // plain decimal form: a written "0013" is compared as "13".
    if (back.value != sent) {
        m_log.ReportRespERR(QStringLiteral("Parameter %1 holds %2, not the %3 written: the drive "
                                           "did not take the value")
                                .arg(index, back.value, sent));
        return result;
    }
    result.proven = true;
    return result;
}

bool ParameterExchange::StoreData()
{
    return writeLogged(QStringLiteral("StoreData = "),
                       [&] { return PresetStoreCommand(m_stamp()); });
}

bool ParameterExchange::send(const QString &request, const QString &command)
{
    try {
        // The request is logged before the variable is touched, so that an error row follows the
        // request it belongs to. OK means that setting the variable did not throw, not that the
        // drive took the value.
        m_log.ReportReq(request);
        variable(m_command, "nviParamCmd")->setValue(command);
        m_log.ReportRespOK(QStringLiteral("OK"));
        return true;
    } catch (const PlatformError &error) {
        m_log.ReportRespERR(error.description());
        return false;
    }
}

bool ParameterExchange::writeLogged(const QString &request,
                                    const std::function<QString()> &buildCommand)
{
    QString command;
    try {
        // An overflowing value fails here, before anything is logged or sent.
        command = buildCommand();
    } catch (const PlatformError &error) {
        m_log.ReportRespERR(error.description());
        return false;
    }
    return send(request + command, command);
}

QString ParameterExchange::writeWarning(bool qxDrive, const QString &index, const QString &value)
{
    bool isNumber = false;
    const int number = index.trimmed().toInt(&isNumber);
    const DriveParameter *listed =
        isNumber ? ParameterList::family(ParameterList::familyName(qxDrive)).find(number) : nullptr;
    // A value that is not writable gets no warning here, because write() refuses it with its own
    // log row.
    if (!listed || !isWritable(value))
        return {};
    const QString named = QStringLiteral("Parameter %1 (%2)").arg(number).arg(listed->label());
    switch (listed->access) {
    case DriveParameter::Access::ReadOnly:
        return named + QStringLiteral(" is read-only: the drive does not take a value for it.");
    case DriveParameter::Access::Command:
        return named + QStringLiteral(" is a command, not a setting.");
    case DriveParameter::Access::ReadWrite:
        break;
    }
    qint64 sent = 0;
    try {
        // The range is checked against the number that would be sent: "12.6" counts as 13 and is
        // outside a maximum of 12.
        sent = BytesToValue(ValueToBytes(value)).toLongLong();
    } catch (const PlatformError &) {
        // An overflowing value gives no advice; the write itself fails on it and logs why.
        return {};
    }
    if (sent >= listed->minimum && sent <= listed->maximum)
        return {};
    return named + QStringLiteral(" takes %1 to %2; %3 is outside that range.")
                       .arg(listed->minimum)
                       .arg(listed->maximum)
                       .arg(sent);
}
