// Times one fade frame of the dimming engine on every display of $DISPLAY (re-list, compose,
// write), then measures side by side, in two-second slices taken in turn (cycling through every
// order of the three) so that a change of the machine's load falls on all alike:
//  - an empty 10-per-second Qt timer with the engine switched off (the floor at this rate);
//  - the bare exchange: the same timer sending one request per display that the X server
//    answers, taken in a tick later (the least any check of the displays at this rate costs);
//  - the engine's maintenance with the effect on (10 ticks a second for all displays);
// and last gammastep in continuous mode at a fixed night on the same X server, one instance per
// X screen, when it is installed. Each slice counts the processor time and wake-ups (context
// switches) of this process (the client) and, given its process ID, of the X server, whose work
// for the client is part of what the upkeep costs.
// Run by hand against a private X server with as many screens as displays wanted, e.g.
//   scripts/bench-dimming-engine.sh 2 4 8
// or: Xvfb :99 -screen 0 800x600x24 -screen 1 1024x768x24 -noreset & xvfb=$!
//     DISPLAY=:99 build/bench_dimming_engine [frames] [seconds] [$xvfb]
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
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

using namespace quenmira;

namespace {

// What a process has used so far, summed over its threads: processor seconds (user + system)
// and wake-ups (voluntary and involuntary context switches). The processor time comes from the
// scheduler's nanosecond counts (/proc/<pid>/task/*/schedstat): the clock-tick counts of
// /proc/<pid>/stat are too coarse for a process that works a few milliseconds a second; they
// serve only where schedstat is missing.
struct Usage {
    double processor = 0;
    uint64_t wakeUps = 0;
    Usage &operator+=(const Usage &o)
    {
        processor += o.processor;
        wakeUps += o.wakeUps;
        return *this;
    }
    Usage operator-(const Usage &o) const { return {processor - o.processor, wakeUps - o.wakeUps}; }
};

Usage usageOf(const QString &pid)
{
    Usage usage;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    const double tick = double(sysconf(_SC_CLK_TCK));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile schedstat(tasks.filePath(task + QStringLiteral("/schedstat")));
        if (schedstat.open(QIODevice::ReadOnly)) {
            usage.processor += schedstat.readAll().split(' ').value(0).toDouble() / 1e9;
        } else if (QFile stat(tasks.filePath(task + QStringLiteral("/stat"))); stat.open(QIODevice::ReadOnly)) {
            // Fields 14 and 15 (utime, stime), counted after the parenthesised command name.
            const QByteArray line = stat.readAll();
            const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
            usage.processor += (fields.value(11).toDouble() + fields.value(12).toDouble()) / tick;
        }
        QFile status(tasks.filePath(task + QStringLiteral("/status")));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
                usage.wakeUps += line.mid(line.indexOf(':') + 1).trimmed().toULongLong();
    }
    return usage;
}

double processorSecondsOf(qint64 pid)
{
    return usageOf(QString::number(pid)).processor;
}

void runFor(QCoreApplication &app, int milliseconds)
{
    QTimer::singleShot(milliseconds, &app, &QCoreApplication::quit);
    app.exec();
}

struct Slices {
    double seconds = 0; // wall time measured
    Usage client;       // this process meanwhile
    Usage server;       // the X server meanwhile
    double share(const Usage &u) const { return seconds > 0 ? u.processor / seconds : 0; }
    double perSecond(const Usage &u) const { return seconds > 0 ? double(u.wakeUps) / seconds : 0; }
    double clientShare() const { return share(client); }
    double serverShare() const { return share(server); }
    double totalShare() const { return clientShare() + serverShare(); }
};

// Measures one slice: settles for a moment first (the switch on or off is not measured).
void measure(QCoreApplication &app, int milliseconds, const QString &serverPid, Slices &into)
{
    runFor(app, 300);
    const Usage clientBefore = usageOf(QStringLiteral("self"));
    const Usage serverBefore = serverPid.isEmpty() ? Usage{} : usageOf(serverPid);
    QElapsedTimer wall;
    wall.start();
    runFor(app, milliseconds);
    into.seconds += double(wall.nsecsElapsed()) / 1e9;
    into.client += usageOf(QStringLiteral("self")) - clientBefore;
    if (!serverPid.isEmpty())
        into.server += usageOf(serverPid) - serverBefore;
}

