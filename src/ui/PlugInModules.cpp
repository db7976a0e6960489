/*
 * Looks up a function in a plug-in module by trying the candidate files in order, and gathers a
 * reason for each one that fails.
 */
#include "PlugInModules.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QStringList>

QFunctionPointer resolvePlugInModule(const QString &fromPrograms, const QString &inBuildTree,
                                     const char *symbol, QString *why)
{
    const QString programs = QCoreApplication::applicationDirPath();
    QStringList candidates{QDir(programs).filePath(fromPrograms)};
    const QString buildTree = QDir::cleanPath(QStringLiteral(VSD_BUILD_TREE));
    // The slash matters: with the build tree at /b/out, programs in /b/out-old do not match.
    if (QDir::cleanPath(programs).startsWith(buildTree + QLatin1Char('/')))
        candidates << inBuildTree;
    QStringList failures;
    for (const QString &file : candidates) {
        if (!QFileInfo::exists(file)) {
            failures << file + QStringLiteral(" is missing");
            continue;
        }
        // A QLibrary going out of scope does not unload its module, so the returned pointer stays
        // valid.
        QLibrary module(file);
        if (const QFunctionPointer found = module.resolve(symbol))
            return found;
        failures << module.errorString();
    }
    if (why)
        *why = failures.join(QStringLiteral("; "));
    return nullptr;
}
