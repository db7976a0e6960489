#pragma once

#include <QObject>

class QAction;
class QMainWindow;

// Lets the menu shortcuts of `window` win over the keys that its controls would take
// for themselves: a text box with the focus takes Ctrl+C and Ctrl+V as copy and paste,
// but in the drive window they are General Configuration and About. Only enabled menu
// items count, so a key whose item is disabled still reaches the control.
class MenuShortcutsFirst final : public QObject
{
public:
    // Watches the whole application's key events for `window`; lives as its child.
    explicit MenuShortcutsFirst(QMainWindow *window);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool isMenuShortcut(const QKeySequence &keys) const;
    static bool isShortcutAmong(const QList<QAction *> &items, const QKeySequence &keys);

    QMainWindow *m_window;
};
