/*
 * Turns device codes into the words shown for them: state codes have fixed texts here, test
 * verdicts come from the text table. An unknown state is tolerated, but an unknown verdict throws,
 * so callers must expect that.
 */
#include "DeviceStatus.h"

#include "ControlTexts.h"
#include "PlatformError.h"
#include "PlatformObjects.h"

QString DeviceStateText(qint16 code)
{
    switch (code) {
    case DeviceState::Unconfigured:
        return QStringLiteral("Unconfigured");
    case DeviceState::Applicationless:
        return QStringLiteral("App'less");
    case DeviceState::ConfiguredOnline:
        return QStringLiteral("Cnfg Online");
    case DeviceState::ConfiguredOffline:
        return QStringLiteral("Cnfg Offline");
    case DeviceState::SoftOffline:
        return QStringLiteral("Soft Offline");
    case DeviceState::ConfiguredBypass:
        return QStringLiteral("Cnfg Bypass");
    default:
        return QStringLiteral("?");
    }
}

bool IsOnlineState(qint16 code)
{
    return code == DeviceState::ConfiguredOnline;
}

QString TestVerdictText(qint16 resultCode)
{
    // Worked out before the range check so that the error can name it: code 16 reports 716.
    const int id = 700 + int(resultCode);
    if (resultCode < 0 || resultCode > 15)
        throw PlatformError(326, QStringLiteral("Resource with identifier '%1' not found").arg(id));
    return TextSource::current().text(id);
}
