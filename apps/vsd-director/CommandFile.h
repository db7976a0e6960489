#pragma once

#include <QByteArray>
#include <QStringList>

// The command lines of a director's command file (UTF-8): one command a line, with
// "\n" or "\r\n" line ends; blank lines and lines whose first non-blank is "#" are
// skipped.
QStringList ReadCommandLines(const QByteArray &content);
