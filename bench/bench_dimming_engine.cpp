// Times one fade frame of the dimming engine on every display of $DISPLAY (re-list, compose,
// write), then measures side by side, in alternating two-second slices so that a change of the
// machine's load falls on both alike:
//  - an empty 10-per-second Qt timer with the engine switched off (the floor at this rate);
//  - the engine's maintenance with the effect on (10 ticks a second for all displays);
// and last gammastep in continuous mode at a fixed night on the same X server, one instance per
// X screen, when it is installed.
// Run by hand against a private X server with as many screens as displays wanted, e.g.
//   scripts/bench-dimming-engine.sh 2 4 8
// or: Xvfb :99 -screen 0 800x600x24 -screen 1 1024x768x24 -noreset &
//     DISPLAY=:99 build/bench_dimming_engine [frames] [seconds]
// The last line of the output is machine-readable (RESULT ...), for the script's summary.
#include "display/DisplayTransferTable.h"
#include "display/QuenmiraDisplay.h"
#include "display/UniformDisplayDimmingController.h"
#include "foundation/Scheduler.h"
#include "platform/linux/X11DisplayBackend.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <X11/Xlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

using namespace quenmira;

namespace {

// Processor seconds of this process (all threads, user + system).
double processorSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) / 1e6 + double(usage.ru_stime.tv_sec)
        + double(usage.ru_stime.tv_usec) / 1e6;
}

// Processor seconds of another process, from the scheduler's nanosecond counts of its threads
// (the clock-tick counts of /proc/<pid>/stat are too coarse for a process that wakes rarely).
double processorSecondsOf(qint64 pid)
{
    double total = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(task + QStringLiteral("/schedstat")));
        if (stat.open(QIODevice::ReadOnly))
            total += stat.readAll().split(' ').value(0).toDouble() / 1e9;
    }
    return total;
}

void runFor(QCoreApplication &app, int milliseconds)
{
    QTimer::singleShot(milliseconds, &app, &QCoreApplication::quit);
    app.exec();
}

struct Slices {
    double seconds = 0;   // wall time measured
    double processor = 0; // processor time of this process meanwhile
    double share() const { return seconds > 0 ? processor / seconds : 0; }
};

