/*
 * Turns a script's bytes into commands; trimming only decides whether a line is kept, so kept
 * lines retain their blanks.
 */
#include "CommandFile.h"

#include <QString>

QStringList ReadCommandLines(const QByteArray &content)
{
    QStringList commands;
    for (const QString &line : QString::fromUtf8(content).split(u'\n')) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty() && !trimmed.startsWith(u'#'))
            commands.append(line.endsWith(u'\r') ? line.chopped(1) : line);
    }
    return commands;
}
