#include "app/TrayAvailability.h"

#include "foundation/Logging.h"

#include <utility>

namespace quenmira {

TrayAvailability::TrayAvailability(bool availableAtStart, Question askDesktop, QObject *parent)
    : QObject(parent), m_ask(std::move(askDesktop)), m_available(availableAtStart)
{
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
    if (m_available)
        qCInfo(lcLifecycle, "A system tray appeared; the tray menu takes over");
    else
        qCInfo(lcLifecycle, "The system tray went away; the Advanced Settings window stands in for its menu again");
    Q_EMIT availabilityChanged(m_available);
}

} // namespace quenmira
