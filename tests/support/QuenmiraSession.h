#pragma once

#include "support/DBusStandIns.h"
#include "support/TestSupport.h"

#include "display/DisplayTransferTable.h"
#include "display/QuenmiraDisplay.h"
#include "foundation/UserDefaults.h"
#include "platform/linux/X11DisplayBackend.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace quenmira::testing {

// Bus connections are named once per process: every session takes new names.
inline QString connectionName(const char *role)
{
    static int sessions = 0;
    return QStringLiteral("%1-%2").arg(QLatin1String(role)).arg(++sessions);
}

// The ramps are 16-bit on the wire.
constexpr double kRampTolerance = 1.5 / 65535.0;

// One run of the real binary with its merged output.
struct QuenmiraRun {
    ChildProcess process;
    QByteArray output;

    void start(const QProcessEnvironment &env)
    {
        output.clear();
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        QObject::disconnect(&process, &QProcess::readyRead, nullptr, nullptr);
        QObject::connect(&process, &QProcess::readyRead, &process, [this] { output += process.readAll(); });
        process.start(builtExecutable(QStringLiteral("quenmira")), {});
    }
    ~QuenmiraRun()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(kStepTimeoutMs);
        }
    }
};

// The real binary on a private two-screen X server, with a private session bus (a stand-in
// StatusNotifierWatcher as the tray), a private system bus (a stand-in logind) and a wall clock
// set through a faketime timestamp file that the test can move.
struct QuenmiraSession {
    XvfbServer x;
    PrivateDBus sessionBus{PrivateDBus::Kind::session};
    PrivateDBus systemBus{PrivateDBus::Kind::system};
    QTemporaryDir home;
    QDBusConnection panel = sessionBus.connect(connectionName("panel"));
    StandInStatusNotifierWatcher watcher{panel};
    StandInLogind logind{systemBus.connect(connectionName("logind"))};
    std::unique_ptr<X11DisplayBackend> displays;
    QuenmiraRun run;
    QProcess &process = run.process;
    QByteArray &output = run.output;

    QString configDir() const { return home.filePath(QStringLiteral("config/quenmira")); }
    QString clockFile() const { return home.filePath(QStringLiteral("clock")); }
    // The runtime folder the application uses unless the environment says otherwise.
    QString runtimeFolder() const { return home.filePath(QStringLiteral("quenmira")); }

    bool ready(QString *why)
    {
        if (!x.isRunning())
            *why = x.error();
        else if (!sessionBus.isRunning())
            *why = sessionBus.error();
        else if (!systemBus.isRunning())
            *why = systemBus.error();
        else if (!watcher.isRegistered() || !logind.isRegistered())
            *why = QStringLiteral("a stand-in could not register");
        else if (fakeTimeLibrary().isEmpty())
            *why = QStringLiteral("libfaketime is missing (scripts/install-deps.sh installs it)");
        if (!why->isEmpty())
            return false;
        displays = std::make_unique<X11DisplayBackend>(x.display());
        if (connectedDisplays(*displays).size() != 2)
            *why = QStringLiteral("the X server does not show two displays");
        return why->isEmpty();
    }

    // Identity ramps on every display (Xvfb starts with whatever was in memory).
    bool seedIdentityRamps() { return seedRamps(1, 1, 1); }

    // Per-channel gamma ramps, like `xrandr --gamma r:g:b` gives: entry = x^(1/gamma).
    bool seedRamps(double red, double green, double blue)
    {
        for (const QuenmiraDisplay &d : connectedDisplays(*displays)) {
            const DisplayTransferTableReadResult current = DisplayTransferTable::read(*displays, d.id);
            if (!current.ok())
                return false;
            const int n = current.table->size();
            std::vector<float> r(static_cast<size_t>(n)), g(static_cast<size_t>(n)), b(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i) {
                const double x = double(i) / (n - 1);
                r[size_t(i)] = float(std::pow(x, 1 / red));
                g[size_t(i)] = float(std::pow(x, 1 / green));
                b[size_t(i)] = float(std::pow(x, 1 / blue));
            }
            if (DisplayTransferTable(r, g, b).apply(*displays, d.id))
                return false;
        }
        return true;
    }

    std::vector<DisplayTransferTable> ramps()
    {
        std::vector<DisplayTransferTable> tables;
        for (const QuenmiraDisplay &d : connectedDisplays(*displays)) {
            const DisplayTransferTableReadResult read = DisplayTransferTable::read(*displays, d.id);
            if (read.ok())
                tables.push_back(*read.table);
        }
        return tables;
    }

    // Every display shows the expected table (of its own size) within the 16-bit rounding.
    bool allRampsMatch(const std::function<DisplayTransferTable(int size)> &expected)
    {
        const std::vector<DisplayTransferTable> tables = ramps();
        if (tables.size() != 2)
            return false;
        for (const DisplayTransferTable &t : tables)
            if (!(t.maximumAbsoluteDifference(expected(t.size())) <= kRampTolerance))
                return false;
        return true;
    }

    // Display i shows its seeded table scaled by the given channel scales, within the rounding.
    bool rampsAreScaled(const std::vector<DisplayTransferTable> &seeded, double red, double green, double blue)
    {
        const std::vector<DisplayTransferTable> tables = ramps();
        if (tables.size() != seeded.size())
            return false;
        for (size_t i = 0; i < tables.size(); ++i)
            if (!(tables[i].maximumAbsoluteDifference(seeded[i].applyingChannelScales(red, green, blue)) <= kRampTolerance))
                return false;
        return true;
    }

    void setClock(const QDateTime &moment)
    {
        QFile f(clockFile());
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write("@" + moment.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toLatin1() + "\n");
    }

    void writeSettings(bool enabled)
    {
        QDir().mkpath(configDir());
        UserDefaults settings(configDir() + QStringLiteral("/settings.json"));
        settings.setBool(QStringLiteral("app.isEnabled"), enabled);
    }

    // The environment of the application at the wall-clock moment last set.
    QProcessEnvironment environment()
    {
        QProcessEnvironment env = applicationEnvironment(x.display(), home);
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), sessionBus.address());
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), systemBus.address());
        env.remove(QStringLiteral("XDG_SESSION_ID"));
        env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
        env.insert(QStringLiteral("LD_PRELOAD"), fakeTimeLibrary());
        env.insert(QStringLiteral("FAKETIME_TIMESTAMP_FILE"), clockFile());
        env.insert(QStringLiteral("FAKETIME_NO_CACHE"), QStringLiteral("1"));
        // Timers run on the real monotonic clock; only the wall clock is moved.
        env.insert(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
        env.remove(QStringLiteral("FAKETIME"));
        return env;
    }

    void start(const QDateTime &clock)
    {
        setClock(clock);
        run.start(environment());
    }

    // The application's logind watcher has subscribed and read the session: sleep signals reach it.
    bool followsLogind() const
    {
        return logind.calls.contains(QStringLiteral("org.freedesktop.DBus.Properties.Get"));
    }
};

} // namespace quenmira::testing
