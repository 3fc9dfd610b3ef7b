#pragma once

#include "foundation/Scheduler.h"

#include <QObject>

#include <functional>

namespace quenmira {

// Whether the desktop shows Quenmira's tray icon. The toolkit tells only when asked, so while
// there is no tray this asks again every pollInterval; once one is there it stops asking and the
// tray has taken over for good (a tray that restarts later takes the icon back by itself).
class TrayAvailability : public QObject
{
    Q_OBJECT
public:
    static constexpr Duration pollInterval{2000};

    // isAvailable: asks the desktop (production: QSystemTrayIcon::isSystemTrayAvailable); asked
    // once now, then only while the answer is no.
    explicit TrayAvailability(std::function<bool()> isAvailable, Scheduler &scheduler = defaultScheduler(),
                              QObject *parent = nullptr);

    bool isAvailable() const { return m_available; }

Q_SIGNALS:
    // A tray appeared after the start; emitted once.
    void becameAvailable();

private:
    void ask();

    std::function<bool()> m_isAvailable;
    Scheduler &m_scheduler;
    bool m_available = false;
    ScheduledCall m_next;
};

} // namespace quenmira
