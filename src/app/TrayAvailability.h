#pragma once

#include "foundation/Scheduler.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace quenmira {

// Whether the desktop shows Quenmira's tray icon, and when the Advanced Settings window stands in
// for it. The desktop says when its trays change (a tray host that starts or quits); each time,
// this asks it again and follows the answer: a tray that appears takes over from the window that
// stands in for it, and a tray host that quits hands back to it. Nothing is asked while nothing
// changes. The desktop is asked without waiting for it: its answer comes later, and a question it
// leaves unanswered (a session bus that hangs) changes nothing, for it does not say that the tray
// went away.
//
// The window is not opened the moment there is no tray. A start without one waits startWait for a
// tray host that is coming up (a panel started at login beside Quenmira); a tray host that quits
// is given returnWait to come back (a panel that restarts itself). Only when no tray is there at
// the end of a wait is the window wanted.
class TrayAvailability : public QObject
{
    Q_OBJECT
public:
    // Yes, no, or std::nullopt: no answer came in time (at start: none has come yet).
    using Answer = std::optional<bool>;
    // Asks whether a tray shows the icon and calls the function with the answer, now or on a later
    // turn, once (production: where the tray icon went, from what the tray hosts last said).
    using Question = std::function<void(std::function<void(Answer)>)>;

    static constexpr Duration startWait{5000};
    static constexpr Duration returnWait{10000};

    // atStart: the answer at start, std::nullopt while it is not known yet (it counts as no tray
    // until a later answer says otherwise, and the start's wait covers it). askDesktop: the
    // question asked at each change the desktop tells of.
    TrayAvailability(Answer atStart, Question askDesktop, Scheduler &scheduler = defaultScheduler(),
                     QObject *parent = nullptr);

    ~TrayAvailability() override;

    bool isAvailable() const { return m_available; }
    // The start is waiting for a tray: what opens with the start (the update question) waits too.
    bool isStarting() const { return m_starting; }

public Q_SLOTS:
    // The desktop's trays changed (production: TrayHost::changed): asks again.
    void desktopChanged();

Q_SIGNALS:
    // isAvailable() changed: a tray appeared, or the tray host went away.
    void availabilityChanged(bool available);
    // The start's wait is over, a tray having appeared or not: what waited with it may open now.
    void startSettled();
    // No tray is there at the end of a wait: the Advanced Settings window stands in for it.
    // atStart: the start's wait ran out (the user has just started Quenmira, or logged in); else a
    // tray host went away while the user was working elsewhere.
    void standInNeeded(bool atStart);

private:
    void answered(Answer answer);
    void waitOver();

    Question m_ask;
    Scheduler &m_scheduler;
    bool m_available = false;
    bool m_starting = false;
    bool m_unanswered = false;
    quint64 m_question = 0;
    // Runs while there is no tray: the start's wait or a tray host's return wait.
    ScheduledCall m_wait;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quenmira
