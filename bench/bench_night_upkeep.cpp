// What the running application costs at night, or idle by day, set against a bare program: each
// variant (a quenmira build, or the bare program) runs in turn on one private two-screen X server,
// in slices of a few seconds, and each slice counts the processor time and the wake-ups (context
// switches) of the variant's process (all its threads: the client) and of the X server. The order
// of the variants turns with every round, so that a change of the machine's load falls on all of
// them alike; every figure is also set against the bare program's slice of the same round.
//
// At night each build's fade-in is watched as well: the first display's ramp is read every
// millisecond from the program's start, and the steps of the fade are counted and timed (steps a
// second: the steps after the first over the time from the first to the last).
//
// With --callgrind DIR every variant runs under valgrind's callgrind instead, and each slice counts
// the instructions the client runs (the X server's processor time is still counted): per second,
// and, at night, per tick (a tick reads every display's ramp once, so the ticks are the reads sent
// in the slice over the number of displays). The slices' dumps stay in DIR, for callgrind_annotate.
// Valgrind slows the client some fifty times, which leaves the ten ticks a second in time but not
// the fade: the fade is not watched then.
//
// The application runs as it does on a desktop: its effect switched on, a clock zone in which it is
// 02:00 now (deep in the default night), or 12:00 with --noon (broad day: nothing to dim), no update
// checks, and a tray: by default a stand-in StatusNotifierWatcher on a private session bus (so the
// tray menu is exported and no window opens); --tray xembed makes this program the screen's XEmbed
// tray instead, and --tray none leaves the desktop without one (the Advanced Settings window opens).
//
//   bench_night_upkeep [--rounds N] [--seconds S] [--noon] [--tray watcher|xembed|none]
//                      [--callgrind DIR] name=path[?KEY=VALUE,...] [name=path ...]
// e.g.   build/bench_night_upkeep --rounds 8 bare=build/bench_bare_qt_ramp_reads
//          before=/tmp/quenmira-main after=build/quenmira
//        build/bench_night_upkeep --noon --tray none bare=build/bench_bare_qt_ramp_reads?BARE_READS=0
//          after=build/quenmira
//        build/bench_night_upkeep --callgrind /tmp/dumps --rounds 2 --seconds 20 bare=build/bench_bare_qt_ramp_reads
//          before=/tmp/quenmira-main after=build/quenmira
// The first variant is the reference. The last lines (RESULT ...) are machine-readable.
#include "display/DisplayTransferTable.h"
#include "display/QuenmiraDisplay.h"
#include "foundation/UserDefaults.h"
#include "platform/linux/X11DisplayBackend.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>

#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <vector>

using namespace quenmira;

namespace {

// Processor seconds a process has used so far, summed over its threads, from the scheduler's
// nanosecond counts.
double processorSecondsOf(qint64 pid)
{
    double seconds = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile schedstat(tasks.filePath(task + QStringLiteral("/schedstat")));
        if (schedstat.open(QIODevice::ReadOnly))
            seconds += schedstat.readAll().split(' ').value(0).toDouble() / 1e9;
    }
    return seconds;
}

// Times a process has been switched out so far, summed over its threads: every wait for an event,
// a timer or an answer ends in one (voluntary), and so does every time the processor was taken from
// it (involuntary); an idle program's count grows only when something wakes it.
qint64 wakeUpsOf(qint64 pid)
{
    qint64 count = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks.filePath(task + QStringLiteral("/status")));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
                count += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    }
    return count;
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(file.readAll().split(' ').value(0));
}

void runQuietly(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    process.waitForFinished(60000);
}

