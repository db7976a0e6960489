/*
 * Turns what the monitored variables report into values a display can use: a tag into a route, a
 * status-word text into bits, a read-out text into a number. The functions keep no state.
 * DecodeStatusWord and IsWholeStatusWord both ask StatusWordSeparator first and then cut the text
 * in the same way, so they speak of the same tokens. Decoding takes a short text as it comes;
 * whether it was whole has to be asked separately.
 */
#include "StatusWord.h"

#include "TextHelpers.h"

#include <QLocale>

#include <cmath>
#include <limits>

UpdateRoute RouteUpdate(qint32 tag)
{
    if (tag >= UpdateTag::kDrvStatus && tag <= UpdateTag::kLastStatusWord)
        return {UpdateRoute::Kind::StatusWord, int(tag - UpdateTag::kDrvStatus)};
    if (tag == UpdateTag::kOutputPcnt)
        return {UpdateRoute::Kind::Speed, -1};
    if (tag == UpdateTag::kOptional)
        return {UpdateRoute::Kind::Optional, -1};
    return {};
}

QChar StatusWordSeparator(QStringView valueText)
{
    // "0,1,0" is split at commas; in "1 0, " only a blank follows the comma, so the blank is the
    // separator.
    const qsizetype comma = valueText.indexOf(u',');
    if (comma >= 0 && !TrimmedBlanks(valueText.sliced(comma + 1)).isEmpty())
        return u',';
    return u' ';
}

quint16 DecodeStatusWord(QStringView valueText)
{
    const QChar separator = StatusWordSeparator(valueText);
    QStringView rest = valueText;
    quint16 bits = 0;
    for (int b = 0; b < 16; ++b) {
        QStringView token;
        const qsizetype at = rest.indexOf(separator);
        if (at < 0) {
            token = rest;
            // Once the text is used up, the remaining passes see an empty token, which counts as
            // set: "0 1" gives 0xFFFE.
            rest = QStringView();
        } else {
            token = rest.first(at);
            rest = TrimmedBlanks(rest.sliced(at + 1));
        }
        if (token != u"0")
            bits |= quint16(1u << b);
    }
    return bits;
}

bool IsWholeStatusWord(QStringView valueText)
{
    const QChar separator = StatusWordSeparator(valueText);
    QStringView rest = valueText;
    int tokens = 1;
    for (qsizetype at = rest.indexOf(separator); at >= 0; at = rest.indexOf(separator)) {
        if (++tokens > 16)
            return false;
        rest = TrimmedBlanks(rest.sliced(at + 1));
    }
    return tokens == 16;
}

int LowestSetBit(quint16 bits)
{
    for (int b = 0; b < 16; ++b) {
        if (bits & (1u << b))
            return b;
    }
    return -1;
}

std::optional<double> ReadoutValue(const QString &valueText)
{
    // The network's numbers have a decimal point whatever the locale; a text of the
    // user's locale (typed, or from an older peer) is taken too. The other order would
    // read "1.234" as 1234 where "." groups thousands.
    bool ok = false;
    double value = QLocale::c().toDouble(valueText, &ok);
    if (!ok)
        value = QLocale().toDouble(valueText, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<qint32> RoundHalfEven(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    // floor() keeps the fraction between 0 and 1 for negative numbers too: -2.5 gives -3 and 0.5,
    // and as -3 is odd the result is -2.
    double whole = std::floor(value);
    const double fraction = value - whole;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0))
        whole += 1.0;
    // Checked after rounding and before the cast: 2147483647.5 rounds to 2147483648 and is
    // refused.
    if (whole < double(std::numeric_limits<qint32>::min()) ||
        whole > double(std::numeric_limits<qint32>::max()))
        return std::nullopt;
    return qint32(whole);
}
