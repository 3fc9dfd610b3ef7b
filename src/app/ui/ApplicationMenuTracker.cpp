/*
 * Turns two sources of menu events, an event filter on the whole application and the signals of
 * watched menus, into begin and end signals on the notifier. Both paths meet in opened() and
 * closed(), where membership in m_open drops repeats.
 */
#include "app/ui/ApplicationMenuTracker.h"

#include "app/MenuTracking.h"

#include <QApplication>
#include <QEvent>
#include <QMenu>

namespace quenmira {

ApplicationMenuTracker::ApplicationMenuTracker(MenuTrackingNotifier &notifier, Scheduler &scheduler,
                                               Duration holdLimit, QObject *parent)
    : QObject(parent), m_notifier(notifier), m_scheduler(scheduler), m_holdLimit(holdLimit)
{
    qApp->installEventFilter(this);
}

ApplicationMenuTracker::~ApplicationMenuTracker()
{
    // The application object may already be gone when the tracker is destroyed, and qApp is null
    // then.
    if (qApp)
        qApp->removeEventFilter(this);
}

void ApplicationMenuTracker::watch(QMenu *menu)
{
    if (!menu || m_watched.contains(menu))
        return;
    m_watched.insert(menu);
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { shownByDesktop(menu); });
    connect(menu, &QMenu::aboutToHide, this, [this, menu] { closed(menu); });
    // By now the QMenu part is destroyed, so the pointer serves only as a key. Forgetting it lets
    // a later menu at the same address be watched.
    connect(menu, &QObject::destroyed, this, [this, menu] {
        m_watched.remove(menu);
        closed(menu);
    });
}

void ApplicationMenuTracker::itemChosen()
{
    // closed() removes from m_open, so the loop runs over a copy.
    const QSet<QMenu *> open = m_open;
    for (QMenu *menu : open)
        closed(menu);
}

bool ApplicationMenuTracker::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide) {
        if (auto *menu = qobject_cast<QMenu *>(watched)) {
            if (event->type() == QEvent::Show) {
                // On screen as a widget: its hide event ends it, no time-out needed.
                m_holds.erase(menu);
                opened(menu);
            } else {
                closed(menu);
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

void ApplicationMenuTracker::shownByDesktop(QMenu *menu)
{
    opened(menu);
    // A menu popped up as a widget emits aboutToShow before it is visible, so it gets a time-out
    // too, which its show event then cancels.
    if (menu->isVisible())
        return;
    // Each announcement (desktops repeat them while the menu stays open) restarts the time-out.
    m_holds[menu] = m_scheduler.after(m_holdLimit, [this, menu] {
        m_holds.erase(menu);
        if (!menu->isVisible())
            closed(menu);
    });
}

void ApplicationMenuTracker::opened(QMenu *menu)
{
    if (m_open.contains(menu))
        return;
    m_open.insert(menu);
    Q_EMIT m_notifier.didBeginTracking();
}

void ApplicationMenuTracker::closed(QMenu *menu)
{
    m_holds.erase(menu);
    if (!m_open.remove(menu))
        return;
    Q_EMIT m_notifier.didEndTracking();
}

} // namespace quenmira
