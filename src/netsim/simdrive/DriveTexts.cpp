/*
 * Converts between the variables' texts and their decoded values. The parsers trim blanks first
 * and return no value at the first thing that does not fit; parsePresetCommand and validStamp do
 * this by moving one position along the text through the small read and skip helpers. The
 * formatters go the other way and give one fixed spelling, so that equal values give equal texts.
 * Nothing here keeps state between calls.
 */
#include "DriveTexts.h"

#include <cmath>

namespace DriveTexts {

namespace {

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// The result is a view into the caller's characters, not a copy, so it is valid only as long as
// the text behind it. A text of blanks alone gives an empty view.
QStringView trimmed(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

// The -1 for any other character also ends the digit loop in parsePresetCommand.
int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}

bool isDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// Reads an unsigned decimal number of at most `maxDigits` digits at `pos`.
bool readUnsigned(QStringView text, qsizetype &pos, int maxDigits, int &value)
{
    int digits = 0;
    value = 0;
    while (pos < text.size() && isDigit(text[pos])) {
        // The limit is tested before the digit is added, so with the callers' limits of 2, 3 and 5
        // digits the value cannot overflow an int. On failure pos may already have moved; the
        // callers give up then.
        if (++digits > maxDigits)
            return false;
        value = value * 10 + (text[pos].unicode() - u'0');
        ++pos;
    }
    return digits > 0;
}

void skipBlanks(QStringView text, qsizetype &pos)
{
    while (pos < text.size() && isBlank(text[pos]))
        ++pos;
}

bool readWord(QStringView text, qsizetype &pos, QStringView &word)
{
    const qsizetype begin = pos;
    while (pos < text.size() && !isBlank(text[pos]))
        ++pos;
    word = text.mid(begin, pos - begin);
    return pos > begin;
}

// The day-and-time field: "D H:M:S:MS", each a small whole number.
bool validStamp(QStringView text)
{
    qsizetype pos = 0;
    int day = 0;
    if (!readUnsigned(text, pos, 2, day) || day > 31)
        return false;
    if (pos >= text.size() || !isBlank(text[pos]))
        return false;
    skipBlanks(text, pos);
    // Hours, minutes, seconds and milliseconds in the order of the text. Three digits are read for
    // each part because milliseconds need them; the limit then refuses an hour such as 24.
    static constexpr int limits[4] = {23, 59, 59, 999};
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (pos >= text.size() || text[pos] != u':')
                return false;
            ++pos;
        }
        int part = 0;
        if (!readUnsigned(text, pos, 3, part) || part > limits[i])
            return false;
    }
    // Anything after the fourth part makes the stamp invalid: "14 09:30:00:00:1" stops at the last
    // colon.
    return pos == text.size();
}

} // namespace

std::optional<PresetCommand> parsePresetCommand(QStringView text)
{
    const QStringView body = trimmed(text);
    qsizetype pos = 0;
    PresetCommand command;

    QStringView mode;
    if (!readWord(body, pos, mode))
        return std::nullopt;
    if (mode == u"LN_RECALL")
        command.mode = PresetCommand::Recall;
    else if (mode == u"LN_LEARN_CURRENT")
        command.mode = PresetCommand::LearnCurrent;
    else
        return std::nullopt;

    skipBlanks(body, pos);
    // Five digits reach 99999, so the digit limit alone does not keep the index within 65535.
    if (!readUnsigned(body, pos, 5, command.index) || command.index > 65535)
        return std::nullopt;
    if (pos >= body.size() || !isBlank(body[pos]))
        return std::nullopt;
    skipBlanks(body, pos);

    if (pos >= body.size() || body[pos] != u'<')
        return std::nullopt;
    ++pos;
    quint32 value = 0;
    for (int byte = 0; byte < 4; ++byte) {
        skipBlanks(body, pos);
        int digits = 0;
        quint32 part = 0;
        while (pos < body.size() && hexDigit(body[pos]) >= 0) {
            // A third digit means that two bytes were not separated: "<0 0 1F4>" is refused rather
            // than read as 500.
            if (++digits > 2)
                return std::nullopt;
            part = part * 16 + quint32(hexDigit(body[pos]));
            ++pos;
        }
        if (digits == 0)
            return std::nullopt;
        // Bytes are separated by blanks; the last one is followed by ">".
        if (byte < 3 && (pos >= body.size() || !isBlank(body[pos])))
            return std::nullopt;
        // The most significant byte comes first: "0 0 2 EE" gives 2 * 256 + 238 = 750.
        value = (value << 8) | part;
    }
    skipBlanks(body, pos);
    if (pos >= body.size() || body[pos] != u'>')
        return std::nullopt;
    ++pos;
    // The four bytes fill all 32 bits, so "FF FF FF FF" becomes -1.
    command.value = qint32(value);

    const QStringView stamp = trimmed(body.mid(pos));
    // The stamp may be missing, but one that is there needs a blank after ">" as well as a valid
    // form.
    if (!stamp.isEmpty() && (pos >= body.size() || !isBlank(body[pos]) || !validStamp(stamp)))
        return std::nullopt;
    return command;
}

