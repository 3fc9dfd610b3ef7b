#include "app/ui/QuenmiraWindows.h"

#include <QWindow>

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

QWidget *QuenmiraWindows::built(const QString &id)
{
    const auto factory = m_factories.constFind(id);
    if (factory == m_factories.constEnd())
        return nullptr;
    QPointer<QWidget> &window = m_windows[id];
    if (!window) {
        window = (*factory)();
        if (!window)
            return nullptr;
        window->setAttribute(Qt::WA_DeleteOnClose);
    }
    return window;
}

void QuenmiraWindows::openWindow(const QString &id)
{
    if (QWidget *window = built(id))
        window->show();
}

void QuenmiraWindows::showWithoutKeyboard(const QString &id)
{
    QWidget *w = built(id);
    if (!w)
        return;
    // The window manager gives the focus to a window it maps unless the window says it was not
    // asked for (no user time). Qt reads that from the widget when it makes the native window, and
    // from the native window's property each time it maps it; one open already is only raised.
    const char *const withoutActivating = "_q_showWithoutActivating";
    w->setAttribute(Qt::WA_ShowWithoutActivating);
    if (QWindow *handle = w->windowHandle())
        handle->setProperty(withoutActivating, true);
    w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    w->show();
    w->raise();
    w->setAttribute(Qt::WA_ShowWithoutActivating, false);
    w->windowHandle()->setProperty(withoutActivating, false);
    Q_EMIT broughtForward(w, id);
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
