#include "app/TrayAvailability.h"

#include "foundation/Logging.h"

namespace quenmira {

TrayAvailability::TrayAvailability(std::function<bool()> isAvailable, std::function<bool()> hostPresent,
                                   Scheduler &scheduler, QObject *parent)
    : QObject(parent), m_isAvailable(std::move(isAvailable)), m_hostPresent(std::move(hostPresent)), m_scheduler(scheduler)
{
    if (!m_isAvailable || !m_hostPresent)
        return;
    m_available = m_isAvailable();
    m_next = m_scheduler.after(pollInterval, [this] { ask(); });
}

void TrayAvailability::ask()
{
    m_next = m_scheduler.after(pollInterval, [this] { ask(); });
    const bool available = m_available ? m_hostPresent() : m_isAvailable();
    if (available == m_available)
        return;
    m_available = available;
    if (available)
        qCInfo(lcLifecycle, "A system tray appeared; the tray menu takes over");
    else
        qCInfo(lcLifecycle, "The system tray went away; the Advanced Settings window stands in for its menu again");
    Q_EMIT availabilityChanged(available);
}

} // namespace quenmira
