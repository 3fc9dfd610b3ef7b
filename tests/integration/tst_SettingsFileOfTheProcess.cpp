#include "support/DBusStandIns.h"
#include "support/QuenmiraSession.h"
#include "support/TestSupport.h"

#include "foundation/UserDefaults.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

using namespace quenmira;
using namespace quenmira::testing;

namespace {

const QString kBusName = QStringLiteral("app.quenmira.Quenmira");

// One copy of Quenmira on an X display and a session bus of its own, in a home it shares.
struct Copy {
    XvfbServer x{{QStringLiteral("800x600x24")}};
    PrivateDBus bus{PrivateDBus::Kind::session};
    QDBusConnection panel = bus.connect(connectionName("panel"));
    // A tray, so that no window opens at launch.
    StandInStatusNotifierWatcher tray{panel};
    QuenmiraRun run;

    QString why() const
    {
        if (!x.isRunning())
            return x.error();
        if (!bus.isRunning())
            return bus.error();
        return tray.isRegistered() ? QString() : QStringLiteral("the stand-in tray could not register");
    }

    QProcessEnvironment environment(const QTemporaryDir &home) const
    {
        QProcessEnvironment env = applicationEnvironment(x.display(), home);
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        return env;
    }

    // Started, and its intents on its bus.
    bool start(const QTemporaryDir &home)
    {
        run.start(environment(home));
        return QTest::qWaitFor([this] { return panel.interface()->isServiceRegistered(kBusName).value(); },
                               kStepTimeoutMs);
    }

    // A method of the automation interface, called with gdbus on this copy's bus.
    bool call(const QString &method, const QStringList &arguments, QString *error) const
    {
        ChildProcess gdbus;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        gdbus.setProcessEnvironment(env);
        gdbus.setProcessChannelMode(QProcess::MergedChannels);
        gdbus.start(QStringLiteral("gdbus"),
                    QStringList{QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"), kBusName,
                                QStringLiteral("--object-path"), QStringLiteral("/app/quenmira/Quenmira"),
                                QStringLiteral("--method"), QStringLiteral("app.quenmira.Quenmira.Automation.") + method,
                                QStringLiteral("--")}
                        + arguments);
        const bool ended = waitForEnd(gdbus);
        *error = QString::fromLocal8Bit(gdbus.readAll());
        return ended && gdbus.exitStatus() == QProcess::NormalExit && gdbus.exitCode() == 0;
    }

    void terminate() const { ::kill(static_cast<pid_t>(run.process.processId()), SIGTERM); }
};

// The file's values, read as they stand, without changes left waiting beside it.
QVariantMap fileValues(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return UserDefaults::decode(f.readAll()).value_or(QVariantMap{});
}

QStringList waitingFiles(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral(".settings.json.quenmira-changes-*")}, QDir::Files | QDir::Hidden);
}

} // namespace

