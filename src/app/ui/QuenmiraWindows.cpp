#include "app/ui/QuenmiraWindows.h"

namespace quenmira {

QuenmiraWindows::QuenmiraWindows(QHash<QString, WindowFactory> factories, Scheduler &scheduler, QObject *parent)
    : QObject(parent), m_factories(std::move(factories)), m_scheduler(scheduler)
{
}

QuenmiraWindows::~QuenmiraWindows()
{
    for (const QPointer<QWidget> &window : std::as_const(m_windows))
        delete window.data();
}

void QuenmiraWindows::openWindow(const QString &id)
{
    const auto factory = m_factories.constFind(id);
    if (factory == m_factories.constEnd())
        return;
    QPointer<QWidget> &window = m_windows[id];
    if (!window) {
        window = (*factory)();
        if (!window)
            return;
        window->setAttribute(Qt::WA_DeleteOnClose);
    }
    window->show();
}

void QuenmiraWindows::bringWindowForward(const QString &id, int attemptsRemaining)
{
    // Drop the handles of attempts that already ran.
    std::erase_if(m_attempts, [](const ScheduledCall &c) { return !c.isPending(); });
    m_attempts.push_back(m_scheduler.after(Duration(60), [this, id, attemptsRemaining] {
        if (QWidget *w = window(id)) {
            w->setWindowState((w->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
            w->show();
            w->raise();
            w->activateWindow();
            Q_EMIT broughtForward(w, id);
            return;
        }
        if (attemptsRemaining - 1 > 0)
            bringWindowForward(id, attemptsRemaining - 1);
    }));
}

} // namespace quenmira
