/*
 * Splits registry key paths into checked names and folds names for comparison.
 */
#include "RegistryPath.h"

std::optional<QStringList> SplitRegistryPath(const QString &path)
{
    QStringList names;
    if (path.isEmpty())
        return names;
    if (path.contains(QChar(u'\0')))
        return std::nullopt;
    QStringView rest(path);
    // Only one separator goes: "A\" gives "A", but "\" leaves an empty name and fails.
    if (rest.endsWith(u'\\'))
        rest.chop(1);
    for (const QStringView name : rest.split(u'\\')) {
        if (name.isEmpty() || name.size() > MaxRegistryKeyName)
            return std::nullopt;
        names.append(name.toString());
    }
    return names;
}

QString FoldRegistryName(const QString &name)
{
    return name.toCaseFolded();
}
