#pragma once

#include <QFunctionPointer>
#include <QString>

// The plug-in's own modules (the manual viewer, the strip chart's drawing): parts that
// need large libraries, loaded when first used instead of at every start.
//
// Resolves `symbol` in the module installed at `fromPrograms` (relative to the
// programs' folder), or, for programs, tests and benchmarks that run from the build
// tree (and only for those, so that an installed program never loads a module from a
// build tree), at `inBuildTree`. A module once loaded stays. Null when none can be
// loaded, with the reasons in `why`.
QFunctionPointer resolvePlugInModule(const QString &fromPrograms, const QString &inBuildTree,
                                     const char *symbol, QString *why);