double ratio(double a, double b)
{
    return b > 0 ? a / b : 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 2000;
    const int seconds = argc > 2 ? std::max(2, std::atoi(argv[2])) : 20;
    // The X server's process ID; without it only the client is measured.
    const QString serverPid = argc > 3 ? QString::number(std::atoll(argv[3])) : QString();
    if (!serverPid.isEmpty() && !QFile::exists(QStringLiteral("/proc/%1/status").arg(serverPid))) {
        std::fprintf(stderr, "No process %s to measure as the X server\n", qPrintable(serverPid));
        return 1;
    }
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

    // Slices in turn: the floor (engine off, an empty 10 Hz timer), the bare exchange and the
    // maintenance. The bare exchange asks for the input focus once per display on a connection of
    // its own, pipelined like the engine's reads: each tick takes in the last tick's answers and
    // sends the next requests.
    xcb_connection_t *bare = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(bare)) {
        std::fprintf(stderr, "No second X connection for the bare exchange\n");
        xcb_disconnect(bare);
        return 1;
    }
    Slices empty, exchange, maintenance;
    uint64_t emptyWakeUps = 0, maintenanceTicks = 0, roundTrips = 0;
    const int sliceMs = 2000;
    const int slices = std::max(1, seconds * 1000 / sliceMs);
    enum Kind { emptyTimer, bareExchange, upkeep };
    Kind order[3] = {emptyTimer, bareExchange, upkeep};
    for (int i = 0; i < slices; ++i) {
        for (const Kind kind : order) {
            if (kind == upkeep) {
                engine.activateComfort(0.4, 0.2);
                runFor(app, 300);
                const uint64_t ticksBefore = ticks, tripsBefore = backend.roundTrips();
                measure(app, sliceMs, serverPid, maintenance);
                maintenanceTicks += ticks - ticksBefore;
                roundTrips += backend.roundTrips() - tripsBefore;
                engine.deactivateComfort();
                continue;
            }
            QTimer idle;
            idle.setTimerType(Qt::PreciseTimer);
            uint64_t fired = 0;
            std::vector<unsigned int> sent;
            QObject::connect(&idle, &QTimer::timeout, [&, kind] {
                ++fired;
                if (kind == emptyTimer)
                    return;
                for (const unsigned int sequence : sent)
                    std::free(xcb_get_input_focus_reply(bare, xcb_get_input_focus_cookie_t{sequence}, nullptr));
                sent.clear();
                for (size_t d = 0; d < displays; ++d)
                    sent.push_back(xcb_get_input_focus(bare).sequence);
                xcb_flush(bare);
            });
            idle.start(100);
            runFor(app, 300);
            const uint64_t firedBefore = fired;
            measure(app, sliceMs, serverPid, kind == emptyTimer ? empty : exchange);
            if (kind == emptyTimer)
                emptyWakeUps += fired - firedBefore;
            for (const unsigned int sequence : sent)
                xcb_discard_reply(bare, sequence);
        }
        std::next_permutation(std::begin(order), std::end(order)); // after the last order, the first again
    }
    xcb_disconnect(bare);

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

    const double perWakeUp = emptyWakeUps ? empty.client.processor / double(emptyWakeUps) : 0;
    const double perTick = maintenanceTicks ? maintenance.client.processor / double(maintenanceTicks) : 0;
    const double tripsPerTick = maintenanceTicks ? double(roundTrips) / double(maintenanceTicks) : 0;
    const bool server = !serverPid.isEmpty();
    std::printf("empty 10 Hz timer, engine off (%% of one core): client %.4f, X server %.4f, total %.4f; "
                "wake-ups a second: client %.1f, X server %.1f; %.1f us per client wake-up (%llu wake-ups)\n",
                100 * empty.clientShare(), 100 * empty.serverShare(), 100 * empty.totalShare(),
                empty.perSecond(empty.client), empty.perSecond(empty.server), 1e6 * perWakeUp,
                static_cast<unsigned long long>(emptyWakeUps));
    // Each part of the upkeep is set against the whole of the empty timer (client and server), so
    // that the client's and the server's multiples add up to the total's.
    const double floor = empty.totalShare();
    std::printf("maintenance of %zu displays (%% of one core): client %.4f = %.2f x, X server %.4f = %.2f x, "
                "total %.4f = %.2f x the empty timer's total; wake-ups a second: client %.1f, X server %.1f\n",
                displays, 100 * maintenance.clientShare(), ratio(maintenance.clientShare(), floor),
                100 * maintenance.serverShare(), ratio(maintenance.serverShare(), floor),
                100 * maintenance.totalShare(), ratio(maintenance.totalShare(), floor),
                maintenance.perSecond(maintenance.client), maintenance.perSecond(maintenance.server));
    std::printf("bare exchange, %zu request(s) a tick (%% of one core): client %.4f, X server %.4f, total %.4f = %.2f x "
                "the empty timer's total; the maintenance costs %.2f x the bare exchange\n",
                displays, 100 * exchange.clientShare(), 100 * exchange.serverShare(), 100 * exchange.totalShare(),
                ratio(exchange.totalShare(), floor), ratio(maintenance.totalShare(), exchange.totalShare()));
    std::printf("  client: %.1f us per tick, %.1f us above an empty wake-up = %.1f us per display; %.2f X round "
                "trips per tick (%llu ticks)\n",
                1e6 * perTick, 1e6 * (perTick - perWakeUp),
                1e6 * (perTick - perWakeUp) / double(std::max<size_t>(1, displays)), tripsPerTick,
                static_cast<unsigned long long>(maintenanceTicks));
    if (!server)
        std::printf("X server: not measured (pass its process ID as the third argument)\n");
    if (gammastep >= 0)
        std::printf("gammastep (continuous, fixed night, one per screen): %.4f %% of one core; Quenmira's client / "
                    "gammastep = %.1f\n",
                    100 * gammastep, ratio(maintenance.clientShare(), gammastep));
    else
        std::printf("gammastep: not installed or not running\n");
    std::printf("RESULT displays=%zu server=%d emptyClient=%.6f emptyServer=%.6f maintenanceClient=%.6f "
                "maintenanceServer=%.6f emptyClientWakeUps=%.2f emptyServerWakeUps=%.2f maintenanceClientWakeUps=%.2f "
                "maintenanceServerWakeUps=%.2f gammastep=%.6f trips=%.3f exchangeClient=%.6f exchangeServer=%.6f\n",
                displays, server ? 1 : 0, 100 * empty.clientShare(), 100 * empty.serverShare(),
                100 * maintenance.clientShare(), 100 * maintenance.serverShare(), empty.perSecond(empty.client),
                empty.perSecond(empty.server), maintenance.perSecond(maintenance.client),
                maintenance.perSecond(maintenance.server), gammastep >= 0 ? 100 * gammastep : -1.0, tripsPerTick,
                100 * exchange.clientShare(), 100 * exchange.serverShare());
    return 0;
}
