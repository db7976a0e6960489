/*
 * Hangs a guard object on a widget as its child, so that Qt deletes both together and callers keep
 * no handle. The guard checks the position on creation and at each move; followOutOfSight() finds
 * it among the children and runs the same check directly.
 */
#include "OutOfSight.h"

#include <QEvent>
#include <QWidget>

namespace {
class OutOfSightGuard final : public QObject
{
public:
    explicit OutOfSightGuard(QWidget *widget)
        : QObject(widget)
        , m_widget(widget)
    {
        widget->installEventFilter(this);
        follow();
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        // A hidden control's move arrives before it shows, so this covers every way in.
        if (event->type() == QEvent::Move)
            follow();
        return false;
    }

    void follow()
    {
        const QWidget *parent = m_widget->parentWidget();
        const bool outOfSight = parent && !m_widget->geometry().intersects(parent->rect());
        // isEnabledTo() ignores a disabled parent, under which isEnabled() would be false and the
        // widget would go unmarked. The flag limits re-enabling to what this guard disabled.
        if (outOfSight && !m_disabledHere && m_widget->isEnabledTo(parent)) {
            m_widget->setEnabled(false);
            m_disabledHere = true;
        } else if (!outOfSight && m_disabledHere) {
            m_disabledHere = false;
            m_widget->setEnabled(true);
        }
    }

private:
    QWidget *m_widget;
    bool m_disabledHere = false;
};
} // namespace

void disableWhileOutOfSight(QWidget *widget)
{
    new OutOfSightGuard(widget);
}

void followOutOfSight(QWidget *widget)
{
    for (QObject *child : widget->children()) {
        if (auto *guard = dynamic_cast<OutOfSightGuard *>(child))
            guard->follow();
    }
}
