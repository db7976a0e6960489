/*
 * Builds the program id group by group, with the first character choosing between hexadecimal and
 * text form.
 */
#include "XifProgramId.h"

QString ProgramIdFromXifLine(const QString &line)
{
    QString result;
    const bool hexForm = !line.isEmpty() && line.at(0).unicode() >= u'8';
    for (int group = 0; group < 8; ++group) {
        // Past the end of a short line mid() gives an empty pair, which the text form turns into
        // character 0.
        const QString pair = line.mid(group * 3, 2);
        if (hexForm) {
            result += pair;
        } else if (pair == QStringLiteral("00")) {
            result += u' ';
        } else {
            bool ok = false;
            const uint code = pair.toUInt(&ok, 16);
            result += QChar(char16_t(ok ? code : 0));
        }
    }
    if (!hexForm)
        result += QString(8, u' ');
    return result;
}
