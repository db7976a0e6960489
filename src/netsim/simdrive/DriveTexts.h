#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// The text forms of the simulated drive's variables: what the object server shows
// for each of the drive's types, parsed strictly (a text the type cannot take gives
// no value) and formatted the one way the drive reports them.
namespace DriveTexts {

// A command on the preset variable: "LN_RECALL 102 <0 0 0 0> 0 0:0:0:0" or
// "LN_LEARN_CURRENT 102 <0 0 2 EE> 14 09:30:00:00". The day-and-time part may be
// left out; the index is 0..65535; each value byte is one or two hex digits.
struct PresetCommand
{
    enum Mode { Recall, LearnCurrent };
    Mode mode = Recall;
    int index = 0;
    qint32 value = 0;
};
std::optional<PresetCommand> parsePresetCommand(QStringView text);

// The four value bytes of a value, most significant first, upper-case hex, leading
// zero bytes as "0" and the bytes after the first significant one with two digits:
// 500 gives "0 0 1 F4", 66052 "0 1 02 04", -1 "FF FF FF FF".
QString valueBytes(qint32 value);

// The drive's answer: "LN_RECALL " + index + " <" + value bytes + "> " + stamp.
QString presetAnswer(int index, qint32 value, const QString &stamp);
// The answer to a write the drive refused, or to a read of a number it does not have:
// the answer's grammar with "LN_REFUSED" in the learn-mode field and the value the
// parameter still holds (0 for a number the drive does not have), so a reader that
// only looks at index and value bytes sees the unchanged value.
QString presetRefusal(int index, qint32 value, const QString &stamp);

// Sixteen fields "0" or "1" separated by "," (blanks around a field are allowed),
// bit 0 first.
std::optional<quint16> parseBitWord(QStringView text);
QString formatBitWord(quint16 bits);

// The RZT switch texts "ST_ON" and "ST_OFF".
std::optional<bool> parseStateText(QStringView text);

// The QX switch: a value in percent (0..100, "," or "." as decimal separator), a
// blank and a state (-1, 0 or 1): "1,1 1", "0,0 0". Formatted with "," and one
// decimal, as the object server shows it.
struct SwitchValue
{
    double value = 0.0;
    int state = 0;
};
std::optional<SwitchValue> parseSwitch(QStringView text);
QString formatSwitch(SwitchValue value);

// A decimal number with an optional sign and "." or "," as decimal separator,
// blanks around it allowed: "37.5", "-2,0", "50".
std::optional<double> parseNumber(QStringView text);
// A number with a fixed count of decimals and a decimal point, whatever the locale of
// the process: every program of the session reads the same text.
QString formatNumber(double value, int decimals);

} // namespace DriveTexts
