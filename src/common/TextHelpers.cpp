#include "TextHelpers.h"

#include "Clock.h"
#include "NestedLoop.h"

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
    return QString::number(localTime.date().day()) + u' ' +
           localTime.time().toString(QStringLiteral("HH:mm:ss")) + u":00";
}

QString NowStamp()
{
    return NowStamp(QDateTime::currentDateTime());
}

void Pause(qint16 milliseconds)
{
    if (milliseconds <= 0)
        return;
    Clock &clock = Clock::current();
    const quint32 start = clock.tick();
    const NestedLoop waiting;
    // Unsigned subtraction gives the elapsed time modulo 2^32, so a wrap of the
    // counter does not end or stretch the wait.
    for (quint32 elapsed = 0; (elapsed = quint32(clock.tick() - start)) < quint32(milliseconds);)
        clock.waitFor(quint32(milliseconds) - elapsed);
}
