/*
 * Converts between typed values and the texts of the preset commands and their answers. On the way
 * out a value is rounded to a signed 32-bit number and written as four hexadecimal bytes inside a
 * command; on the way back the bytes are taken from an answer for the wanted index and turned into
 * decimal text. Nothing is kept between calls. Overflow and unreadable bytes throw PlatformError,
 * but a text without a number converts to 0, so callers that must not send 0 ask
 * HasLeadingNumber() first.
 */
#include "PresetCodec.h"

#include "PlatformError.h"
#include "TextHelpers.h"

#include <array>
#include <limits>

namespace {

constexpr quint64 kMaxUnsigned32 = std::numeric_limits<quint32>::max();

[[noreturn]] void overflow(const QString &value)
{
    throw PlatformError(
        PresetCodec::kOverflow,
        QStringLiteral("Overflow: the value \"%1\" does not fit in 32 bits").arg(value.left(40)));
}

[[noreturn]] void badBytes(const QString &bytes)
{
    throw PlatformError(
        PresetCodec::kBadValueBytes,
        QStringLiteral("Type mismatch: the value bytes \"%1\" cannot be read").arg(bytes.left(40)));
}

int digitValue(QChar c, int radix)
{
    int v = -1;
    if (c >= u'0' && c <= u'9')
        v = c.unicode() - u'0';
    else if (c >= u'A' && c <= u'F')
        v = c.unicode() - u'A' + 10;
    else if (c >= u'a' && c <= u'f')
        v = c.unicode() - u'a' + 10;
    // A digit too large for the base also gives -1, so an "8" ends an octal number just as a
    // letter would.
    return v < radix ? v : -1;
}

// Leading digits of `text` from `pos` in `radix`; false when they exceed 32 bits.
bool readUnsigned(const QString &text, qsizetype pos, int radix, quint64 &result)
{
    result = 0;
    for (; pos < text.size(); ++pos) {
        const int d = digitValue(text.at(pos), radix);
        if (d < 0)
            break;
        // The check after each digit keeps result within 32 bits before the next one, so the
        // 64-bit product cannot wrap. Without any digit the result is 0 and counts as read.
        result = result * quint64(radix) + quint64(d);
        if (result > kMaxUnsigned32)
            return false;
    }
    return true;
}

// Blanks, tabs and line feeds count nowhere, inside the number included.
QString withoutBlanks(const QString &value)
{
    QString text;
    text.reserve(value.size());
    for (QChar c : value) {
        if (c != u' ' && c != u'\t' && c != u'\n')
            text.append(c);
    }
    return text;
}

// The base of a text that starts with "&H" or "&O"; 0 for any other text.
int prefixedRadix(const QString &text)
{
    if (text.size() < 2 || text.at(0) != u'&')
        return 0;
    const QChar kind = text.at(1).toUpper();
    return kind == u'H' ? 16 : kind == u'O' ? 8 : 0;
}

// The leading number of `value` as a whole 32-bit number.
qint32 leadingNumber(const QString &value)
{
    const QString text = withoutBlanks(value);

    if (text.startsWith(u'&')) {
        const int radix = prefixedRadix(text);
        if (radix == 0)
            return 0;
        // "&H7FFFFFFF" is therefore the largest prefixed number; "&HFFFFFFFF" overflows and is not
        // taken as -1.
        quint64 number = 0;
        // Like any other number, it must lie in the signed range.
        if (!readUnsigned(text, 2, radix, number) ||
            number > quint64(std::numeric_limits<qint32>::max()))
            overflow(value);
        return qint32(number);
    }

    qsizetype pos = 0;
    bool negative = false;
    if (pos < text.size() && (text.at(pos) == u'-' || text.at(pos) == u'+'))
        negative = text.at(pos++) == u'-';

    // Whole part, exact; anything beyond 2^32 overflows whatever the fraction.
    quint64 whole = 0;
    for (; pos < text.size() && text.at(pos) >= u'0' && text.at(pos) <= u'9'; ++pos) {
        // Checking inside the loop stops a very long digit string before the 64-bit sum can wrap.
        whole = whole * 10 + quint64(text.at(pos).unicode() - u'0');
        if (whole > kMaxUnsigned32)
            overflow(value);
    }
    // Fraction: its first digit and whether any later digit is not zero decide the
    // rounding, half to the even neighbour.
    int firstFraction = 0;
    bool laterNonZero = false;
    if (pos < text.size() && text.at(pos) == u'.') {
        ++pos;
        bool first = true;
        for (; pos < text.size() && text.at(pos) >= u'0' && text.at(pos) <= u'9'; ++pos) {
            const int d = text.at(pos).unicode() - u'0';
            if (first)
                firstFraction = d;
            else if (d != 0)
                laterNonZero = true;
            first = false;
        }
    }
    // 2.5 stays 2, 3.5 becomes 4 and 2.51 becomes 3. The sign is applied afterwards, so -2.5 gives
    // -2.
    if (firstFraction > 5 || (firstFraction == 5 && (laterNonZero || (whole & 1) != 0)))
        ++whole;

    // The range is tested in 64 bits after rounding: "-2147483648" still fits, while
    // "2147483647.5" rounds up to 2147483648 and overflows.
    const qint64 signedValue = negative ? -qint64(whole) : qint64(whole);
    if (signedValue < std::numeric_limits<qint32>::min() ||
        signedValue > std::numeric_limits<qint32>::max())
        overflow(value);
    return qint32(signedValue);
}

} // namespace