QString valueBytes(qint32 value)
{
    // Pairs of hex digits cut from the right; the leading pair may be one digit, and
    // bytes without digits are "0".
    const QString digits = QString::number(quint32(value), 16).toUpper();
    QString bytes[4] = {QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"),
                        QStringLiteral("0")};
    qsizetype end = digits.size();
    // 750 is "2EE": the first pass puts "EE" in bytes[3], the second puts "2" in bytes[2], and the
    // loop ends with "0 0 2 EE". The unsigned value has at most eight digits, so four passes are
    // enough, for negative values too.
    for (int byte = 3; byte >= 0 && end > 0; --byte) {
        const qsizetype begin = qMax<qsizetype>(0, end - 2);
        bytes[byte] = digits.mid(begin, end - begin);
        end = begin;
    }
    return bytes[0] + u' ' + bytes[1] + u' ' + bytes[2] + u' ' + bytes[3];
}

QString presetAnswer(int index, qint32 value, const QString &stamp)
{
    return u"LN_RECALL " + QString::number(index) + u" <" + valueBytes(value) + u"> " + stamp;
}

QString presetRefusal(int index, qint32 value, const QString &stamp)
{
    return u"LN_REFUSED " + QString::number(index) + u" <" + valueBytes(value) + u"> " + stamp;
}

std::optional<quint16> parseBitWord(QStringView text)
{
    quint16 bits = 0;
    qsizetype pos = 0;
    for (int bit = 0; bit < 16; ++bit) {
        qsizetype end = text.indexOf(u',', pos);
        // Bits 0 to 14 must be followed by a comma and bit 15 must not be, which holds the text to
        // exactly sixteen fields.
        if (bit < 15 && end < 0)
            return std::nullopt;
        if (bit == 15) {
            if (end >= 0)
                return std::nullopt;
            end = text.size();
        }
        const QStringView field = trimmed(text.mid(pos, end - pos));
        if (field == u"1")
            bits |= quint16(1u << bit);
        else if (field != u"0")
            return std::nullopt;
        pos = end + 1;
    }
    return bits;
}

QString formatBitWord(quint16 bits)
{
    // Sixteen digits and fifteen commas make 31 characters. The digit of bit n stands at 2 * n, so
    // bit 10 is at position 20.
    QString text(31, u',');
    for (int bit = 0; bit < 16; ++bit)
        text[2 * bit] = (bits & (1u << bit)) ? u'1' : u'0';
    return text;
}

std::optional<bool> parseStateText(QStringView text)
{
    const QStringView word = trimmed(text);
    if (word == u"ST_ON")
        return true;
    if (word == u"ST_OFF")
        return false;
    return std::nullopt;
}

std::optional<SwitchValue> parseSwitch(QStringView text)
{
    const QStringView body = trimmed(text);
    qsizetype gap = 0;
    while (gap < body.size() && !isBlank(body[gap]))
        ++gap;
    // The text is trimmed, so reaching its end without a blank means that the state is missing.
    if (gap == body.size())
        return std::nullopt;
    const std::optional<double> value = parseNumber(body.left(gap));
    if (!value || *value < 0.0 || *value > 100.0)
        return std::nullopt;
    const QStringView stateText = trimmed(body.mid(gap));
    int state = 0;
    // The state is compared as text, so "+1" and "01" are refused.
    if (stateText == u"1")
        state = 1;
    else if (stateText == u"-1")
        state = -1;
    else if (stateText != u"0")
        return std::nullopt;
    return SwitchValue{*value, state};
}

QString formatSwitch(SwitchValue value)
{
    // QString::number writes a point in any locale, which makes the replacement by a comma
    // dependable: 1.1 with state 1 gives "1,1 1".
    QString number = QString::number(value.value, 'f', 1);
    number.replace(u'.', u',');
    return number + u' ' + QString::number(value.state);
}

std::optional<double> parseNumber(QStringView text)
{
    const QStringView body = trimmed(text);
    qsizetype pos = 0;
    bool negative = false;
    if (pos < body.size() && (body[pos] == u'-' || body[pos] == u'+')) {
        negative = body[pos] == u'-';
        ++pos;
    }
    double value = 0.0;
    int digits = 0;
    while (pos < body.size() && isDigit(body[pos])) {
        // Nine digits are allowed on each side of the separator; a longer number gives no value.
        if (++digits > 9)
            return std::nullopt;
        value = value * 10.0 + (body[pos].unicode() - u'0');
        ++pos;
    }
    if (pos < body.size() && (body[pos] == u'.' || body[pos] == u',')) {
        ++pos;
        double scale = 0.1;
        int fraction = 0;
        while (pos < body.size() && isDigit(body[pos])) {
            if (++fraction > 9)
                return std::nullopt;
            value += scale * (body[pos].unicode() - u'0');
            scale /= 10.0;
            ++pos;
        }
        digits += fraction;
    }
    // One digit on either side is enough, so "5," and ",5" are numbers while "-" and "," are not.
    // Characters left over, such as a unit, refuse the whole text.
    if (digits == 0 || pos != body.size())
        return std::nullopt;
    return negative ? -value : value;
}

QString formatNumber(double value, int decimals)
{
    // The C locale has no group separators; the network's texts do not change with the
    // locale of the service that formats them.
    const double scale = std::pow(10.0, decimals);
    // Rounding here takes halves away from zero before the text is made: 0.25 with one decimal
    // becomes 0.3.
    double rounded = std::round(value * scale) / scale;
    if (rounded == 0.0)
        rounded = 0.0; // no "-0.0"
    return QString::number(rounded, 'f', decimals);
}

} // namespace DriveTexts
