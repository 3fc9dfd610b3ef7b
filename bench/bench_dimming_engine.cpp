// Times one fade frame of the dimming engine on every display of $DISPLAY (re-list, compose,
// write), and measures the processor time of its 10-per-second maintenance while the effect is on.
// Run by hand against a private X server, e.g.
//   Xvfb :99 -screen 0 800x600x24 -screen 1 1024x768x24 -noreset &
//   DISPLAY=:99 build/bench_dimming_engine [frames] [maintenance seconds]
#include "display/DisplayTransferTable.h"
#include "display/QuenmiraDisplay.h"
#include "display/UniformDisplayDimmingController.h"
#include "foundation/Scheduler.h"
#include "platform/linux/X11DisplayBackend.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <utility>
#include <cstdio>
#include <vector>

using namespace quenmira;

namespace {

// User and system processor time of this process, in seconds.
std::pair<double, double> processorSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return {double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) / 1e6,
            double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) / 1e6};
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 2000;
    const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
    X11DisplayBackend backend;
    if (!backend.isConnected()) {
        std::fprintf(stderr, "No X display with RandR 1.3 (set DISPLAY)\n");
        return 1;
    }
    UniformDisplayDimmingController engine(
        UniformDisplayDimmingConfiguration{}, [&] { return connectedDisplays(backend); },
        [&](uint32_t id) { return DisplayTransferTable::read(backend, id); },
        [&](const DisplayTransferTable &t, uint32_t id) { return t.apply(backend, id); }, defaultScheduler(),
        systemClock(), nullptr);
    const size_t displays = engine.connectedDisplays().size();

    // One fade frame is one level change: the engine re-lists and rewrites every display.
    engine.activateComfort(0.4, 0.2);
    std::vector<double> us;
    QElapsedTimer t;
    for (int i = 0; i < frames; ++i) {
        const double p = double(i % 60) / 60.0;
        t.start();
        engine.activateComfort(0.2 + 0.4 * p, 0.4 + 0.4 * p);
        us.push_back(double(t.nsecsElapsed()) / 1000.0);
    }
    std::sort(us.begin(), us.end());
    std::printf("%zu displays; fade frame over %d frames: median %.1f us, p99 %.1f us\n", displays, frames,
                us[us.size() / 2], us[std::min(us.size() - 1, us.size() * 99 / 100)]);

    // What the event loop alone costs when it wakes as often, for comparison: on machines where
    // system calls are dear, most of the maintenance cost is this.
    {
        const auto [userBefore, systemBefore] = processorSeconds();
        QTimer idle;
        idle.setTimerType(Qt::PreciseTimer);
        idle.start(100 / int(std::max<size_t>(1, displays)));
        QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
        app.exec();
        const auto [userAfter, systemAfter] = processorSeconds();
        const double cpu = (userAfter - userBefore) + (systemAfter - systemBefore);
        std::printf("empty timer at the same wake-up rate for %d s: %.3f %% of one core\n", seconds,
                    100.0 * cpu / seconds);
    }

    // The maintenance ticks alone, with nothing else happening.
    engine.activateComfort(0.4, 0.2);
    const auto [userBefore, systemBefore] = processorSeconds();
    QElapsedTimer wall;
    wall.start();
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
    const auto [userAfter, systemAfter] = processorSeconds();
    const double user = userAfter - userBefore, system = systemAfter - systemBefore, cpu = user + system;
    const double elapsed = double(wall.elapsed()) / 1000.0;
    const double ticks = elapsed * 10 * double(displays);
    std::printf("maintenance for %.1f s: %.3f s of processor time (%.3f user, %.3f system) = %.3f %% of one core, "
                "%.1f us per display tick\n",
                elapsed, cpu, user, system, 100.0 * cpu / elapsed, 1e6 * cpu / ticks);
    engine.deactivateComfort();
    return 0;
}
