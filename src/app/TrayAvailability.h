#pragma once

#include "foundation/Scheduler.h"

#include <QObject>

#include <functional>

namespace quenmira {

// Whether the desktop shows Quenmira's tray icon. The desktop tells only when asked, so this asks
// again every pollInterval, whether there is a tray or not: a tray that appears takes over from the
// window that stands in for it, and a tray host that quits hands back to it.
class TrayAvailability : public QObject
{
    Q_OBJECT
public:
    static constexpr Duration pollInterval{2000};

    // isAvailable: whether a tray shows the icon (production: QSystemTrayIcon::isSystemTrayAvailable),
    // asked now and while there is none. hostPresent: whether the tray's host is still there, asked
    // while there is one; it must not wait on the host (production: trayHostPresent).
    TrayAvailability(std::function<bool()> isAvailable, std::function<bool()> hostPresent,
                     Scheduler &scheduler = defaultScheduler(), QObject *parent = nullptr);

    bool isAvailable() const { return m_available; }

Q_SIGNALS:
    // isAvailable() changed: a tray appeared, or the tray host went away.
    void availabilityChanged(bool available);

private:
    void ask();

    std::function<bool()> m_isAvailable;
    std::function<bool()> m_hostPresent;
    Scheduler &m_scheduler;
    bool m_available = false;
    ScheduledCall m_next;
};

} // namespace quenmira
