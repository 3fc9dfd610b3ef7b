#pragma once

#include "foundation/Clock.h"
#include "foundation/Scheduler.h"

#include <QDateTime>

#include <map>
#include <utility>

namespace quenmira {

// Virtual time for tests: a scheduler whose continuous clock and a wall clock both move only
// when the test advances them. Due calls run in time order, ties in the order they were made.
class VirtualScheduler final : public Scheduler
{
public:
    explicit VirtualScheduler(QDateTime wallStart = QDateTime(QDate(2024, 1, 1), QTime(12, 0), QTimeZone::utc()));

    ScheduledCall after(Duration delay, std::function<void()> fn) override;
    using Scheduler::every;
    RepeatingCall every(Period period, Duration origin, std::function<void()> fn) override;
    Duration monotonicNow() const override { return m_now; }

    // The wall clock that moves with this scheduler.
    Clock clock() const;
    QDateTime wallNow() const;
    // Moves the wall clock without running anything (the continuous clock is unaffected),
    // e.g. to model a wall-clock change or a sleep the continuous clock did not see.
    void setWallNow(const QDateTime &now);

    // Advances time by d, running every call that falls due, including calls scheduled by
    // calls that run meanwhile. Returns the number of calls run.
    int advance(Duration d);
    // Runs calls due now (delay 0) without moving time.
    int runDue() { return advance(Duration(0)); }
    // The call running now takes d: both clocks move on by d and nothing else runs meanwhile;
    // what fell due runs, late, when the advance that runs this call goes on.
    void spend(Duration d) { m_now += std::max(Duration(0), d); }
    // Number of calls still waiting.
    int pendingCount() const;
    // Time until the next waiting call, or -1 ms when none waits.
    Duration nextDueIn() const;

private:
    struct Entry {
        std::shared_ptr<bool> alive;
        std::function<void()> fn;
    };
    Duration m_now{0};
    QDateTime m_wallStart;
    qint64 m_wallOffsetMs = 0;
    quint64 m_sequence = 0;
    std::map<std::pair<Duration, quint64>, Entry> m_queue;
    void prune();
};

} // namespace quenmira
