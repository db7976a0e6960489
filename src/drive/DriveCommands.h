#pragma once

#include "PlatformObjects.h"

#include <QLocale>
#include <QString>

#include <array>

// The texts of the operator's direct commands to a drive, the control-word text and
// the two motor-adaptation options kept with the device. No widgets.

// Start/stop and fault-reset texts: "ST_ON"/"ST_OFF" as logged (and written on RZT);
// on QX the switch texts "1,1 1"/"0,0 0" are written.
QString SwitchLogText(bool on);
QString SwitchValueText(bool on, bool qxDrive);

// The knob's position with the pattern "#0.0": at least one digit before the
// locale's decimal separator and exactly one after it.
QString SpeedReferenceText(double position, const QLocale &locale = QLocale());

// The control word: sixteen fields separated by ",", bit 0 first. Reading takes the
// fields with NextToken; only a field that is exactly "0" is a clear bit, so missing
// or empty fields are set bits.
using ControlWordBits = std::array<bool, 16>;
ControlWordBits ParseControlWord(const QString &text);
// "1,0,...": sixteen digits, no blanks.
QString FormatControlWord(const ControlWordBits &bits);

// The motor adaptation on parameter 107: value 2 with an output filter, 1 without.
QString AmaCommand(bool useFilter, const QString &stamp);

// The two adaptation options, as named text records of the device. A missing record
// or a platform failure throws to the caller.
namespace AmaOptions {
inline const QString kSingleMotorKey = QStringLiteral("SINGLE_MOTOR");
inline const QString kSingleMotorOn = QStringLiteral("SingleMotor");
inline const QString kUseFilterKey = QStringLiteral("USE_FILTER");
inline const QString kUseFilterOn = QStringLiteral("UseFilter");
} // namespace AmaOptions
bool SingleMotor(const Ref<AppDevice> &device);
void setSingleMotor(const Ref<AppDevice> &device, bool on);
bool UseFilter(const Ref<AppDevice> &device);
void setUseFilter(const Ref<AppDevice> &device, bool on);
