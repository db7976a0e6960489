/*
 * Builds and reads the texts exchanged with a drive and keeps two motor-adaptation options in the
 * device's records. The text routines hold no state; the option getters and setters reach their
 * record anew on each call through record().
 */
#include "DriveCommands.h"

#include "RequireObject.h"
#include "TextHelpers.h"

QString SwitchLogText(bool on)
{
    return on ? QStringLiteral("ST_ON") : QStringLiteral("ST_OFF");
}

QString SwitchValueText(bool on, bool qxDrive)
{
    if (!qxDrive)
        return SwitchLogText(on);
    return on ? QStringLiteral("1,1 1") : QStringLiteral("0,0 0");
}

QString SpeedReferenceText(double position, const QLocale &locale)
{
    // Works on a copy without group separators, so 1234.56 becomes "1234.6" or "1234,6" by locale,
    // not "1,234.6".
    QLocale plain = locale;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    return plain.toString(position, 'f', 1);
}

ControlWordBits ParseControlWord(const QString &text)
{
    ControlWordBits bits{};
    QString rest = text;
    // For "1,0" bit 0 is set and bit 1 clear; the remaining fourteen reads get empty tokens and
    // set their bits. Fields after the sixteenth are ignored.
    for (bool &bit : bits)
        bit = NextToken(rest, QStringLiteral(","), rest) != u'0';
    return bits;
}

QString FormatControlWord(const ControlWordBits &bits)
{
    QString text;
    for (size_t i = 0; i < bits.size(); ++i) {
        if (i > 0)
            text += u',';
        text += bits[i] ? u'1' : u'0';
    }
    return text;
}

QString AmaCommand(bool useFilter, const QString &stamp)
{
    // The blank after ">" separates the value from the stamp.
    return (useFilter ? QStringLiteral("LN_LEARN_CURRENT 107 <0 0 0 2> ")
                      : QStringLiteral("LN_LEARN_CURRENT 107 <0 0 0 1> ")) +
           stamp;
}

namespace {

Ref<DeviceRecord> record(const Ref<AppDevice> &device, const QString &key)
{
    return requireObject(requireObject(requireObject(device)->DeviceRecords())->Item(key));
}

} // namespace

bool SingleMotor(const Ref<AppDevice> &device)
{
    // Only the exact "on" text counts as on; the setter stores an empty text for off.
    return record(device, AmaOptions::kSingleMotorKey)->value() == AmaOptions::kSingleMotorOn;
}

void setSingleMotor(const Ref<AppDevice> &device, bool on)
{
    record(device, AmaOptions::kSingleMotorKey)
        ->setValue(on ? AmaOptions::kSingleMotorOn : QString());
}

bool UseFilter(const Ref<AppDevice> &device)
{
    return record(device, AmaOptions::kUseFilterKey)->value() == AmaOptions::kUseFilterOn;
}

void setUseFilter(const Ref<AppDevice> &device, bool on)
{
    record(device, AmaOptions::kUseFilterKey)->setValue(on ? AmaOptions::kUseFilterOn : QString());
}
