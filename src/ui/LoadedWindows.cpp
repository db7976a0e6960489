/*
 * Keeps one process-wide list of guarded pointers to open windows, so a window that destroys
 * itself simply turns null here and is skipped or pruned.
 */
#include "LoadedWindows.h"

#include <QPointer>
#include <QWidget>

namespace {
QList<QPointer<QWidget>> &windows()
{
    static QList<QPointer<QWidget>> list;
    return list;
}
} // namespace

void LoadedWindows::track(QWidget *window)
{
    windows().removeAll(nullptr);
    if (!windows().contains(window))
        windows().append(window);
}

QList<QWidget *> LoadedWindows::all()
{
    QList<QWidget *> result;
    for (const QPointer<QWidget> &window : windows()) {
        if (window)
            result.append(window.data());
    }
    return result;
}

void LoadedWindows::unloadAllExcept(const QWidget *keep)
{
    // Take the list first: a window may load or unload others as it goes.
    const QList<QPointer<QWidget>> loaded = windows();
    for (const QPointer<QWidget> &window : loaded) {
        // Deleting one window may destroy another from this copy; its guarded pointer then reads
        // null and it is not deleted twice.
        if (window && window.data() != keep)
            delete window.data();
    }
    windows().removeAll(nullptr);
}
