#include "app/ui/QuenmiraWindows.h"

#include <QApplication>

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

void QuenmiraWindows::bringWindowForward(const QString &title, int attemptsRemaining)
{
    // Drop the handles of attempts that already ran.
    std::erase_if(m_attempts, [](const ScheduledCall &c) { return !c.isPending(); });
    m_attempts.push_back(m_scheduler.after(Duration(60), [this, title, attemptsRemaining] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->isWindow() && w->windowTitle() == title) {
                w->setWindowState((w->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
                w->show();
                w->raise();
                w->activateWindow();
                Q_EMIT broughtForward(w);
                return;
            }
        }
        if (attemptsRemaining - 1 > 0)
            bringWindowForward(title, attemptsRemaining - 1);
    }));
}

} // namespace quenmira
