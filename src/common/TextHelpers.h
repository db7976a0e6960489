#pragma once

#include <QDateTime>
#include <QString>

// Removes blank characters (not tabs or line ends) from both ends.
QString TrimBlanks(const QString &text);
// The same, as a view into `text` (nothing copied).
QStringView TrimmedBlanks(QStringView text);

// Splits `text` at the first `separator` (exact match). Returns the part before it,
// untrimmed, and writes the part after it, trimmed of blanks at both ends, to
// `rest`. Without a separator the whole text is the token and `rest` is empty.
QString NextToken(const QString &text, const QString &separator, QString &rest);

// The time stamp of preset-variable texts: day of month without a leading zero, a
// blank, HH:MM:SS and ":00" (the always-zero milliseconds field).
QString NowStamp();
QString NowStamp(const QDateTime &localTime);

// `text` for a message: control characters, backslashes and other characters that do
// not print shown as escapes ("\x1B", "\u{202E}"), cut to `maxChars` characters.
QString EscapedText(const QString &text, qsizetype maxChars = 60);
