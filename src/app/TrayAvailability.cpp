#include "app/TrayAvailability.h"

#include "foundation/Logging.h"

namespace quenmira {

TrayAvailability::TrayAvailability(std::function<bool()> isAvailable, Scheduler &scheduler, QObject *parent)
    : QObject(parent), m_isAvailable(std::move(isAvailable)), m_scheduler(scheduler)
{
    m_available = m_isAvailable && m_isAvailable();
    if (!m_available && m_isAvailable)
        m_next = m_scheduler.after(pollInterval, [this] { ask(); });
}

void TrayAvailability::ask()
{
    if (!m_isAvailable()) {
        m_next = m_scheduler.after(pollInterval, [this] { ask(); });
        return;
    }
    m_available = true;
    qCInfo(lcLifecycle, "A system tray appeared; the tray menu takes over");
    Q_EMIT becameAvailable();
}

} // namespace quenmira
