#include "foundation/Scheduler.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QTimerEvent>

namespace quenmira {

RepeatingCall Scheduler::every(Period period, std::function<void()> fn)
{
    return every(period, monotonicNow(), std::move(fn));
}

Scheduler::Repetition::Repetition(Period period, Duration origin, std::function<void()> fn)
    : m_period(period), m_origin(origin), m_fn(std::move(fn))
{
}

Duration Scheduler::Repetition::nextDeadline(Duration now)
{
    ++m_index;
    if (m_origin + m_period.deadline(m_index + 1) < now) {
        m_origin = now;
        m_index = 0;
    }
    return m_origin + m_period.deadline(m_index + 1);
}

void Scheduler::Repetition::call()
{
    m_calling = true;
    m_fn();
    m_calling = false;
    if (m_dropped)
        delete this;
}

void RepeatingCall::cancel()
{
    if (!m_repetition)
        return;
    m_repetition->stop();
    if (m_repetition->m_calling) {
        // It is making the call that dropped it: it goes when that call returns.
        m_repetition->m_dropped = true;
        (void)m_repetition.release();
    } else {
        m_repetition.reset();
    }
}

namespace {

// A repetition on a timer of its own, started for each deadline; where the calls are a whole
// number of milliseconds apart, a repeating precise timer from the first call on, which keeps the
// deadlines by itself (Qt's rule for a late call is the same).
class QtRepetition final : public QObject, public Scheduler::Repetition
{
public:
    QtRepetition(Period period, Duration origin, std::function<void()> fn, const Scheduler &scheduler)
        : Repetition(period, origin, std::move(fn)), m_scheduler(scheduler)
    {
        const Duration first = std::max(Duration(0), firstDeadline() - scheduler.monotonicNow());
        m_repeating = period.isWholeMilliseconds() && first == period.deadline(1);
        m_timer = startTimer(first, Qt::PreciseTimer);
    }

protected:
    void stop() override
    {
        if (m_timer)
            killTimer(m_timer);
        m_timer = 0;
    }

    void timerEvent(QTimerEvent *) override
    {
        if (!m_repeating) {
            killTimer(m_timer);
            const Duration now = m_scheduler.monotonicNow();
            const Duration next = nextDeadline(now);
            m_repeating = period().isWholeMilliseconds();
            m_timer = startTimer(m_repeating ? period().deadline(1) : std::max(Duration(0), next - now), Qt::PreciseTimer);
        }
        call();
    }

private:
    const Scheduler &m_scheduler;
    bool m_repeating = false;
    int m_timer = 0;
};

} // namespace

ScheduledCall QtScheduler::after(Duration delay, std::function<void()> fn)
{
    auto alive = std::make_shared<bool>(true);
    QTimer::singleShot(std::max(Duration(0), delay), Qt::PreciseTimer, [alive, fn = std::move(fn)] {
        if (*alive) {
            *alive = false;
            fn();
        }
    });
    return ScheduledCall(alive);
}

RepeatingCall QtScheduler::every(Period period, Duration origin, std::function<void()> fn)
{
    return RepeatingCall(std::make_unique<QtRepetition>(period, origin, std::move(fn), *this));
}

Duration QtScheduler::monotonicNow() const
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return Duration(timer.elapsed());
}

Scheduler &defaultScheduler()
{
    static QtScheduler scheduler;
    return scheduler;
}

} // namespace quenmira
