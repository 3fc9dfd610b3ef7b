// Times one fade frame of the dimming engine on every display of $DISPLAY (re-list, compose,
// write), then measures, side by side in one run and for the same number of seconds each:
//  - an empty 10-per-second Qt timer, with the engine switched off (the floor at this rate);
//  - the engine's maintenance with the effect on (10 ticks a second for all displays);
//  - gammastep in continuous mode on the same X server at a fixed night, when it is installed.
// Run by hand against a private X server with as many screens as displays wanted, e.g.
//   scripts/bench-dimming-engine.sh 2 4 8
// or: Xvfb :99 -screen 0 800x600x24 -screen 1 1024x768x24 -noreset &
//     DISPLAY=:99 build/bench_dimming_engine [frames] [seconds]
#include "display/DisplayTransferTable.h"
#include "display/QuenmiraDisplay.h"
#include "display/UniformDisplayDimmingController.h"
#include "foundation/Scheduler.h"
#include "platform/linux/X11DisplayBackend.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

using namespace quenmira;

namespace {

// User + system processor seconds of this process.
double processorSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) / 1e6 + double(usage.ru_stime.tv_sec)
        + double(usage.ru_stime.tv_usec) / 1e6;
}

// User + system processor seconds of another process, from /proc.
double processorSecondsOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    // Fields 14 and 15 of the line (utime, stime) are 11 and 12 after the command name.
    return double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

void runFor(QCoreApplication &app, int seconds)
{
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 2000;
    const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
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

    // The floor: the event loop waking 10 times a second with nothing to do, the engine off.
    engine.deactivateComfort();
    double emptyTimer = 0;
    {
        QTimer idle;
        idle.setTimerType(Qt::PreciseTimer);
        idle.start(100);
        const double before = processorSeconds();
        QElapsedTimer wall;
        wall.start();
        runFor(app, seconds);
        emptyTimer = (processorSeconds() - before) / (double(wall.elapsed()) / 1000.0);
    }

    // The maintenance with the effect on.
    engine.activateComfort(0.4, 0.2);
    runFor(app, 1); // settle
    const uint64_t roundTripsBefore = backend.roundTrips();
    const double before = processorSeconds();
    QElapsedTimer wall;
    wall.start();
    runFor(app, seconds);
    const double elapsed = double(wall.elapsed()) / 1000.0;
    const double maintenance = (processorSeconds() - before) / elapsed;
    const double ticks = elapsed * 10;
    const double roundTripsPerTick = double(backend.roundTrips() - roundTripsBefore) / ticks;
    engine.deactivateComfort();

    // gammastep on the same server, continuous mode, the same temperature day and night.
    double gammastep = -1;
    const QString gammastepPath = QStandardPaths::findExecutable(QStringLiteral("gammastep"));
    if (!gammastepPath.isEmpty()) {
        QProcess other;
        other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        other.setStandardOutputFile(QProcess::nullDevice());
        other.start(gammastepPath, {QStringLiteral("-m"), QStringLiteral("randr"), QStringLiteral("-l"),
                                    QStringLiteral("0:0"), QStringLiteral("-t"), QStringLiteral("4000:4000"),
                                    QStringLiteral("-r")});
        if (other.waitForStarted()) {
            runFor(app, 2); // past its start
            const double otherBefore = processorSecondsOf(other.processId());
            QElapsedTimer otherWall;
            otherWall.start();
            runFor(app, seconds);
            gammastep = (processorSecondsOf(other.processId()) - otherBefore) / (double(otherWall.elapsed()) / 1000.0);
            other.terminate();
            other.waitForFinished(5000);
        }
    }

    std::printf("empty 10 Hz timer, engine off: %.4f %% of one core\n", 100 * emptyTimer);
    std::printf("maintenance of %zu displays: %.4f %% of one core = %.2f x the empty timer; "
                "%.1f us per wake-up, %.1f us per display tick; %.2f X round trips per tick\n",
                displays, 100 * maintenance, emptyTimer > 0 ? maintenance / emptyTimer : 0.0,
                1e6 * maintenance / 10, 1e6 * maintenance / 10 / double(std::max<size_t>(1, displays)), roundTripsPerTick);
    if (gammastep >= 0)
        std::printf("gammastep (continuous, fixed night): %.4f %% of one core; Quenmira / gammastep = %.1f\n",
                    100 * gammastep, gammastep > 0 ? maintenance / gammastep : 0.0);
    else
        std::printf("gammastep: not installed\n");
    return 0;
}
