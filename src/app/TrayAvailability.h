#pragma once

#include "foundation/Scheduler.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace quenmira {

// Whether the desktop shows Quenmira's tray icon. The desktop tells only when asked, so this asks
// again every pollInterval, whether there is a tray or not: a tray that appears takes over from the
// window that stands in for it, and a tray host that quits hands back to it. The desktop is asked
// without waiting for it: its answer comes later, and a question it leaves unanswered (a session
// bus that hangs) changes nothing, for it does not say that the tray went away.
class TrayAvailability : public QObject
{
    Q_OBJECT
public:
    static constexpr Duration pollInterval{2000};

    // Yes, no, or std::nullopt: no answer came in time.
    using Answer = std::optional<bool>;
    // Asks whether a tray shows the icon and calls the function with the answer, now or on a later
    // turn, once (production: TrayHost::ask, which never waits on the bus).
    using Question = std::function<void(std::function<void(Answer)>)>;

    // availableAtStart: the answer at start (production: QSystemTrayIcon::isSystemTrayAvailable(),
    // whose first call fixes how Qt shows the icon for the rest of the run). askDesktop: the
    // question asked every pollInterval after that.
    TrayAvailability(bool availableAtStart, Question askDesktop, Scheduler &scheduler = defaultScheduler(),
                     QObject *parent = nullptr);

    ~TrayAvailability() override;

    bool isAvailable() const { return m_available; }

Q_SIGNALS:
    // isAvailable() changed: a tray appeared, or the tray host went away.
    void availabilityChanged(bool available);

private:
    void ask();
    void answered(Answer answer);

    Question m_ask;
    Scheduler &m_scheduler;
    bool m_available = false;
    bool m_unanswered = false;
    quint64 m_question = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    ScheduledCall m_next;
};

} // namespace quenmira
