#include "support/DBusMenuClient.h"
#include "support/DBusStandIns.h"
#include "support/QuenmiraSession.h"
#include "support/TestSupport.h"
#include "support/X11Windows.h"

#include "app/TrayAvailability.h"
#include "display/UniformDisplayDimmingController.h"
#include "foundation/UserDefaults.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <X11/Xlib.h>

#include <csignal>
#include <memory>

using namespace quenmira::testing;

namespace {

// Resident memory of a process in kB, from /proc.
qint64 residentKilobytes(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

// Counts the signals a menu exporter sends on the panel's connection.
class DBusMenuSignalCounter : public QObject
{
    Q_OBJECT
public:
    DBusMenuSignalCounter(QDBusConnection connection, const QString &service)
    {
        for (const char *name : {"LayoutUpdated", "ItemsPropertiesUpdated", "ItemActivationRequested"})
            connection.connect(service, QStringLiteral("/MenuBar"), QStringLiteral("com.canonical.dbusmenu"),
                               QString::fromLatin1(name), this, SLOT(received(QDBusMessage)));
    }
    int count = 0;

public Q_SLOTS:
    void received(const QDBusMessage &) { ++count; }
};

} // namespace

// The real binary on a private X server and a private D-Bus session in which a stand-in
// StatusNotifierWatcher is the desktop's tray: Qt registers the tray icon as a StatusNotifierItem
// and exports its menu over com.canonical.dbusmenu, which the test reads and clicks like a panel.
class TestTrayMenu : public QObject
{
    Q_OBJECT

private:
    // Starts Quenmira on x with its own session bus, where no tray host runs; its output goes to out.
    void startWithoutTray(QProcess &p, QByteArray &out, const XvfbServer &x, const PrivateDBus &sessionBus,
                          const QTemporaryDir &home)
    {
        QProcessEnvironment env = applicationEnvironment(x.display(), home);
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), sessionBus.address());
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        connect(&p, &QProcess::readyRead, this, [&p, &out] { out += p.readAll(); });
        p.start(builtExecutable(QStringLiteral("quenmira")), {});
    }

    struct Session {
        XvfbServer x;
        PrivateDBus sessionBus{PrivateDBus::Kind::session};
        PrivateDBus systemBus{PrivateDBus::Kind::system};
        // The settings are saved (with fsync) at each toggle: in memory where the machine allows.
        QTemporaryDir home{QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm/quenmira-tray-XXXXXX")
                                                                               : QDir::tempPath() + QStringLiteral("/quenmira-tray-XXXXXX")};
        // A connection name of its own: a name already used would return the connection to an
        // earlier test's bus.
        QDBusConnection panel = sessionBus.connect(QStringLiteral("panel-%1").arg(QUuid::createUuid().toString(QUuid::Id128)));
        StandInStatusNotifierWatcher watcher{panel};
        ChildProcess process;
        QByteArray output;

        bool ready(QString *why) const
        {
            if (!x.isRunning())
                *why = x.error();
            else if (!sessionBus.isRunning())
                *why = sessionBus.error();
            else if (!systemBus.isRunning())
                *why = systemBus.error();
            else if (!watcher.isRegistered())
                *why = QStringLiteral("the stand-in watcher could not register");
            return why->isEmpty();
        }

        // The settings the application finds at its start.
        void writeSettings(const QVariantMap &values)
        {
            quenmira::UserDefaults settings(home.filePath(QStringLiteral("config/quenmira/settings.json")));
            for (auto it = values.begin(); it != values.end(); ++it)
                settings.setObject(it.key(), it.value());
        }

        // Runs the application at a wall-clock time late in the evening (faketime, UTC), when the
        // default schedule dims.
        void startLateInTheEvening()
        {
            QProcessEnvironment env;
            env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
            env.insert(QStringLiteral("LD_PRELOAD"), fakeTimeLibrary());
            env.insert(QStringLiteral("FAKETIME"), QStringLiteral("@2024-05-01 23:30:00"));
            env.insert(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
            start(env);
        }

        void start(const QProcessEnvironment &extra = {})
        {
            QProcessEnvironment env = applicationEnvironment(x.display(), home);
            env.insert(extra);
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), sessionBus.address());
            env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), systemBus.address());
            env.remove(QStringLiteral("XDG_SESSION_ID"));
            process.setProcessEnvironment(env);
            process.setProcessChannelMode(QProcess::MergedChannels);
            QObject::connect(&process, &QProcess::readyRead, &process, [this] { output += process.readAll(); });
            process.start(builtExecutable(QStringLiteral("quenmira")), {});
        }

        ~Session()
        {
            if (process.state() != QProcess::NotRunning) {
                process.kill();
                process.waitForFinished(kStepTimeoutMs);
            }
        }
    };

    // A desktop of an X server and a session bus with no tray host on either.
    struct BareDesktop {
        XvfbServer x;
        PrivateDBus sessionBus{PrivateDBus::Kind::session};
        QTemporaryDir home;

        bool ready(QString *why) const
        {
            if (!x.isRunning())
                *why = x.error();
            else if (!sessionBus.isRunning())
                *why = sessionBus.error();
            return why->isEmpty();
        }
        QProcessEnvironment environment() const
        {
            QProcessEnvironment env = applicationEnvironment(x.display(), home);
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), sessionBus.address());
            return env;
        }
    };

    // Each question to the desktop about its tray leaves this line in the log, with the answer.
    static constexpr char kTrayQuestion[] = "Whether there is a system tray: ";

    static QProcessEnvironment withTrayQuestionsLogged(QProcessEnvironment env)
    {
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("ApplicationLifecycle.debug=true"));
        return env;
    }

    struct CtlRun {
        int exitCode = -1;
        QString out;
        QString err;
    };

    // quenmiractl against the session's runtime folder and bus; the test's event loop runs meanwhile.
    static CtlRun ctl(const quenmira::testing::QuenmiraSession &s, const QStringList &arguments)
    {
        ChildProcess p;
        QProcessEnvironment env = applicationEnvironment(s.x.display(), s.home);
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), s.sessionBus.address());
        p.setProcessEnvironment(env);
        p.start(builtExecutable(QStringLiteral("quenmiractl")), arguments);
        if (!QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, kStepTimeoutMs))
            return {};
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardOutput()).trimmed(),
                QString::fromUtf8(p.readAllStandardError()).trimmed()};
    }

    static const QStringList &expectedMenuWhileOff()
    {
        static const QStringList menu{QStringLiteral("[ ] On"),
                                      QStringLiteral("---"),
                                      QStringLiteral("Pause"),
                                      QStringLiteral("  For 10 Minutes (disabled)"),
                                      QStringLiteral("  For 30 Minutes (disabled)"),
                                      QStringLiteral("  Until App Switch (disabled)"),
                                      QStringLiteral("---"),
                                      QStringLiteral("[ ] Launch at Login"),
                                      QStringLiteral("---"),
                                      QStringLiteral("Daily Cycle\u2026"),
                                      QStringLiteral("Advanced Settings\u2026"),
                                      QStringLiteral("About Quenmira\u2026"),
                                      QStringLiteral("---"),
                                      QStringLiteral("Quit Quenmira")};
        return menu;
    }