QString PresetReadCommand(const QString &index)
{
    return QStringLiteral("LN_RECALL ") + index + QStringLiteral(" <0 0 0 0> 0 0:0:0:0");
}

QString PresetWriteCommand(const QString &index, const QString &value, const QString &stamp)
{
    return QStringLiteral("LN_LEARN_CURRENT ") + index + QStringLiteral(" <") +
           ValueToBytes(value) + QStringLiteral("> ") + stamp;
}

QString PresetStoreCommand(const QString &stamp)
{
    return QStringLiteral("LN_LEARN_CURRENT 971 <0 0 0 1> ") + stamp;
}

QString ValueToBytes(const QString &value)
{
    // Negative numbers come out as the eight digits of their two's complement.
    const QString digits = QString::number(quint32(leadingNumber(value)), 16).toUpper();
    std::array<QString, 4> bytes;
    qsizetype end = digits.size();
    // The bytes are filled from the last one back, two digits at a time: 1000 is "3E8" and gives
    // "0 0 3 E8", and -1 gives "FF FF FF FF". Only the highest used byte can have a single digit;
    // those after it keep both, which BytesToValue() relies on when it joins them.
    for (int i = 3; i >= 0; --i) {
        if (end <= 0) {
            bytes[size_t(i)] = QStringLiteral("0");
            continue;
        }
        const qsizetype start = qMax<qsizetype>(0, end - 2);
        bytes[size_t(i)] = digits.mid(start, end - start);
        end = start;
    }
    return bytes[0] + u' ' + bytes[1] + u' ' + bytes[2] + u' ' + bytes[3];
}

// Follows the same syntax as leadingNumber(), and the two must change together. ".5" and "-3" have
// a number; "-", "&H" and "&O9" have none.
bool HasLeadingNumber(const QString &value)
{
    const QString text = withoutBlanks(value);
    if (text.startsWith(u'&')) {
        const int radix = prefixedRadix(text);
        return radix != 0 && text.size() > 2 && digitValue(text.at(2), radix) >= 0;
    }
    qsizetype pos = 0;
    if (pos < text.size() && (text.at(pos) == u'-' || text.at(pos) == u'+'))
        ++pos;
    if (pos < text.size() && text.at(pos) == u'.')
        ++pos;
    return pos < text.size() && text.at(pos) >= u'0' && text.at(pos) <= u'9';
}

QString BytesToValue(const QString &bytes)
{
    QString joined;
    qsizetype pos = 0;
    // Three blanks are required, and everything after the third is the fourth byte. A further
    // blank there is caught by the digit check below.
    for (int cut = 0; cut < 3; ++cut) {
        const qsizetype blank = bytes.indexOf(u' ', pos);
        if (blank < 0)
            badBytes(bytes);
        joined += QStringView(bytes).mid(pos, blank - pos);
        pos = blank + 1;
    }
    joined += QStringView(bytes).mid(pos);

    quint64 number = 0;
    if (joined.isEmpty())
        badBytes(bytes);
    // readUnsigned() stops silently at the first character that is no digit, so each one is
    // checked beforehand; otherwise "1G" would pass as 1.
    for (QChar c : std::as_const(joined)) {
        if (digitValue(c, 16) < 0)
            badBytes(bytes);
    }
    if (!readUnsigned(joined, 0, 16, number))
        badBytes(bytes);
    // The step through quint32 to qint32 brings back the sign: "FF FF FF FF" gives "-1".
    return QString::number(qint32(quint32(number)));
}

QString ParsePresetResponse(const QString &answer, const QString &index)
{
    QString rest;
    NextToken(answer, QStringLiteral(" "), rest); // the learn mode
    // The index is compared as text, so an answer for "12" does not match a request for "012". A
    // mismatch returns before the bytes are looked at and cannot throw for them.
    if (NextToken(rest, QStringLiteral(" "), rest) != index)
        return QString();
    // With "<0 0 3 E8>" after the matching index, the text between the brackets is "0 0 3 E8" and
    // the result is "1000".
    NextToken(rest, QStringLiteral("<"), rest);
    return BytesToValue(NextToken(rest, QStringLiteral(">"), rest));
}
