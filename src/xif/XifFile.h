#pragma once

#include <QList>
#include <QString>

// A device's interface as an XIF file declares it. Lines 1 to 3 are a free header,
// line 4 (line 5 when 4 is blank) the program-id line, and the body below it is the
// format described in share/xif/FORMAT.md.
struct XifProperty
{
    QString name;
    qint16 typeScope = 0;
    qint16 typeIndex = 0;
    QString defaultValue;
};

struct XifVariable
{
    QString name;
    bool input = true;
    QString type;
    QString defaultValue;
    QList<XifProperty> properties;
};

struct XifBlock
{
    QString name;
    QList<XifVariable> variables;
    QList<XifProperty> properties;
};

struct XifInterface
{
    QString programId;
    // The drive model the device runs: "RZT", "QX", or empty for none.
    QString family;
    QList<XifBlock> blocks;
    QList<XifVariable> deviceVariables;
    QList<XifProperty> deviceProperties;
};

// The program id of a program-id line: eight two-character groups at positions 1, 4,
// 7, ... 22, separators ignored. A line that starts with "8" or above gives the
// groups joined as written; a lower first character gives one character per group
// (a blank for "00") followed by eight blanks.
QString programIdFromLine(const QString &line);

// A name or type of the body: 1 to 64 characters of A-Z, a-z, 0-9 and "_".
bool isXifName(const QString &text);

// Index (0-based) of the program-id line among `lines`, or -1 when there are too few.
int programIdLineIndex(const QStringList &lines);

// Parses a whole XIF text. Throws PlatformError(ImportFailed) with the file name and
// line number of the first fault.
XifInterface parseXif(const QString &text, const QString &fileName);

// Reads and parses an XIF file.
XifInterface readXifFile(const QString &path);
