#pragma once

#include <QString>

// Texts and facts of the plug-in's windows that are not in the resource table.

// The application title: the drive window's caption and the title of message boxes
// that have none of their own.
QString applicationTitle();
// The caption of the progress/about window.
QString progressCaption();
// The legal text of the program's version information.
QString programLegalText();

struct ProgramVersion
{
    int major = 0;
    int minor = 0;
    int revision = 0;
};
// This program's version (from the build).
ProgramVersion programVersion();

// "<prefix> <major>.<minor>.<revision>." with minor and revision at least two digits:
// ("Version", 1, 2, 57) gives "Version 1.02.57.".
QString VersionLine(const QString &prefix, const ProgramVersion &version);

// Object name of the element `index` of the control array `base`: "ledState_3".
QString indexedName(const QString &base, int index);
