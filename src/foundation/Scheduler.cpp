#include "foundation/Scheduler.h"

#include <QElapsedTimer>
#include <QTimer>

namespace quenmira {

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
