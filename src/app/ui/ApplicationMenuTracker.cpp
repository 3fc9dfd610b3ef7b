#include "app/ui/ApplicationMenuTracker.h"

#include "app/MenuTracking.h"

#include <QApplication>
#include <QEvent>
#include <QMenu>

namespace quenmira {

ApplicationMenuTracker::ApplicationMenuTracker(MenuTrackingNotifier &notifier, QObject *parent)
    : QObject(parent), m_notifier(notifier)
{
    qApp->installEventFilter(this);
}

ApplicationMenuTracker::~ApplicationMenuTracker()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

void ApplicationMenuTracker::watch(QMenu *menu)
{
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { opened(menu); });
    connect(menu, &QMenu::aboutToHide, this, [this, menu] { closed(menu); });
    connect(menu, &QObject::destroyed, this, [this, menu] { closed(menu); });
}

bool ApplicationMenuTracker::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide) {
        if (auto *menu = qobject_cast<QMenu *>(watched)) {
            if (event->type() == QEvent::Show)
                opened(menu);
            else
                closed(menu);
        }
    }
    return QObject::eventFilter(watched, event);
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
    if (!m_open.remove(menu))
        return;
    Q_EMIT m_notifier.didEndTracking();
}

} // namespace quenmira
