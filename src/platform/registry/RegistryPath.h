#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Key paths of the registry hives: names separated by "\", compared ignoring case.

// The longest key name the hives accept, in characters.
inline constexpr qsizetype MaxRegistryKeyName = 255;

// Splits a key path ("SOFTWARE\Welvane\Drossel") into its key names. An empty path
// names the key itself, and one trailing "\" is ignored. A path with an empty name
// elsewhere (a leading "\" or "\\"), a NUL character or a name longer than
// MaxRegistryKeyName is invalid: no value.
std::optional<QStringList> SplitRegistryPath(const QString &path);

// The form in which key and value names are compared, so that "Software" and
// "SOFTWARE" name the same key.
QString FoldRegistryName(const QString &name);
