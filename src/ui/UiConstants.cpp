/*
 * Supplies the windows' captions, legal text and version, and formats version lines and the names
 * of control array elements.
 */
#include "UiConstants.h"

#include "ProductNames.h"

QString applicationTitle()
{
    return ApplicationTitle();
}

QString progressCaption()
{
    return PlugInDisplayName();
}

QString programLegalText()
{
    return QStringLiteral("Copyright \u00A9 Brontell. All rights reserved.");
}

ProgramVersion programVersion()
{
    return ProgramVersion{VSD_VERSION_MAJOR, VSD_VERSION_MINOR, VSD_VERSION_PATCH};
}

QString VersionLine(const QString &prefix, const ProgramVersion &version)
{
    // The width is a minimum filled with zeros: minor 2 becomes 02, while 123 stays 123.
    return QStringLiteral("%1 %2.%3.%4.")
        .arg(prefix)
        .arg(version.major)
        .arg(version.minor, 2, 10, QLatin1Char('0'))
        .arg(version.revision, 2, 10, QLatin1Char('0'));
}

QString indexedName(const QString &base, int index)
{
    return base + QLatin1Char('_') + QString::number(index);
}