private Q_SLOTS:
    // The desktop is asked whether its tray is there only when it says something changed: once when
    // the StatusNotifierWatcher leaves the bus, and the Advanced Settings window stands in for the
    // menu again, and once when it comes back and the tray takes over (at start the icon's first
    // place answers). Following it costs no new bus connection.
    void aTrayHostThatQuitsHandsBackToTheWindow()
    {
        Session s;
        QString why;
        QVERIFY2(s.ready(&why), qPrintable(why));
        s.start(withTrayQuestionsLogged({}));
        QVERIFY(s.process.waitForStarted());
        QTRY_VERIFY2_WITH_TIMEOUT(s.output.contains("Quenmira launched"), s.output.constData(), kStepTimeoutMs);
        auto busNames = [&] { return s.panel.interface()->registeredServiceNames().value().size(); };
        auto questions = [&] { return s.output.count(kTrayQuestion); };
        QTRY_VERIFY2_WITH_TIMEOUT(s.output.contains("The tray icon is shown as a StatusNotifierItem"), s.output.constData(),
                                  kStepTimeoutMs);
        const auto namesAtStart = busNames();
        QVERIFY2(!s.output.contains("No system tray is available"), s.output.constData());

        QVERIFY(s.panel.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher")));
        QTRY_VERIFY2_WITH_TIMEOUT(
            s.output.contains("The system tray went away; the Advanced Settings window stands in for its menu again"),
            s.output.constData(), kStepTimeoutMs);
        QVERIFY(s.panel.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
        QTRY_VERIFY2_WITH_TIMEOUT(s.output.contains("A system tray appeared; the tray menu takes over"),
                                  s.output.constData(), kStepTimeoutMs);
        QCOMPARE(s.output.count("The system tray went away"), 1);
        QCOMPARE(questions(), 2);
        QCOMPARE(busNames(), namesAtStart);
    }

    // A session bus that stops answering (its daemon stopped) while a StatusNotifierWatcher is the
    // tray freezes nothing: an XEmbed tray that comes and goes meanwhile makes Quenmira ask about
    // its tray, which it answers without the bus, and the tray stays; requests over the file inbox
    // are answered, a fade runs, and SIGTERM gives the ramps back and ends Quenmira at once.
    void aStoppedSessionBusFreezesNothing()
    {
        using namespace quenmira;
        QuenmiraSession s;
        QString why;
        QVERIFY2(s.ready(&why), qPrintable(why));
        QVERIFY(s.seedIdentityRamps());
        QDir().mkpath(s.configDir());
        {
            UserDefaults settings(s.configDir() + QStringLiteral("/settings.json"));
            settings.setBool(QStringLiteral("app.isEnabled"), true);
            settings.setBool(QStringLiteral("automation.agentAccessEnabled"), true);
        }
        QSignalSpy registered(&s.watcher, &StandInStatusNotifierWatcher::itemRegistered);
        s.setClock(QDateTime(QDate(2024, 5, 1), QTime(23, 0), QTimeZone::utc()));
        s.run.start(withTrayQuestionsLogged(s.environment()));
        QVERIFY(s.process.waitForStarted());
        QTRY_VERIFY2_WITH_TIMEOUT(!registered.isEmpty(), s.output.constData(), kStepTimeoutMs);
        QTRY_VERIFY2_WITH_TIMEOUT(QFile::exists(s.runtimeFolder() + QStringLiteral("/automation/token")),
                                  s.output.constData(), kStepTimeoutMs);
        const auto showLevel = [&s](double strength, double warmth) {
            const DisplayChannelScales scales = DisplayChannelScales::forLevel(strength, warmth, DisplayEffectRangeSettings{});
            return s.allRampsMatch([&](int size) {
                return DisplayTransferTable::identity(size).applyingChannelScales(scales.red, scales.green, scales.blue);
            });
        };
        QTRY_VERIFY_WITH_TIMEOUT(showLevel(0.4, 0.4), kStepTimeoutMs);

        const auto bus = pid_t(s.sessionBus.processId());
        QVERIFY(bus > 0);
        QCOMPARE(::kill(bus, SIGSTOP), 0);
        auto resume = qScopeGuard([bus] { ::kill(bus, SIGCONT); });

        // An XEmbed tray comes and goes; requests are answered meanwhile, for a few seconds.
        const qsizetype before = s.output.count(kTrayQuestion);
        auto xembedTray = std::make_unique<StandInXEmbedTray>(s.x.display());
        QVERIFY(xembedTray->isReady());
        QTRY_VERIFY2_WITH_TIMEOUT(s.output.count(kTrayQuestion) >= before + 1, s.output.constData(), kStepTimeoutMs);
        // The StatusNotifier host keeps the icon: nothing asks to dock.
        QVERIFY(xembedTray->dockRequests().isEmpty());
        xembedTray.reset();
        QTRY_VERIFY2_WITH_TIMEOUT(s.output.count(kTrayQuestion) >= before + 2, s.output.constData(), kStepTimeoutMs);
        QElapsedTimer stopped;
        stopped.start();
        do {
            const CtlRun r = ctl(s, {QStringLiteral("--timeout"), QStringLiteral("3"), QStringLiteral("status")});
            QVERIFY2(r.exitCode == 0, qPrintable(r.err + QLatin1Char('\n') + QString::fromLocal8Bit(s.output)));
            QCOMPARE(r.out, QStringLiteral("Quenmira is on in manual mode. Warmth is 40 percent and dimming is 40 percent."));
        } while (stopped.elapsed() < 4000);

        CtlRun r = ctl(s, {QStringLiteral("--timeout"), QStringLiteral("3"), QStringLiteral("set"), QStringLiteral("dimming"),
                           QStringLiteral("20")});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QStringLiteral("Quenmira is on in manual mode. Warmth is 40 percent and dimming is 20 percent."));
        QVERIFY(showLevel(0.2, 0.4));
        // Off takes the level away at once; On fades it back in, through levels between.
        r = ctl(s, {QStringLiteral("--timeout"), QStringLiteral("3"), QStringLiteral("off")});
        QCOMPARE(r.exitCode, 0);
        QVERIFY(showLevel(0, 0));
        r = ctl(s, {QStringLiteral("--timeout"), QStringLiteral("3"), QStringLiteral("on")});
        QCOMPARE(r.exitCode, 0);
        bool between = false;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const bool there = showLevel(0.2, 0.4);
                between = between || (!there && !showLevel(0, 0));
                return there;
            }(),
            kStepTimeoutMs);
        QVERIFY(between);

        // The tray never left.
        QVERIFY2(!s.output.contains("The system tray went away"), s.output.constData());
        QElapsedTimer quitting;
        quitting.start();
        QCOMPARE(::kill(pid_t(s.process.processId()), SIGTERM), 0);
        QVERIFY2(waitForEnd(s.process), s.output.constData());
        // A quit that waited on the stopped bus would take a D-Bus call's 25 s; a busy machine
        // may take a few seconds over any quit.
        QVERIFY2(quitting.elapsed() < 15000, qPrintable(QString::number(quitting.elapsed())));
        qInfo("Bus stopped for %lld ms; SIGTERM to exit: %lld ms", stopped.elapsed(), quitting.elapsed());
        QCOMPARE(s.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(s.process.exitCode(), 0);
        QVERIFY(s.allRampsMatch([](int size) { return DisplayTransferTable::identity(size); }));
    }

    void trayMenuListsTheItemsAndQuitEndsCleanly()
    {
        Session s;
        QString why;
        QVERIFY2(s.ready(&why), qPrintable(why));
        QSignalSpy registered(&s.watcher, &StandInStatusNotifierWatcher::itemRegistered);
        s.start();
        QVERIFY(s.process.waitForStarted());
        QVERIFY2(registered.wait(kStepTimeoutMs), s.output.constData());
        const QString item = registered.first().first().toString();

        DBusMenuClient menu(s.panel, item, QStringLiteral("/MenuBar"));
        QVERIFY(menu.aboutToShow(0));
        QVERIFY(menu.event(0, QStringLiteral("opened")));
        QString error;
        std::optional<DBusMenuNode> layout = menu.layout(&error);
        QVERIFY2(layout, qPrintable(error));
        QCOMPARE(layout->outline(), expectedMenuWhileOff());
        QVERIFY2(!s.output.contains("No system tray is available"), s.output.constData());
        // Qt's own exporter publishes the menu: its texts are written for it.
        QVERIFY2(s.output.contains("The tray menu is published by Qt's dbusmenu exporter"), s.output.constData());

        const std::optional<DBusMenuNode> quit = layout->find(QStringLiteral("Quit Quenmira"));
        QVERIFY(quit);
        // The panel draws this menu and keeps the keys pressed in it: no item shows a shortcut that
        // would not work there.
        for (const QString &label : {QStringLiteral("Quit Quenmira"), QStringLiteral("Daily Cycle\u2026")})
            QVERIFY2(!layout->find(label)->properties.contains(QStringLiteral("shortcut")), qPrintable(label));
        QVERIFY(menu.event(quit->id, QStringLiteral("clicked")));
        QTRY_VERIFY_WITH_TIMEOUT(s.process.state() == QProcess::NotRunning, kStepTimeoutMs);
        QCOMPARE(s.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(s.process.exitCode(), 0);
        QVERIFY2(s.output.contains("Quit requested"), s.output.constData());
        QVERIFY2(s.output.indexOf("Quit requested") < s.output.indexOf("Quenmira terminated cleanly"), s.output.constData());
    }

    void aPauseShowsOnAPanelThatNeverSaysTheMenuClosed()
    {
        // Some panels send "opened" and never "closed": the status must still follow.
        Session s;
        QString why;
        QVERIFY2(s.ready(&why), qPrintable(why));
        s.writeSettings({{QStringLiteral("app.isEnabled"), true}});
        QSignalSpy registered(&s.watcher, &StandInStatusNotifierWatcher::itemRegistered);
        s.start();
        QVERIFY(s.process.waitForStarted());
        QVERIFY2(registered.wait(kStepTimeoutMs), s.output.constData());
        DBusMenuClient menu(s.panel, registered.first().first().toString(), QStringLiteral("/MenuBar"));

        QVERIFY(menu.aboutToShow(0));
        QVERIFY(menu.event(0, QStringLiteral("opened")));
        std::optional<DBusMenuNode> layout = menu.layout();
        QVERIFY(layout);
        QVERIFY2(layout->find(QStringLiteral("Pause")) && !layout->find(QStringLiteral("Resume Effects")),
                 qPrintable(layout->outline().join(u'\n')));
        const DBusMenuNode pause = *layout->find(QStringLiteral("Pause"));
        QVERIFY(menu.aboutToShow(pause.id));
        QVERIFY(menu.event(pause.id, QStringLiteral("opened")));
        QVERIFY(menu.event(layout->find(QStringLiteral("For 10 Minutes"))->id, QStringLiteral("clicked")));

        // No "closed" comes; within the hold's limit the menu shows the pause.
        QStringList outline;
        QTRY_VERIFY2_WITH_TIMEOUT(
            [&] {
                layout = menu.layout();
                outline = layout ? layout->outline() : QStringList();
                return outline.contains(QStringLiteral("Paused \u00b7 10 min left (disabled)"))
                       && outline.contains(QStringLiteral("  Resume Effects"));
            }(),
            qPrintable(outline.join(u'\n')), kStepTimeoutMs);

        // Opened again, still never closed: resuming shows the daily cycle's status again.
        QVERIFY(menu.aboutToShow(0));
        QVERIFY(menu.event(0, QStringLiteral("opened")));
        QVERIFY(menu.event(layout->find(QStringLiteral("Resume Effects"))->id, QStringLiteral("clicked")));
        QTRY_VERIFY2_WITH_TIMEOUT(
            [&] {
                layout = menu.layout();
                outline = layout ? layout->outline() : QStringList();
                return !outline.contains(QStringLiteral("  Resume Effects")) && outline.size() > 2
                       && !outline.at(1).startsWith(QStringLiteral("Paused"));
            }(),
            qPrintable(outline.join(u'\n')), kStepTimeoutMs);
    }

    void togglingThousandsOfTimesKeepsMemoryFlatAndAFadeSendsFewSignals()
    {
        Session s;
        QString why;
        QVERIFY2(s.ready(&why), qPrintable(why));
        if (fakeTimeLibrary().isEmpty())
            QSKIP("libfaketime is missing (scripts/install-deps.sh installs it)");
        QSignalSpy registered(&s.watcher, &StandInStatusNotifierWatcher::itemRegistered);
        s.startLateInTheEvening();
        QVERIFY(s.process.waitForStarted());
        QVERIFY2(registered.wait(kStepTimeoutMs), s.output.constData());
        const QString service = registered.first().first().toString();
        DBusMenuClient menu(s.panel, service, QStringLiteral("/MenuBar"));
        std::optional<DBusMenuNode> layout = menu.layout();
        QVERIFY(layout);
        const int on = layout->find(QStringLiteral("On"))->id;

        // Clicks sent without waiting for each answer: the menu takes them one by one all the same.
        const auto toggle = [&](int times) { return menu.events(on, QStringLiteral("clicked"), times); };
        const auto settle = [] { QTest::qWait(300); };
        QVERIFY(toggle(200));
        settle();
        const qint64 before = residentKilobytes(s.process.processId());
        QVERIFY(toggle(2000));
        settle();
        const qint64 after = residentKilobytes(s.process.processId());
        qInfo("Resident memory around 2000 toggles: %lld kB -> %lld kB", before, after);
        QVERIFY(before > 0 && after > 0);
        // A leak of even 0.5 kB per toggle would show as 1000 kB.
        QVERIFY2(after - before < 1000, qPrintable(QStringLiteral("%1 kB -> %2 kB").arg(before).arg(after)));

        // Off now (an even number of toggles); switching on fades to the night level in 2 s.
        DBusMenuSignalCounter counter(s.panel, service);
        QElapsedTimer fade;
        fade.start();
        QVERIFY(toggle(1));
        // The fade is over when the menu, switched on, shows the night level.
        const QString night = QStringLiteral("Dimming 40% \u00b7 Warmth 40% (disabled)");
        QTRY_VERIFY2_WITH_TIMEOUT((layout = menu.layout()) && layout->outline().contains(QStringLiteral("[x] On"))
                                      && layout->outline().contains(night),
                                  qPrintable(layout ? layout->outline().join(u'\n') : QString()), kStepTimeoutMs);
        qInfo("dbusmenu signals during a %lld ms fade: %d", fade.elapsed(), counter.count);
        // One property update per level the line shows, and the switch and status lines once.
        QVERIFY2(counter.count <= 100, qPrintable(QString::number(counter.count)));
    }

    void withoutATrayTheAdvancedSettingsOpen()
    {
        XvfbServer x;
        QVERIFY2(x.isRunning(), qPrintable(x.error()));
        PrivateDBus sessionBus(PrivateDBus::Kind::session);
        QVERIFY2(sessionBus.isRunning(), qPrintable(sessionBus.error()));
        QTemporaryDir home;
        ChildProcess p;
        QByteArray out;
        startWithoutTray(p, out, x, sessionBus, home);
        QVERIFY(p.waitForStarted());
        QTRY_VERIFY2_WITH_TIMEOUT(out.contains("No system tray is available; opening Advanced Settings"), out.constData(), kStepTimeoutMs);
        // The window is on the X server.
        ChildProcess xprop;
        xprop.setProcessEnvironment(p.processEnvironment());
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                xprop.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
                xprop.waitForFinished(kStepTimeoutMs);
                return xprop.readAllStandardOutput().contains("\"Advanced Settings\"");
            }(),
            kStepTimeoutMs);
        p.terminate();
        QVERIFY(waitForEnd(p));
        QCOMPARE(p.exitCode(), 0);
    }

    // A tray that appears after the start's wait takes over: the icon docks in it (a stand-in
    // XEmbed tray) and Quenmira says the tray menu takes over, so the Advanced
    // Settings header gives up its own controls; when the tray host quits, they come back.
    void aTrayThatAppearsLaterTakesOverUntilItQuits()
    {
        XvfbServer x;
        QVERIFY2(x.isRunning(), qPrintable(x.error()));
        PrivateDBus sessionBus(PrivateDBus::Kind::session);
        QVERIFY2(sessionBus.isRunning(), qPrintable(sessionBus.error()));
        QTemporaryDir home;
        ChildProcess p;
        QByteArray out;
        startWithoutTray(p, out, x, sessionBus, home);
        QVERIFY(p.waitForStarted());
        QTRY_VERIFY2_WITH_TIMEOUT(out.contains("No system tray is available; opening Advanced Settings"), out.constData(), kStepTimeoutMs);
        QVERIFY(!out.contains("A system tray appeared"));

        // The icon docks in it, and the header's stand-ins go.
        StandInXEmbedTray tray(x.display());
        QVERIFY(tray.isReady());
        QTRY_VERIFY2_WITH_TIMEOUT(tray.icons().size() == 1, out.constData(), kStepTimeoutMs);
        QTRY_VERIFY2_WITH_TIMEOUT(out.contains("A system tray appeared; the tray menu takes over"), out.constData(), kStepTimeoutMs);

        // The tray host quits: the Advanced Settings window stands in for the menu again.
        QVERIFY(!out.contains("The system tray went away"));
        tray.leave();
        QTRY_VERIFY2_WITH_TIMEOUT(
            out.contains("The system tray went away; the Advanced Settings window stands in for its menu again"),
            out.constData(), kStepTimeoutMs);
        p.terminate();
        QVERIFY(waitForEnd(p));
        QCOMPARE(p.exitCode(), 0);
    }

    // A tray host that quits and does not come back: once it has stayed away for the whole wait,
    // the Advanced Settings window opens, in front, while the application the user works in keeps
    // the keyboard (under a real window manager).
    void aTrayHostThatQuitsForGoodOpensTheWindowWithoutTakingTheKeyboard()
    {
        BareDesktop desktop;
        QString why;
        QVERIFY2(desktop.ready(&why), qPrintable(why));
        const XvfbServer &x = desktop.x;
        const QProcessEnvironment env = desktop.environment();
        const Openbox windowManager(env);
        QVERIFY2(windowManager.isReady(), qPrintable(windowManager.error()));
        StandInXEmbedTray tray(x.display());
        QVERIFY(tray.isReady());

        QuenmiraRun run;
        run.start(env);
        QVERIFY(run.process.waitForStarted());
        QTRY_VERIFY2_WITH_TIMEOUT(!tray.dockRequests().isEmpty(), run.output.constData(), kStepTimeoutMs);
        QVERIFY2(!run.output.contains("No system tray"), run.output.constData());

        OtherApplication editor(x.display(), "Editor");
        QTRY_VERIFY_WITH_TIMEOUT(editor.isManaged(), kStepTimeoutMs);
        editor.activate();
        QTRY_COMPARE_WITH_TIMEOUT(stackingOf(x.display(), run.process.processId()).active, QStringLiteral("Editor"), kStepTimeoutMs);

        QElapsedTimer away;
        away.start();
        tray.leave();
        const QString settings = QStringLiteral("Advanced Settings");
        Stacking stacking;
        const XConnection connection(x.display());
        QVERIFY(connection.display());
        // Open once the window manager manages it, has mapped it and stacks it in front of the editor.
        const bool opened = QTest::qWaitFor(
            [&] {
                stacking = stackingOf(x.display(), run.process.processId());
                XWindowAttributes attributes{};
                return stacking.titles.contains(settings)
                       && XGetWindowAttributes(connection.display(), stacking.windows.value(settings), &attributes)
                       && attributes.map_state == IsViewable
                       && stacking.all.indexOf(settings) > stacking.all.indexOf(QStringLiteral("Editor"));
            },
            int(quenmira::TrayAvailability::returnWait.count()) + kStepTimeoutMs);
        QVERIFY2(opened, qPrintable(stacking.all.join(u',') + QLatin1Char('\n') + QString::fromLocal8Bit(run.output)));
        QVERIFY2(away.elapsed() >= quenmira::TrayAvailability::returnWait.count(), qPrintable(QString::number(away.elapsed())));
        QVERIFY2(run.output.contains("No system tray came back; opening Advanced Settings"), run.output.constData());
        // The editor keeps the keyboard.
        QCOMPARE(stacking.active, QStringLiteral("Editor"));

        ::kill(pid_t(run.process.processId()), SIGTERM);
        QVERIFY(waitForEnd(run.process));
        QCOMPARE(run.process.exitCode(), 0);
    }

    // At login, Quenmira may start a moment before the panel: a tray that comes up within the
    // start's wait is waited for. No Advanced Settings window opens then, and the update question,
    // which waits with the start, opens as it does with a tray.
    void aTrayComingUpWithinTheStartsWaitOpensNoWindow()
    {
        BareDesktop desktop;
        QString why;
        QVERIFY2(desktop.ready(&why), qPrintable(why));
        const XvfbServer &x = desktop.x;
        QProcessEnvironment env = desktop.environment();
        // The update controller starts (it asks its question first, and checks nothing before an answer).
        env.remove(QStringLiteral("QUENMIRA_TEST_HOST"));
        QElapsedTimer sinceStart;
        QuenmiraRun run;
        run.start(env);
        sinceStart.start();
        QVERIFY(run.process.waitForStarted());
        // Quenmira has found no tray at its start.
        QTRY_VERIFY2_WITH_TIMEOUT(run.output.contains("No system tray yet"), run.output.constData(), kStepTimeoutMs);

        StandInXEmbedTray tray(x.display());
        QVERIFY(tray.isReady());
        QTRY_VERIFY2_WITH_TIMEOUT(run.output.contains("A system tray appeared; the tray menu takes over"),
                                  run.output.constData(), kStepTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(!tray.dockRequests().isEmpty(), kStepTimeoutMs);
        QTRY_VERIFY2_WITH_TIMEOUT(viewableWindowTitled(x.display(), QStringLiteral("Quenmira Updates")), run.output.constData(),
                                  kStepTimeoutMs);
        // Past the end of the start's wait, nothing more opens.
        QTRY_VERIFY_WITH_TIMEOUT(sinceStart.elapsed() > quenmira::TrayAvailability::startWait.count() + 2000, kStepTimeoutMs);
        QCoreApplication::processEvents();
        QVERIFY2(!run.output.contains("opening Advanced Settings"), run.output.constData());
        QVERIFY(!viewableWindowTitled(x.display(), QStringLiteral("Advanced Settings")));

        ::kill(pid_t(run.process.processId()), SIGTERM);
        QVERIFY(waitForEnd(run.process));
        QCOMPARE(run.process.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestTrayMenu)
#include "tst_TrayMenu.moc"
