#include "MenuShortcuts.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

MenuShortcutsFirst::MenuShortcutsFirst(QMainWindow *window)
    : QObject(window)
    , m_window(window)
{
    // The override query goes to the focus control and then up to its window; a
    // filter on the application sees it first at each step, whatever control has the
    // focus, also controls added later.
    QCoreApplication::instance()->installEventFilter(this);
}

bool MenuShortcutsFirst::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::ShortcutOverride || !watched->isWidgetType())
        return false;
    if (static_cast<QWidget *>(watched)->window() != m_window)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (!isMenuShortcut(QKeySequence(key->keyCombination())))
        return false;
    // Not taken by the control: the shortcut runs the menu item.
    key->ignore();
    return true;
}

bool MenuShortcutsFirst::isMenuShortcut(const QKeySequence &keys) const
{
    return isShortcutAmong(m_window->menuBar()->actions(), keys);
}

bool MenuShortcutsFirst::isShortcutAmong(const QList<QAction *> &items, const QKeySequence &keys)
{
    for (const QAction *action : items) {
        if (!action->isEnabled())
            continue;
        if (action->shortcuts().contains(keys))
            return true;
        if (const QMenu *submenu = action->menu();
            submenu && isShortcutAmong(submenu->actions(), keys))
            return true;
    }
    return false;
}
