#include "ParameterExchange.h"

#include "ActivityReport.h"
#include "Clock.h"
#include "ParameterList.h"
#include "PlatformError.h"
#include "PresetCodec.h"
#include "TextHelpers.h"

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
    return value.trimmed().startsWith(u'?');
}

bool ParameterExchange::isWritable(const QString &value)
{
    return !isNoValue(value) && HasLeadingNumber(value);
}

Ref<NetworkVariable> ParameterExchange::variable(const VariableSource &source,
                                                 const char *name) const
{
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

ParameterExchange::ReadResult ParameterExchange::read(const QString &index, const QString &label)
{
    const QString command = PresetReadCommand(index);
    try {
        m_log.ReportReq(label + QStringLiteral(" = ") + command);
        variable(m_command, "nviParamCmd")->setValue(command);
        m_log.ReportRespOK(QStringLiteral("OK"));
        Pause(kWaitMs);
        ReadResult result;
        for (int attempt = 0; attempt < kAnswerReads; ++attempt) {
            result.answer = variable(m_response, "nvoParamResp")->value();
            result.value = ParsePresetResponse(result.answer, index);
            if (!result.value.isEmpty())
                return result;
            Pause(kWaitMs);
        }
        // No answer for this index: not an error, the caller sees "".
        return result;
    } catch (const PlatformError &error) {
        m_log.ReportRespERR(error.description());
        return {QStringLiteral("?"), true};
    }
}

QString ParameterExchange::ParsePresetResponse(const QString &answer, const QString &index)
{
    try {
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
    const ReadResult back = read(index, label.isEmpty() ? index : label);
    result.held = back.value;
    if (back.failed)
        return result;
    if (back.value.isEmpty() || back.value == QStringLiteral("?")) {
        m_log.ReportRespERR(QStringLiteral("Parameter %1 was written with %2 but could not be "
                                           "read back")
                                .arg(index, sent));
        return result;
    }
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
        sent = BytesToValue(ValueToBytes(value)).toLongLong();
    } catch (const PlatformError &) {
        return {};
    }
    if (sent >= listed->minimum && sent <= listed->maximum)
        return {};
    return named + QStringLiteral(" takes %1 to %2; %3 is outside that range.")
                       .arg(listed->minimum)
                       .arg(listed->maximum)
                       .arg(sent);
}
