#include "app/TrayAvailability.h"

#include "foundation/Logging.h"

#include <utility>

namespace quenmira {

TrayAvailability::TrayAvailability(Answer atStart, Question askDesktop, Scheduler &scheduler, QObject *parent)
    : QObject(parent), m_ask(std::move(askDesktop)), m_scheduler(scheduler), m_available(atStart.value_or(false))
{
    if (m_available)
        return;
    m_starting = true;
    qCInfo(lcLifecycle, "No system tray yet; the Advanced Settings window opens in %lld s unless one appears",
           qlonglong(std::chrono::duration_cast<std::chrono::seconds>(startWait).count()));
    m_wait = m_scheduler.after(startWait, [this] { waitOver(); });
}

TrayAvailability::~TrayAvailability()
{
    *m_alive = false;
}

void TrayAvailability::desktopChanged()
{
    if (!m_ask)
        return;
    // Only the answer to the latest question counts: an earlier one that comes late is dropped.
    const quint64 question = ++m_question;
    m_ask([this, question, alive = m_alive](Answer answer) {
        if (*alive && question == m_question)
            answered(answer);
    });
}

void TrayAvailability::answered(Answer answer)
{
    qCDebug(lcLifecycle, "Whether there is a system tray: %s", answer ? (*answer ? "yes" : "no") : "no answer");
    if (!answer) {
        if (!std::exchange(m_unanswered, true))
            qCInfo(lcLifecycle, "The desktop did not answer whether there is a system tray; the last answer stands");
        return;
    }
    m_unanswered = false;
    if (*answer == m_available)
        return;
    m_available = *answer;
    if (m_available) {
        qCInfo(lcLifecycle, "A system tray appeared; the tray menu takes over");
        m_wait.cancel();
    } else {
        qCInfo(lcLifecycle, "The system tray went away; the Advanced Settings window stands in for its menu again");
        m_wait = m_scheduler.after(returnWait, [this] { waitOver(); });
    }
    Q_EMIT availabilityChanged(m_available);
    if (m_available && std::exchange(m_starting, false))
        Q_EMIT startSettled();
}

void TrayAvailability::waitOver()
{
    const bool atStart = std::exchange(m_starting, false);
    if (atStart) {
        qCInfo(lcLifecycle, "No system tray is available; opening Advanced Settings");
        Q_EMIT startSettled();
    } else {
        qCInfo(lcLifecycle, "No system tray came back; opening Advanced Settings");
    }
    Q_EMIT standInNeeded(atStart);
}

} // namespace quenmira
