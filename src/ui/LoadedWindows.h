#pragma once

#include <QList>

class QWidget;

// The plug-in's loaded windows other than the drive window (progress/about, manual
// viewer, dialogs). Unloading the drive window unloads all of them.
class LoadedWindows
{
public:
    // Remembers `window` until it is destroyed.
    static void track(QWidget *window);
    static QList<QWidget *> all();
    // Destroys every tracked window except `keep`.
    static void unloadAllExcept(const QWidget *keep);
};
