#pragma once

#include <QString>

// The plug-in's own names, shared by the window, the errors a director sees and the
// registration.

// The application title: the drive window's caption and untitled message boxes.
inline QString ApplicationTitle()
{
    return QStringLiteral("Variable Speed Drive plug-in");
}

// The plug-in's display name: error source, registration key and value "Name".
inline QString PlugInDisplayName()
{
    return QStringLiteral("Brontell Variable Speed Drive plug-in");
}