// Quenmira's settings file as the running program keeps it: with two copies and a third program
// holding its folder's lock, and when it becomes readable after the start.
class TestSettingsFileOfTheProcess : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Two X displays of one user share the settings file. Another program holds the settings
    // folder's lock; each copy changes a level over D-Bus, and both are told to end at the same
    // moment, as at a logout. Neither change is lost: with the lock still held, each copy leaves its
    // change waiting beside the file, and the next start, once the lock is free, lays both in.
    // Round after round, with new levels.
    void twoCopiesQuittingAtOnceUnderAHeldLockLoseNoChange()
    {
        QTemporaryDir home;
        const QString folder = home.filePath(QStringLiteral("config/quenmira"));
        const QString path = folder + QStringLiteral("/settings.json");
        QVERIFY(QDir().mkpath(folder));
        {
            UserDefaults settings(path);
            settings.setBool(QStringLiteral("app.isEnabled"), true);
        }
        Copy first;
        Copy second;
        QVERIFY2(first.why().isEmpty(), qPrintable(first.why()));
        QVERIFY2(second.why().isEmpty(), qPrintable(second.why()));
        const QString dimmingKey = QStringLiteral("comfort.automatic.dimming.nightStrength");
        const QString warmthKey = QStringLiteral("comfort.automatic.warmth.nightStrength");

        for (int round = 1; round <= 8; ++round) {
            const QByteArray where = "round " + QByteArray::number(round);
            QVERIFY2(first.start(home), (where + ": " + first.run.output).constData());
            QVERIFY2(second.start(home), (where + ": " + second.run.output).constData());

            // Another program holds the settings folder's lock until both copies have ended.
            int holder = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            QVERIFY(holder >= 0);
            const auto release = [&holder] {
                if (holder >= 0)
                    ::close(std::exchange(holder, -1));
            };
            const auto releaseAtEnd = qScopeGuard(release);
            QCOMPARE(::flock(holder, LOCK_EX), 0);
            const int dimming = 10 + round, warmth = 30 + round;
            QString error;
            QVERIFY2(first.call(QStringLiteral("SetLevel"), {QStringLiteral("dimming"), QString::number(dimming)}, &error),
                     qPrintable(error));
            QVERIFY2(second.call(QStringLiteral("SetLevel"), {QStringLiteral("warmth"), QString::number(warmth)}, &error),
                     qPrintable(error));
            first.terminate();
            second.terminate();
            QVERIFY(waitForEnd(first.run.process));
            QVERIFY(waitForEnd(second.run.process));
            QCOMPARE(first.run.process.exitCode(), 0);
            QCOMPARE(second.run.process.exitCode(), 0);
            const QVariantMap whileHeld = fileValues(path);
            const int waitingWhileHeld = int(waitingFiles(folder).size());
            release();

            // The next start lays both in.
            QVERIFY2(first.start(home), (where + ": " + first.run.output).constData());
            first.terminate();
            QVERIFY(waitForEnd(first.run.process));
            const QVariantMap stored = fileValues(path);
            QVERIFY2(stored.value(dimmingKey) == QVariant(dimming / 100.0), (where + " dimming").constData());
            QVERIFY2(stored.value(warmthKey) == QVariant(warmth / 100.0), (where + " warmth").constData());
            QVERIFY2(waitingFiles(folder).isEmpty(), where.constData());
            // Meanwhile the file was not written without the lock: each change waited in a file of
            // its own.
            QVERIFY2(whileHeld.value(dimmingKey) != QVariant(dimming / 100.0), where.constData());
            QVERIFY2(whileHeld.value(warmthKey) != QVariant(warmth / 100.0), where.constData());
            QCOMPARE(waitingWhileHeld, 2);
        }
    }

    // A settings file its user cannot read at start (another user's, mode 0600) is read as soon as
    // it becomes readable, with no change made in Quenmira: its switch comes in use, and the file
    // stays as written. Root makes the file readable; Quenmira runs as an unprivileged user, with a
    // tray, so that no window opens (a window's first save would read the file too).
    void aSettingsFileThatBecomesReadableIsReadWithoutAChange()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to run Quenmira as another user");
        XvfbServer x{{QStringLiteral("800x600x24")}};
        QVERIFY2(x.isRunning(), qPrintable(x.error()));
        PrivateDBus bus{PrivateDBus::Kind::session};
        QVERIFY2(bus.isRunning(), qPrintable(bus.error()));
        StandInStatusNotifierWatcher tray{bus.connect(connectionName("panel"))};
        QVERIFY(tray.isRegistered());
        // The bus lets any user in; its socket's folder must let the other user reach it.
        const QString socket = bus.address().section(QLatin1Char(','), 0, 0).section(QLatin1Char('='), 1);
        QCOMPARE(::chmod(QFile::encodeName(QFileInfo(socket).absolutePath()).constData(), 0711), 0);
        QTemporaryDir home;
        const QString folder = home.filePath(QStringLiteral("config/quenmira"));
        const QString path = folder + QStringLiteral("/settings.json");
        QVERIFY(QDir().mkpath(folder));
        for (const QString &owned : {home.path(), home.filePath(QStringLiteral("config")), folder})
            QCOMPARE(::chown(QFile::encodeName(owned).constData(), 65534, 65534), 0);
        const QByteArray content = "{\n    \"app.isEnabled\": true,\n    \"zz.other\": null\n}\n";
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(content), content.size());
        }
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0600), 0);

        QuenmiraRun run;
        const pid_t test = ::getpid();
        run.process.setChildProcessModifier([test] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(10);
            endWithParent(test);
        });
        QProcessEnvironment env = applicationEnvironment(x.display(), home);
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        run.start(env);
        // Started: what loading filled in has been saved, in vain, twice (at once, and what came
        // within the save interval after it); no save is due any more.
        QTRY_VERIFY2_WITH_TIMEOUT(run.output.contains("Quenmira launched") && tray.items.size() == 1
                                      && run.output.count("Could not save settings file") >= 2,
                                  run.output.constData(), kStepTimeoutMs);
        QVERIFY2(run.output.contains("Could not open settings file"), run.output.constData());
        QVERIFY2(!run.output.contains("Quenmira changed state to On"), run.output.constData());

        QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
        QTRY_VERIFY2_WITH_TIMEOUT(run.output.contains("Quenmira changed state to On"), run.output.constData(),
                                  kStepTimeoutMs);
        QVERIFY2(run.output.contains("at last; its settings are in use"), run.output.constData());
        ::kill(static_cast<pid_t>(run.process.processId()), SIGTERM);
        QVERIFY(waitForEnd(run.process));
        QCOMPARE(run.process.exitCode(), 0);
        const QVariantMap stored = fileValues(path);
        QCOMPARE(stored.value(QStringLiteral("app.isEnabled")), QVariant(true));
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QVERIFY2(written.readAll().contains("\"zz.other\": null"), "a null entry stays as written");
    }
};

QTEST_GUILESS_MAIN(TestSettingsFileOfTheProcess)
#include "tst_SettingsFileOfTheProcess.moc"