void runFor(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// A desktop's StatusNotifierWatcher with a host registered: Qt then shows the tray icon as a
// StatusNotifierItem and exports its menu, as on a desktop with a panel.
class TrayWatcher : public QDBusVirtualObject
{
public:
    QString introspect(const QString &) const override
    {
        return QStringLiteral("<interface name=\"org.kde.StatusNotifierWatcher\">"
                              "<method name=\"RegisterStatusNotifierItem\"><arg name=\"service\" type=\"s\" direction=\"in\"/></method>"
                              "<property name=\"IsStatusNotifierHostRegistered\" type=\"b\" access=\"read\"/>"
                              "<property name=\"ProtocolVersion\" type=\"i\" access=\"read\"/>"
                              "</interface>");
    }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.type() != QDBusMessage::MethodCallMessage
            || message.interface() == QLatin1String("org.freedesktop.DBus.Introspectable"))
            return false;
        const QVariantMap all{{QStringLiteral("IsStatusNotifierHostRegistered"), true},
                              {QStringLiteral("ProtocolVersion"), 0}};
        if (message.member() == QLatin1String("GetAll"))
            connection.send(message.createReply(all));
        else if (message.member() == QLatin1String("Get"))
            connection.send(message.createReply(
                QVariant::fromValue(QDBusVariant(all.value(message.arguments().value(1).toString())))));
        else
            connection.send(message.createReply());
        return true;
    }
};

struct Variant {
    QString name;
    QString program;
    QStringList environment; // KEY=VALUE set for this variant only
    std::vector<double> client, server, total, againstReference, clientWakeUps, serverWakeUps;
    std::vector<double> fadeSteps, fadeStepsPerSecond;           // at night, without --callgrind
    std::vector<double> instructionsPerSecond, instructionsPerTick; // with --callgrind
};

// What a callgrind dump counted: the instructions, and the calls of one function.
struct CallgrindCounts {
    double instructions = 0;
    double calls = 0;
};

CallgrindCounts readCallgrindDump(const QString &path, const QByteArray &callee)
{
    CallgrindCounts counts;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return counts;
    // Function names are compressed: "cfn=(7) name" the first time, "cfn=(7)" after.
    std::map<QByteArray, QByteArray> names;
    QByteArray current;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.startsWith("summary:") || line.startsWith("totals:")) {
            counts.instructions = line.mid(line.indexOf(':') + 1).trimmed().split(' ').value(0).toDouble();
        } else if (line.startsWith("fn=") || line.startsWith("cfn=")) {
            const QByteArray rest = line.mid(line.indexOf('=') + 1);
            QByteArray name = rest;
            if (rest.startsWith('(')) {
                const qsizetype close = rest.indexOf(')');
                const QByteArray id = rest.left(close + 1);
                name = rest.mid(close + 1).trimmed();
                if (name.isEmpty())
                    name = names[id];
                else
                    names[id] = name;
            }
            current = line.startsWith("cfn=") ? name : QByteArray();
        } else if (line.startsWith("calls=") && current == callee) {
            counts.calls += line.mid(6).split(' ').value(0).toDouble();
        }
    }
    return counts;
}