// Measures one slice: settles for a moment first (the switch on or off is not measured).
void measure(QCoreApplication &app, int milliseconds, Slices &into)
{
    runFor(app, 300);
    const double before = processorSeconds();
    QElapsedTimer wall;
    wall.start();
    runFor(app, milliseconds);
    into.processor += processorSeconds() - before;
    into.seconds += double(wall.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 2000;
    const int seconds = argc > 2 ? std::max(2, std::atoi(argv[2])) : 20;
    X11DisplayBackend backend;
    if (!backend.isConnected()) {
        std::fprintf(stderr, "No X display with RandR 1.3 (set DISPLAY)\n");
        return 1;
    }
    // Xvfb starts with junk in its ramps: every display starts from the identity.
    for (const QuenmiraDisplay &d : connectedDisplays(backend)) {
        uint32_t size = 0;
        if (backend.gammaTableCapacity(d.id, &size) == 0 && size >= 2)
            (void)DisplayTransferTable::identity(int(size)).apply(backend, d.id);
    }

    UniformDisplayDimmingController engine(
        UniformDisplayDimmingConfiguration{}, [&] { return connectedDisplays(backend); },
        [&](uint32_t id) { return DisplayTransferTable::read(backend, id); },
        [&](const DisplayTransferTable &t, uint32_t id) { return t.apply(backend, id); }, defaultScheduler(),
        systemClock(), nullptr);
    uint64_t ticks = 0; // cooperative mode: one batch of reads per tick
    engine.setTableBatches(
        [&](const std::vector<uint32_t> &ids, std::vector<DisplayTransferTableReadResult> &results) {
            ++ticks;
            backend.readTables(ids, results);
        },
        [&](const std::vector<DisplayTransferTableWrite> &writes, std::vector<DisplayTransferTableWriteResult> &results) {
            backend.writeTables(writes, results);
        });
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
    engine.deactivateComfort();

    // Alternating slices: the floor (engine off, an empty 10 Hz timer) and the maintenance.
    Slices empty, maintenance;
    uint64_t emptyWakeUps = 0, maintenanceTicks = 0, roundTrips = 0;
    const int sliceMs = 2000;
    const int slices = std::max(1, seconds * 1000 / sliceMs);
    for (int i = 0; i < slices; ++i) {
        // ABBA order: a steady drift of the load falls on both alike.
        const bool engineFirst = (i % 2) == 1;
        for (int half = 0; half < 2; ++half) {
            if ((half == 0) == engineFirst) {
                engine.activateComfort(0.4, 0.2);
                runFor(app, 300);
                const uint64_t ticksBefore = ticks, tripsBefore = backend.roundTrips();
                measure(app, sliceMs, maintenance);
                maintenanceTicks += ticks - ticksBefore;
                roundTrips += backend.roundTrips() - tripsBefore;
                engine.deactivateComfort();
            } else {
                QTimer idle;
                idle.setTimerType(Qt::PreciseTimer);
                uint64_t fired = 0;
                QObject::connect(&idle, &QTimer::timeout, [&fired] { ++fired; });
                idle.start(100);
                runFor(app, 300);
                const uint64_t firedBefore = fired;
                measure(app, sliceMs, empty);
                emptyWakeUps += fired - firedBefore;
            }
        }
    }

    // gammastep on the same server: continuous mode, the same temperature day and night, one
    // instance per X screen (its RandR method serves one screen).
    double gammastep = -1;
    const QString gammastepPath = QStandardPaths::findExecutable(QStringLiteral("gammastep"));
    if (!gammastepPath.isEmpty()) {
        std::vector<std::unique_ptr<QProcess>> others;
        int screens = 1;
        if (Display *x = XOpenDisplay(nullptr)) {
            screens = ScreenCount(x);
            XCloseDisplay(x);
        }
        for (int s = 0; s < screens; ++s) {
            auto other = std::make_unique<QProcess>();
            other->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            other->setStandardOutputFile(QProcess::nullDevice());
            other->start(gammastepPath, {QStringLiteral("-m"), QStringLiteral("randr:screen=%1").arg(s),
                                         QStringLiteral("-l"), QStringLiteral("0:0"), QStringLiteral("-t"),
                                         QStringLiteral("4000:4000"), QStringLiteral("-r")});
            if (other->waitForStarted())
                others.push_back(std::move(other));
        }
        if (!others.empty()) {
            runFor(app, 2000); // past their start
            double before = 0;
            for (const auto &other : others)
                before += processorSecondsOf(other->processId());
            QElapsedTimer wall;
            wall.start();
            runFor(app, seconds * 1000);
            double after = 0;
            bool running = true;
            for (const auto &other : others) {
                after += processorSecondsOf(other->processId());
                running = running && other->state() == QProcess::Running;
            }
            gammastep = running ? (after - before) / (double(wall.nsecsElapsed()) / 1e9) : -1;
            for (const auto &other : others) {
                other->terminate();
                other->waitForFinished(5000);
            }
        }
    }

    const double floor = empty.share();
    const double upkeep = maintenance.share();
    const double perWakeUp = emptyWakeUps ? empty.processor / double(emptyWakeUps) : 0;
    const double perTick = maintenanceTicks ? maintenance.processor / double(maintenanceTicks) : 0;
    const double tripsPerTick = maintenanceTicks ? double(roundTrips) / double(maintenanceTicks) : 0;
    std::printf("empty 10 Hz timer, engine off: %.4f %% of one core; %.1f us per wake-up (%llu wake-ups)\n",
                100 * floor, 1e6 * perWakeUp, static_cast<unsigned long long>(emptyWakeUps));
    std::printf("maintenance of %zu displays: %.4f %% of one core = %.2f x the empty timer; %.1f us per tick, "
                "%.1f us above an empty wake-up = %.1f us per display; %.2f X round trips per tick (%llu ticks)\n",
                displays, 100 * upkeep, floor > 0 ? upkeep / floor : 0.0, 1e6 * perTick, 1e6 * (perTick - perWakeUp),
                1e6 * (perTick - perWakeUp) / double(std::max<size_t>(1, displays)), tripsPerTick,
                static_cast<unsigned long long>(maintenanceTicks));
    if (gammastep >= 0)
        std::printf("gammastep (continuous, fixed night, one per screen): %.4f %% of one core; Quenmira / gammastep = "
                    "%.1f\n",
                    100 * gammastep, gammastep > 0 ? upkeep / gammastep : 0.0);
    else
        std::printf("gammastep: not installed or not running\n");
    std::printf("RESULT displays=%zu empty=%.6f maintenance=%.6f gammastep=%.6f trips=%.3f\n", displays, 100 * floor,
                100 * upkeep, gammastep >= 0 ? 100 * gammastep : -1.0, tripsPerTick);
    return 0;
}
