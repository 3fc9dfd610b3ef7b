#include "support/DBusMenuClient.h"
#include "support/QuenmiraSession.h"
#include "support/X11Windows.h"

#include "foundation/UserDefaults.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTest>

#include <csignal>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

using namespace quenmira;
using namespace quenmira::testing;

namespace {

const QString promptTitle = QStringLiteral("Quenmira Updates");

// The names of a window's _NET_WM_STATE atoms.
QStringList windowStates(const QString &display, unsigned long window)
{
    const XConnection connection(display);
    Display *x = connection.display();
    QStringList names;
    if (!x)
        return names;
    for (unsigned long atom : longProperty(x, window, "_NET_WM_STATE", XA_ATOM)) {
        if (char *name = XGetAtomName(x, atom)) {
            names << QString::fromLatin1(name);
            XFree(name);
        }
    }
    return names;
}

// Every update setting in the settings file.
QVariantMap updateSettings(const QString &path)
{
    const UserDefaults stored(path);
    QVariantMap settings;
    for (const QString &key : stored.keys())
        if (key.startsWith(QLatin1String("updates.")))
            settings.insert(key, stored.object(key));
    return settings;
}

} // namespace

// The real binary as a first-run user: the question whether to check for updates automatically
// opens at launch. Quitting (the tray's Quit, the termination signals a session's end sends)
// leaves it unanswered in the settings file, so the next launch asks again; only the user's close
// of the window answers it with no.
class TestUpdatePromptOfTheProcess : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void quittingLeavesThePermissionUnanswered_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QVariantMap>("expectedSettings");
        const QVariantMap unanswered;
        QTest::newRow("tray Quit") << QStringLiteral("tray") << unanswered;
        QTest::newRow("SIGTERM") << QStringLiteral("SIGTERM") << unanswered;
        QTest::newRow("SIGINT") << QStringLiteral("SIGINT") << unanswered;
        QTest::newRow("SIGHUP") << QStringLiteral("SIGHUP") << unanswered;
        QTest::newRow("close button")
            << QStringLiteral("close")
            << QVariantMap{{QStringLiteral("updates.permissionAnswered"), true}, {QStringLiteral("updates.automatic"), false}};
    }
    void quittingLeavesThePermissionUnanswered()
    {
        QFETCH(QString, how);
        QFETCH(QVariantMap, expectedSettings);
        QuenmiraSession s;
        QString why;
        QVERIFY2(s.ready(&why), qPrintable(why));
        s.writeSettings(false);
        const QString settingsFile = s.configDir() + QStringLiteral("/settings.json");
        QCOMPARE(updateSettings(settingsFile), QVariantMap());

        // Under a test host the application never starts its update controller. Without an answer
        // to the question the controller makes no request, so this run may start it.
        s.setClock(QDateTime(QDate(2026, 3, 2), QTime(12, 0), QTimeZone::utc()));
        QProcessEnvironment env = s.environment();
        env.remove(QStringLiteral("QUENMIRA_TEST_HOST"));
        QSignalSpy registered(&s.watcher, &StandInStatusNotifierWatcher::itemRegistered);
        s.run.start(env);
        QVERIFY(s.process.waitForStarted());
        unsigned long prompt = 0;
        QTRY_VERIFY2_WITH_TIMEOUT((prompt = viewableWindowTitled(s.x.display(), promptTitle)) != 0, s.output.constData(),
                                  kStepTimeoutMs);
        // With a tray the question belongs to no window of Quenmira's, and it is not kept above
        // the other applications' windows.
        const QStringList states = windowStates(s.x.display(), prompt);
        QVERIFY2(!states.contains(QStringLiteral("_NET_WM_STATE_ABOVE")), qPrintable(states.join(u',')));

        if (how == QLatin1String("tray")) {
            QVERIFY2(registered.count() || registered.wait(kStepTimeoutMs), s.output.constData());
            DBusMenuClient menu(s.panel, registered.first().first().toString(), QStringLiteral("/MenuBar"));
            QVERIFY(menu.aboutToShow(0));
            QVERIFY(menu.event(0, QStringLiteral("opened")));
            QString error;
            const std::optional<DBusMenuNode> layout = menu.layout(&error);
            QVERIFY2(layout, qPrintable(error));
            const std::optional<DBusMenuNode> quit = layout->find(QStringLiteral("Quit Quenmira"));
            QVERIFY(quit);
            QVERIFY(menu.event(quit->id, QStringLiteral("clicked")));
        } else if (how == QLatin1String("close")) {
            QVERIFY(requestClose(s.x.display(), prompt));
            QTRY_VERIFY_WITH_TIMEOUT(!viewableWindowTitled(s.x.display(), promptTitle), kStepTimeoutMs);
            ::kill(static_cast<pid_t>(s.process.processId()), SIGTERM);
        } else {
            const int signalNumber = how == QLatin1String("SIGTERM") ? SIGTERM : how == QLatin1String("SIGINT") ? SIGINT : SIGHUP;
            ::kill(static_cast<pid_t>(s.process.processId()), signalNumber);
        }
        QTRY_VERIFY_WITH_TIMEOUT(s.process.state() == QProcess::NotRunning, kStepTimeoutMs);
        QCOMPARE(s.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(s.process.exitCode(), 0);
        QVERIFY2(s.output.contains("Quenmira terminated cleanly"), s.output.constData());
        QCOMPARE(updateSettings(settingsFile), expectedSettings);
    }

    // A first run on a desktop without a tray, under a real window manager: the Advanced Settings
    // window opens at launch, after the question has appeared. The question stays above it and
    // has the keyboard, but it is an ordinary window: listed among the open
    // windows, and under another application's window raised after it. Once that window closes,
    // the question belongs to it no more.
    void thePermissionQuestionStaysAboveTheWindowsOfTheLaunchOnly()
    {
        XvfbServer x{{QStringLiteral("1024x768x24")}};
        QVERIFY2(x.isRunning(), qPrintable(x.error()));
        PrivateDBus sessionBus(PrivateDBus::Kind::session); // no tray host on it
        QVERIFY2(sessionBus.isRunning(), qPrintable(sessionBus.error()));
        QTemporaryDir home;
        QProcessEnvironment env = applicationEnvironment(x.display(), home);
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), sessionBus.address());
        env.remove(QStringLiteral("QUENMIRA_TEST_HOST"));

        const Openbox windowManager(env);
        QVERIFY2(windowManager.isReady(), qPrintable(windowManager.error()));

        QuenmiraRun run;
        run.start(env);
        QVERIFY(run.process.waitForStarted());
        const QString settings = QStringLiteral("Advanced Settings");
        Stacking stacking;
        auto describe = [&stacking, &run] {
            return QString(stacking.all.join(u',') + QStringLiteral(" active: ") + stacking.active + QLatin1Char('\n')
                           + QString::fromLocal8Bit(run.output));
        };
        // Settled once both windows are there and the window manager has given one of them the
        // focus: the question, above the Advanced Settings window.
        // Each look is taken once: the question is shown again when it comes to belong to the
        // Advanced Settings window, so a second look could fall in that moment.
        const bool bothShown = QTest::qWaitFor(
            [&] {
                stacking = stackingOf(x.display(), run.process.processId());
                return stacking.titles.contains(settings) && stacking.titles.contains(promptTitle)
                    && !stacking.active.isEmpty();
            },
            kStepTimeoutMs);
        QVERIFY2(bothShown, qPrintable(describe()));
        QVERIFY2(run.output.contains("No system tray is available"), run.output.constData());
        // The Advanced Settings window comes forward 60 ms after it opens; the question then has the keyboard.
        const bool questionInFront = QTest::qWaitFor(
            [&] {
                stacking = stackingOf(x.display(), run.process.processId());
                return stacking.active == promptTitle && !stacking.titles.isEmpty() && stacking.titles.last() == promptTitle;
            },
            kStepTimeoutMs);
        QVERIFY2(questionInFront, qPrintable(describe()));
        const QStringList states = windowStates(x.display(), stacking.windows.value(promptTitle));
        QVERIFY2(!states.contains(QStringLiteral("_NET_WM_STATE_ABOVE")), qPrintable(states.join(u',')));
        QVERIFY2(!states.contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")), qPrintable(states.join(u',')));

        // Another application's window comes to the front: it is above the question. Then a second
        // start brings the Advanced Settings window forward again: the question is above it, with
        // the keyboard.
        OtherApplication editor(x.display(), "Editor");
        QTRY_VERIFY_WITH_TIMEOUT(editor.isManaged(), kStepTimeoutMs);
        editor.activate();
        QTRY_COMPARE_WITH_TIMEOUT((stacking = stackingOf(x.display(), run.process.processId())).active, QStringLiteral("Editor"), kStepTimeoutMs);
        QVERIFY2(stacking.all.last() == QStringLiteral("Editor"), qPrintable(describe()));
        ChildProcess second;
        second.setProcessEnvironment(env);
        second.start(builtExecutable(QStringLiteral("quenmira")), {});
        QVERIFY(waitForEnd(second));
        QCOMPARE(second.exitCode(), 0);
        // The question comes forward with it, and has the keyboard again.
        QTRY_COMPARE_WITH_TIMEOUT((stacking = stackingOf(x.display(), run.process.processId())).active, promptTitle, kStepTimeoutMs);
        QVERIFY2(stacking.all.last() == promptTitle, qPrintable(describe()));
        QVERIFY2(stacking.all.indexOf(settings) > stacking.all.indexOf(QStringLiteral("Editor")), qPrintable(describe()));

        // The Advanced Settings window closes: the question no longer names it as its owner.
        const unsigned long settingsWindow = stacking.windows.value(settings);
        const unsigned long promptWindow = stacking.windows.value(promptTitle);
        const XConnection connection(x.display());
        QVERIFY(connection.display());
        auto owner = [&] { return longProperty(connection.display(), promptWindow, "WM_TRANSIENT_FOR", XA_WINDOW); };
        QCOMPARE(owner(), QList<unsigned long>{settingsWindow});
        QVERIFY(requestClose(x.display(), settingsWindow));
        QTRY_VERIFY_WITH_TIMEOUT(!stackingOf(x.display(), run.process.processId()).titles.contains(settings), kStepTimeoutMs);
        QTRY_VERIFY2_WITH_TIMEOUT(!owner().contains(settingsWindow), qPrintable(describe()), kStepTimeoutMs);
        QVERIFY2(stackingOf(x.display(), run.process.processId()).titles.contains(promptTitle), qPrintable(describe()));

        ::kill(static_cast<pid_t>(run.process.processId()), SIGTERM);
        QVERIFY(waitForEnd(run.process));
        QCOMPARE(run.process.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestUpdatePromptOfTheProcess)
#include "tst_UpdatePromptOfTheProcess.moc"
