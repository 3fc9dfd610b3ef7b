#include "support/VirtualTime.h"

namespace quenmira {

VirtualScheduler::VirtualScheduler(QDateTime wallStart) : m_wallStart(std::move(wallStart)) {}

ScheduledCall VirtualScheduler::after(Duration delay, std::function<void()> fn)
{
    auto alive = std::make_shared<bool>(true);
    const Duration due = m_now + std::max(Duration(0), delay);
    m_queue.emplace(std::make_pair(due, m_sequence++), Entry{alive, std::move(fn)});
    return ScheduledCall(alive);
}

Clock VirtualScheduler::clock() const
{
    return [this] { return wallNow(); };
}

QDateTime VirtualScheduler::wallNow() const
{
    return m_wallStart.addMSecs(m_now.count() + m_wallOffsetMs);
}

void VirtualScheduler::setWallNow(const QDateTime &now)
{
    m_wallOffsetMs = m_wallStart.msecsTo(now) - m_now.count();
}

namespace {

// A repetition on the virtual clock: one pending call at a time, for the next deadline.
class VirtualRepetition final : public Scheduler::Repetition
{
public:
    VirtualRepetition(Period period, Duration origin, std::function<void()> fn, VirtualScheduler &scheduler)
        : Repetition(period, origin, std::move(fn)), m_scheduler(scheduler)
    {
        arm(firstDeadline());
    }

protected:
    void stop() override { m_pending.cancel(); }

private:
    void arm(Duration deadline)
    {
        m_pending = m_scheduler.after(std::max(Duration(0), deadline - m_scheduler.monotonicNow()), [this] {
            arm(nextDeadline(m_scheduler.monotonicNow()));
            call();
        });
    }

    VirtualScheduler &m_scheduler;
    ScheduledCall m_pending;
};

} // namespace

RepeatingCall VirtualScheduler::every(Period period, Duration origin, std::function<void()> fn)
{
    return RepeatingCall(std::make_unique<VirtualRepetition>(period, origin, std::move(fn), *this));
}

int VirtualScheduler::advance(Duration d)
{
    const Duration target = m_now + std::max(Duration(0), d);
    int ran = 0;
    for (;;) {
        prune();
        if (m_queue.empty() || m_queue.begin()->first.first > target)
            break;
        auto node = m_queue.extract(m_queue.begin());
        // A call that fell due while an earlier one spent time runs late, at the time it is now.
        m_now = std::max(m_now, node.key().first);
        Entry entry = std::move(node.mapped());
        if (*entry.alive) {
            *entry.alive = false;
            entry.fn();
            ++ran;
        }
    }
    m_now = std::max(m_now, target);
    return ran;
}

int VirtualScheduler::pendingCount() const
{
    int n = 0;
    for (const auto &[key, entry] : m_queue)
        n += *entry.alive ? 1 : 0;
    return n;
}

Duration VirtualScheduler::nextDueIn() const
{
    for (const auto &[key, entry] : m_queue)
        if (*entry.alive)
            return std::max(Duration(0), key.first - m_now);
    return Duration(-1);
}

void VirtualScheduler::prune()
{
    while (!m_queue.empty() && !*m_queue.begin()->second.alive)
        m_queue.erase(m_queue.begin());
}

} // namespace quenmira
