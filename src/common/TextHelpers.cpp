/*
 * Small text routines for trimming blanks, taking separated fields off a string, stamping times
 * and making text printable for messages. NextToken hands back the remainder already trimmed, so a
 * caller can pass the same string in again and take field after field.
 */
#include "TextHelpers.h"

#include "Clock.h"

QStringView TrimmedBlanks(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) == u' ')
        ++begin;
    while (end > begin && text.at(end - 1) == u' ')
        --end;
    return text.sliced(begin, end - begin);
}

QString TrimBlanks(const QString &text)
{
    return TrimmedBlanks(text).toString();
}

QString NextToken(const QString &text, const QString &separator, QString &rest)
{
    // An empty separator counts as not found; a search for it would match at 0 and never shorten
    // the text.
    const qsizetype at = separator.isEmpty() ? -1 : text.indexOf(separator, 0, Qt::CaseSensitive);
    // Copy the token first: `rest` may be the same object as `text`.
    if (at < 0) {
        QString token = text;
        rest.clear();
        return token;
    }
    QString token = text.left(at);
    rest = TrimBlanks(text.mid(at + separator.size()));
    return token;
}

QString NowStamp(const QDateTime &localTime)
{
    // The fifth of a month at half past eight gives "5 08:30:00:00".
    return QString::number(localTime.date().day()) + u' ' +
           localTime.time().toString(QStringLiteral("HH:mm:ss")) + u":00";
}

QString NowStamp()
{
    return NowStamp(QDateTime::currentDateTime());
}

QString EscapedText(const QString &text, qsizetype maxChars)
{
    const auto hex = [](char32_t code, int digits) {
        return QString::number(uint(code), 16).toUpper().rightJustified(digits, u'0');
    };
    QString shown;
    // The limit counts characters before escaping, so the result can be longer than `maxChars`.
    const QString cut = text.left(maxChars);
    for (qsizetype at = 0; at < cut.size(); ++at) {
        char32_t code = cut.at(at).unicode();
        if (QChar::isHighSurrogate(code) && at + 1 < cut.size() &&
            cut.at(at + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(cut.at(at), cut.at(at + 1));
            ++at;
        }
        if (code == u'\\')
            shown += QStringLiteral("\\\\");
        else if (code == u'\t')
            shown += QStringLiteral("\\t");
        else if (code < 0x20 || (code >= 0x7F && code < 0xA0))
            shown += QStringLiteral("\\x") + hex(code, 2);
        else if (!QChar::isPrint(code) || QChar::isSurrogate(code))
            shown += QStringLiteral("\\u{") + hex(code, 4) + u'}';
        else
            shown += QString::fromUcs4(&code, 1);
    }
    if (text.size() > maxChars)
        shown += QStringLiteral("...");
    return shown;
}