// Times, in seconds from the start, at which the display's ramp changed: read every millisecond
// until it has kept still for a second after a change, or for limit seconds. The event loop runs
// in between, so that the tray's watcher answers the program meanwhile.
std::vector<double> rampChanges(X11DisplayBackend &displays, uint32_t id, double limit)
{
    std::vector<double> changes;
    std::optional<DisplayTransferTable> last;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const double now = double(clock.nsecsElapsed()) / 1e9;
        if (now > limit || (!changes.empty() && now - changes.back() > 1.0))
            return changes;
        const DisplayTransferTableReadResult read = DisplayTransferTable::read(displays, id);
        if (read.ok()) {
            if (last && !(*read.table == *last))
                changes.push_back(now);
            last = read.table;
        }
        QCoreApplication::processEvents();
        ::usleep(1000);
    }
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int rounds = 6;
    int seconds = 10;
    bool noon = false;
    QString callgrindDumps; // with --callgrind
    QString tray = QStringLiteral("watcher");
    std::vector<Variant> variants;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--rounds") && i + 1 < args.size())
            rounds = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--seconds") && i + 1 < args.size())
            seconds = std::max(2, args[++i].toInt());
        else if (args[i] == QLatin1String("--noon"))
            noon = true;
        else if (args[i] == QLatin1String("--tray") && i + 1 < args.size())
            tray = args[++i];
        else if (args[i] == QLatin1String("--callgrind") && i + 1 < args.size())
            callgrindDumps = QFileInfo(args[++i]).absoluteFilePath();
        else if (const qsizetype eq = args[i].indexOf(QLatin1Char('=')); eq > 0) {
            // name=path, or name=path?KEY=VALUE,KEY=VALUE for a variant chosen by its environment.
            const QStringList parts = args[i].mid(eq + 1).split(QLatin1Char('?'));
            Variant &variant = variants.emplace_back();
            variant.name = args[i].left(eq);
            variant.program = QFileInfo(parts[0]).absoluteFilePath();
            variant.environment = parts.value(1).split(QLatin1Char(','), Qt::SkipEmptyParts);
        }
    }
    const QStringList trays{QStringLiteral("watcher"), QStringLiteral("xembed"), QStringLiteral("none")};
    const bool callgrind = !callgrindDumps.isEmpty();
    if (callgrind)
        QDir().mkpath(callgrindDumps);
    if (variants.size() < 2 || !trays.contains(tray)) {
        std::fprintf(stderr, "usage: bench_night_upkeep [--rounds N] [--seconds S] [--noon] [--tray watcher|xembed|none] [--callgrind DIR] "
                             "reference=path name=path ...\n");
        return 2;
    }

    QTemporaryDir home;
    QDir(home.path()).mkpath(QStringLiteral("config/quenmira"));
    QDir(home.path()).mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // The X server, two screens, a session bus, and the tray: its watcher on the bus, or the X
    // screen's tray selection owned by a window of this program.
    QProcess xvfb;
    {
        int fds[2];
        if (pipe(fds) != 0)
            return 1;
        xvfb.setChildProcessModifier([fds] {
            dup2(fds[1], 3);
            ::close(fds[0]);
        });
        xvfb.setStandardErrorFile(QProcess::nullDevice());
        xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("3"), QStringLiteral("-noreset"),
                                            QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-screen"),
                                            QStringLiteral("0"), QStringLiteral("800x600x24"), QStringLiteral("-screen"),
                                            QStringLiteral("1"), QStringLiteral("1024x768x24")});
        ::close(fds[1]);
        QByteArray number;
        char c = 0;
        while (::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        if (!xvfb.waitForStarted() || number.isEmpty()) {
            std::fprintf(stderr, "Xvfb did not start\n");
            return 1;
        }
        qputenv("DISPLAY", ":" + number);
    }
    QProcess bus;
    bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                              QStringLiteral("--print-address=1")});
    if (!bus.waitForReadyRead(10000)) {
        std::fprintf(stderr, "dbus-daemon did not start\n");
        return 1;
    }
    const QString busAddress = QString::fromLocal8Bit(bus.readLine().trimmed());
    QDBusConnection panel = QDBusConnection::connectToBus(busAddress, QStringLiteral("panel"));
    TrayWatcher watcher;
    if (tray == QLatin1String("watcher")
        && (!panel.registerVirtualObject(QStringLiteral("/StatusNotifierWatcher"), &watcher)
            || !panel.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")))) {
        std::fprintf(stderr, "The tray's watcher could not register\n");
        return 1;
    }
    xcb_connection_t *trayConnection = nullptr;
    if (tray == QLatin1String("xembed")) {
        // Owns _NET_SYSTEM_TRAY_S0 and says so, as a panel's notification area does; the icon's
        // requests to dock are left unanswered.
        trayConnection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(trayConnection)) {
            std::fprintf(stderr, "The tray could not connect to the X server\n");
            return 1;
        }
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(trayConnection)).data;
        const xcb_window_t window = xcb_generate_id(trayConnection);
        xcb_create_window(trayConnection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        auto atom = [trayConnection](const char *name) {
            xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
                trayConnection, xcb_intern_atom(trayConnection, 0, uint16_t(qstrlen(name)), name), nullptr);
            const xcb_atom_t a = reply ? reply->atom : XCB_NONE;
            std::free(reply);
            return a;
        };
        const xcb_atom_t selection = atom("_NET_SYSTEM_TRAY_S0");
        xcb_set_selection_owner(trayConnection, window, selection, XCB_CURRENT_TIME);
        xcb_client_message_event_t manager{};
        manager.response_type = XCB_CLIENT_MESSAGE;
        manager.format = 32;
        manager.window = screen->root;
        manager.type = atom("MANAGER");
        manager.data.data32[0] = XCB_CURRENT_TIME;
        manager.data.data32[1] = selection;
        manager.data.data32[2] = window;
        xcb_send_event(trayConnection, 0, screen->root, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&manager));
        xcb_flush(trayConnection);
    }

    // Identity ramps to start from (Xvfb starts with junk); every run gives them back at its end.
    auto connection = std::make_unique<X11DisplayBackend>();
    X11DisplayBackend &displays = *connection;
    std::vector<uint32_t> ids;
    for (const QuenmiraDisplay &d : connectedDisplays(displays)) {
        uint32_t size = 0;
        if (displays.gammaTableCapacity(d.id, &size) == 0 && size >= 2
            && !DisplayTransferTable::identity(int(size)).apply(displays, d.id))
            ids.push_back(d.id);
    }
    if (ids.size() != 2) {
        std::fprintf(stderr, "The X server does not show two displays with ramps\n");
        return 1;
    }
    auto dimmed = [&] {
        for (uint32_t id : ids) {
            const DisplayTransferTableReadResult read = DisplayTransferTable::read(displays, id);
            if (!read.ok() || *read.table == DisplayTransferTable::identity(read.table->size()))
                return false;
        }
        return true;
    };

    {
        UserDefaults settings(home.filePath(QStringLiteral("config/quenmira/settings.json")));
        settings.setBool(QStringLiteral("app.isEnabled"), true);
    }
    // A whole-hour zone in which it is between 02:00 and 03:00 now (or 12:00 and 13:00).
    const int utcHour = QDateTime::currentDateTimeUtc().time().hour();
    int offset = (((noon ? 12 : 2) - utcHour) % 24 + 24) % 24;
    if (offset > 14)
        offset -= 24;
    const QString zone = offset == 0 ? QStringLiteral("Etc/GMT")
                                     : QStringLiteral("Etc/GMT%1%2").arg(offset > 0 ? '-' : '+').arg(std::abs(offset));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("TZ"), zone);
    env.insert(QStringLiteral("QUENMIRA_TEST_HOST"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.info=false"));

    std::printf("Xvfb %s (pid %lld), TZ=%s (%s), tray: %s, %d rounds of %d s per variant\n", qgetenv("DISPLAY").constData(),
                xvfb.processId(), qPrintable(zone), noon ? "noon" : "night", qPrintable(tray), rounds, seconds);
    std::printf("round variant       load  client%%  server%%   total%%  x %-8s client/s server/s (wake-ups)\n",
                qPrintable(variants[0].name));
    std::fflush(stdout);

    const size_t n = variants.size();
    for (int round = 0; round < rounds; ++round) {
        // Rotate the order each round, and run it backwards every other round.
        std::vector<size_t> order;
        for (size_t k = 0; k < n; ++k)
            order.push_back((k + size_t(round) / 2) % n);
        if (round % 2)
            std::reverse(order.begin(), order.end());
        std::map<size_t, double> totals;
        std::map<size_t, QString> loads;
        for (size_t v : order) {
            Variant &variant = variants[v];
            QProcess process;
            QProcessEnvironment variantEnv = env;
            for (const QString &entry : variant.environment)
                variantEnv.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
            process.setProcessEnvironment(variantEnv);
            process.setStandardOutputFile(QProcess::nullDevice());
            process.setStandardErrorFile(home.filePath(QStringLiteral("%1.log").arg(variant.name)), QIODevice::Append);
            const QString dump = QDir(callgrindDumps).filePath(QStringLiteral("%1-%2.callgrind").arg(variant.name).arg(round + 1));
            if (callgrind)
                process.start(QStringLiteral("valgrind"), {QStringLiteral("--tool=callgrind"),
                                                           QStringLiteral("--callgrind-out-file=") + dump,
                                                           QStringLiteral("--dump-instr=no"), variant.program});
            else
                process.start(variant.program, {});
            if (!process.waitForStarted()) {
                std::fprintf(stderr, "%s did not start\n", qPrintable(variant.program));
                return 1;
            }
            // Settled: at night the effect is on (the bare program changes nothing), past its fade-in;
            // by day, past the start.
            const bool fadesIn = !noon && v != 0;
            if (fadesIn && !callgrind) {
                const std::vector<double> steps = rampChanges(displays, ids[0], 30);
                variant.fadeSteps.push_back(double(steps.size()));
                variant.fadeStepsPerSecond.push_back(
                    steps.size() > 1 ? double(steps.size() - 1) / (steps.back() - steps.front()) : 0);
            }
            QElapsedTimer waiting;
            waiting.start();
            while (fadesIn && !dimmed() && waiting.elapsed() < (callgrind ? 180000 : 20000))
                runFor(100);
            if (!noon && v != 0 && !dimmed()) {
                std::fprintf(stderr, "%s did not dim the displays\n", qPrintable(variant.name));
                return 1;
            }
            runFor(noon || callgrind ? 6000 : 4000);
            if (callgrind)
                runQuietly(QStringLiteral("callgrind_control"), {QStringLiteral("--zero"), QString::number(process.processId())});
            loads[v] = loadAverage();
            const double clientBefore = processorSecondsOf(process.processId());
            const double serverBefore = processorSecondsOf(xvfb.processId());
            const qint64 clientWakeUpsBefore = wakeUpsOf(process.processId());
            const qint64 serverWakeUpsBefore = wakeUpsOf(xvfb.processId());
            QElapsedTimer wall;
            wall.start();
            runFor(seconds * 1000);
            const double elapsed = double(wall.nsecsElapsed()) / 1e9;
            const double client = 100 * (processorSecondsOf(process.processId()) - clientBefore) / elapsed;
            const double server = 100 * (processorSecondsOf(xvfb.processId()) - serverBefore) / elapsed;
            variant.clientWakeUps.push_back(double(wakeUpsOf(process.processId()) - clientWakeUpsBefore) / elapsed);
            variant.serverWakeUps.push_back(double(wakeUpsOf(xvfb.processId()) - serverWakeUpsBefore) / elapsed);
            variant.client.push_back(client);
            variant.server.push_back(server);
            variant.total.push_back(client + server);
            totals[v] = client + server;
            if (callgrind) {
                // The counts since the zeroing, into a dump file of their own (the one made at the
                // end would count the way out too).
                runQuietly(QStringLiteral("callgrind_control"), {QStringLiteral("--dump"), QString::number(process.processId())});
                const QFileInfo base(dump);
                const QFileInfoList dumps = base.dir().entryInfoList({base.fileName() + QStringLiteral(".*")},
                                                                     QDir::Files, QDir::Time);
                const CallgrindCounts counts = dumps.isEmpty() ? CallgrindCounts{}
                                                               : readCallgrindDump(dumps.first().filePath(),
                                                                                   "xcb_randr_get_crtc_gamma");
                variant.instructionsPerSecond.push_back(counts.instructions / elapsed);
                const double ticks = counts.calls / double(ids.size());
                variant.instructionsPerTick.push_back(ticks > 0 ? counts.instructions / ticks : 0);
            }
            process.terminate();
            if (!process.waitForFinished(callgrind ? 120000 : 10000)) {
                process.kill();
                process.waitForFinished(3000);
            }
            if (!noon && v != 0 && dimmed()) {
                std::fprintf(stderr, "%s left the displays dimmed\n", qPrintable(variant.name));
                return 1;
            }
        }
        for (size_t v = 0; v < n; ++v) {
            Variant &variant = variants[v];
            const double x = totals[0] > 0 ? totals[v] / totals[0] : 0;
            variant.againstReference.push_back(x);
            std::printf("%5d %-12s %5s %8.4f %8.4f %8.4f  %-10.3f %8.2f %8.2f", round + 1, qPrintable(variant.name),
                        qPrintable(loads[v]), variant.client.back(), variant.server.back(), variant.total.back(), x,
                        variant.clientWakeUps.back(), variant.serverWakeUps.back());
            if (!variant.fadeSteps.empty())
                std::printf("  fade-in: %.0f steps, %.2f a second", variant.fadeSteps.back(),
                            variant.fadeStepsPerSecond.back());
            if (!variant.instructionsPerSecond.empty())
                std::printf("  client instructions: %.0f a second, %.0f a tick", variant.instructionsPerSecond.back(),
                            variant.instructionsPerTick.back());
            std::printf("\n");
        }
        std::fflush(stdout);
    }

    std::printf("== medians over %d rounds (%% of one core; x: paired with %s in the same round; wake-ups a second)\n",
                rounds, qPrintable(variants[0].name));
    for (const Variant &variant : variants) {
        const auto [lo, hi] = std::minmax_element(variant.againstReference.begin(), variant.againstReference.end());
        std::printf("%-12s client %.4f  server %.4f  total %.4f  x %.3f (range %.3f-%.3f)  wake-ups client %.2f  server %.2f\n",
                    qPrintable(variant.name), median(variant.client), median(variant.server), median(variant.total),
                    median(variant.againstReference), *lo, *hi, median(variant.clientWakeUps),
                    median(variant.serverWakeUps));
    }
    // Instructions a tick, each against the reference's of the same round.
    const Variant &reference = variants[0];
    auto instructionsAgainstReference = [&](const Variant &variant) {
        std::vector<double> ratios;
        for (size_t r = 0; r < variant.instructionsPerTick.size() && r < reference.instructionsPerTick.size(); ++r)
            if (reference.instructionsPerTick[r] > 0)
                ratios.push_back(variant.instructionsPerTick[r] / reference.instructionsPerTick[r]);
        return median(ratios);
    };
    for (const Variant &variant : variants) {
        if (!variant.fadeSteps.empty())
            std::printf("%-12s fade-in: %.0f steps, %.2f a second\n", qPrintable(variant.name), median(variant.fadeSteps),
                        median(variant.fadeStepsPerSecond));
        if (!variant.instructionsPerSecond.empty())
            std::printf("%-12s client instructions: %.0f a second, %.0f a tick (x %.3f)\n", qPrintable(variant.name),
                        median(variant.instructionsPerSecond), median(variant.instructionsPerTick),
                        instructionsAgainstReference(variant));
    }
    for (const Variant &variant : variants) {
        std::printf("RESULT name=%s client=%.6f server=%.6f total=%.6f x=%.4f client_wakeups=%.3f server_wakeups=%.3f",
                    qPrintable(variant.name), median(variant.client), median(variant.server), median(variant.total),
                    median(variant.againstReference), median(variant.clientWakeUps), median(variant.serverWakeUps));
        if (!variant.fadeSteps.empty())
            std::printf(" fade_steps=%.0f fade_steps_per_second=%.3f", median(variant.fadeSteps),
                        median(variant.fadeStepsPerSecond));
        if (!variant.instructionsPerSecond.empty())
            std::printf(" instructions_per_second=%.0f instructions_per_tick=%.0f instructions_x=%.4f",
                        median(variant.instructionsPerSecond), median(variant.instructionsPerTick),
                        instructionsAgainstReference(variant));
        std::printf("\n");
    }

    connection.reset();
    if (trayConnection)
        xcb_disconnect(trayConnection);
    panel.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    bus.terminate();
    bus.waitForFinished(3000);
    xvfb.terminate();
    xvfb.waitForFinished(3000);
    return 0;
}
