#pragma once

#include <QString>

// The program id of an XIF file's program-id line: eight two-character groups at
// positions 1, 4, 7, ... 22, the characters between them ignored. A line whose first
// character sorts at or after "8" gives the groups joined as written (case kept); a
// lower first character gives the text form: one character per group, the group read
// as a hexadecimal character code (a blank for "00", 0 for no number), then eight
// blanks. The platform's import and the plug-in's search read the same line the same
// way.
QString ProgramIdFromXifLine(const QString &line);
