#pragma once

#include <QString>

// The names under which the plug-in serves on the session bus. Its server, the
// director and every client speak them, so they are written once.
namespace PlugInNames {
inline const QString kService = QStringLiteral("Quorvex.TarvosPlugInAPI");
inline const QString kFactoryPath = QStringLiteral("/Quorvex/TarvosPlugInAPI");
inline const QString kFactoryInterface = QStringLiteral("Quorvex.ClassFactory");
inline const QString kObjectInterface = QStringLiteral("Quorvex._TarvosPlugInAPI");
} // namespace PlugInNames
