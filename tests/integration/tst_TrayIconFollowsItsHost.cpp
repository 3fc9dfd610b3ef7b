// Wherever Quenmira says a tray took over, its icon is in that tray: the real program on an X
// server and a session bus of the test's own, where stand-ins of both kinds of tray host come, go
// and replace each other. After each change the icon is registered with the StatusNotifierWatcher
// while it has a host, else docked in the XEmbed tray while there is one, and never in both.

#include "support/DBusStandIns.h"
#include "support/QuenmiraSession.h"
#include "support/TestSupport.h"
#include "support/X11Windows.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTest>
#include <QTemporaryDir>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>

using namespace quenmira::testing;

namespace {

// The hosts' changes, as the data rows spell them; "start" marks where Quenmira starts.
const QString kStart = QStringLiteral("start");
const QString kWatcherComes = QStringLiteral("StatusNotifier host comes");
const QString kWatcherLeaves = QStringLiteral("StatusNotifier host leaves");
const QString kTrayComes = QStringLiteral("XEmbed tray comes");
const QString kTrayLeaves = QStringLiteral("XEmbed tray leaves");
const QString kTrayReplaced = QStringLiteral("XEmbed tray replaced");

// Changes that can follow one another, drawn from a seed.
QStringList generatedChanges(quint32 seed, int count)
{
    QRandomGenerator random(seed);
    QStringList changes;
    bool watcher = false;
    bool tray = false;
    const int start = random.bounded(3);
    for (int i = 0; i < count; ++i) {
        if (i == start)
            changes << kStart;
        QStringList possible{watcher ? kWatcherLeaves : kWatcherComes, tray ? kTrayLeaves : kTrayComes};
        if (tray)
            possible << kTrayReplaced;
        const QString change = possible.at(random.bounded(int(possible.size())));
        watcher = change == kWatcherComes || (watcher && change != kWatcherLeaves);
        tray = change == kTrayComes || change == kTrayReplaced || (tray && change != kTrayLeaves);
        changes << change;
    }
    return changes;
}

// Whether Quenmira shows a popup on the display: a window of its own, shown above all others
// without the window manager (override-redirect), as its menu is.
bool popupShown(const QString &display)
{
    Display *x = XOpenDisplay(display.toLocal8Bit().constData());
    if (!x)
        return false;
    bool shown = false;
    Window root = 0;
    Window parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count && !shown; ++i) {
            XWindowAttributes attributes{};
            XClassHint hint{};
            if (!XGetWindowAttributes(x, children[i], &attributes) || attributes.map_state != IsViewable
                || !attributes.override_redirect || !XGetClassHint(x, children[i], &hint))
                continue;
            shown = qstrcmp(hint.res_name, "quenmira") == 0;
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
        if (children)
            XFree(children);
    }
    XCloseDisplay(x);
    return shown;
}

// A private X server and session bus for one run of Quenmira, with the bus's panel connection.
struct TraySession {
    XvfbServer x{{QStringLiteral("800x600x24")}};
    PrivateDBus sessionBus{PrivateDBus::Kind::session};
    PrivateDBus systemBus{PrivateDBus::Kind::system};
    QDBusConnection panel = sessionBus.connect(connectionName("panel"));
    QTemporaryDir home;
    QuenmiraRun run;

    bool ready(QString *why) const
    {
        if (!x.isRunning())
            *why = x.error();
        else if (!sessionBus.isRunning())
            *why = sessionBus.error();
        else if (!systemBus.isRunning())
            *why = systemBus.error();
        return why->isEmpty();
    }
    void start()
    {
        QProcessEnvironment env = applicationEnvironment(x.display(), home);
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), sessionBus.address());
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), systemBus.address());
        env.remove(QStringLiteral("XDG_SESSION_ID"));
        run.start(env);
    }
    // Whether the bus says that service belongs to Quenmira's process.
    bool isQuenmiras(const QString &service) const
    {
        return panel.interface()->servicePid(service).value() == uint(run.process.processId());
    }
};

} // namespace

class TestTrayIconFollowsItsHost : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theIconIsInTheTrayThatIsThere_data()
    {
        QTest::addColumn<QStringList>("changes");
        QTest::newRow("a StatusNotifier host replaced by an XEmbed tray") << QStringList{kWatcherComes, kStart, kWatcherLeaves, kTrayComes};
        QTest::newRow("an XEmbed tray replaced by a StatusNotifier host") << QStringList{kTrayComes, kStart, kTrayLeaves, kWatcherComes};
        QTest::newRow("a StatusNotifier host beside the XEmbed tray takes the icon and gives it back")
            << QStringList{kTrayComes, kStart, kWatcherComes, kWatcherLeaves};
        QTest::newRow("an XEmbed tray replaced by another") << QStringList{kTrayComes, kStart, kTrayReplaced};
        QTest::newRow("both there at start, then the XEmbed tray replaced and the StatusNotifier host leaving")
            << QStringList{kTrayComes, kWatcherComes, kStart, kTrayReplaced, kWatcherLeaves};
        const quint32 seed = qEnvironmentVariableIsSet("QUENMIRA_SEED") ? qEnvironmentVariable("QUENMIRA_SEED").toUInt()
                                                                        : QRandomGenerator::global()->generate();
        QTest::addRow("generated, seed %u", seed) << generatedChanges(seed, 16);
    }
    void theIconIsInTheTrayThatIsThere()
    {
        QFETCH(QStringList, changes);
        TraySession session;
        QString why;
        QVERIFY2(session.ready(&why), qPrintable(why));
        const XvfbServer &x = session.x;
        QuenmiraRun &run = session.run;

        std::unique_ptr<StandInStatusNotifierWatcher> watcher;
        std::unique_ptr<StandInXEmbedTray> tray;
        std::unique_ptr<StandInXEmbedTray> formerTray;
        qint64 slowest = 0;
        QString slowestAfter;
        for (const QString &change : std::as_const(changes)) {
            QElapsedTimer took;
            took.start();
            if (change == kStart) {
                session.start();
                QVERIFY(run.process.waitForStarted());
            } else if (change == kWatcherComes) {
                watcher = std::make_unique<StandInStatusNotifierWatcher>(session.panel);
                QVERIFY(watcher->isRegistered());
            } else if (change == kWatcherLeaves) {
                watcher.reset();
            } else if (change == kTrayComes || change == kTrayReplaced) {
                // A tray that takes the selection from another leaves that one running, without it.
                formerTray = std::move(tray);
                tray = std::make_unique<StandInXEmbedTray>(x.display(), 32);
                QVERIFY(tray->isReady());
            } else if (change == kTrayLeaves) {
                tray.reset();
            }
            if (run.process.state() == QProcess::NotRunning)
                continue;

            // Where the icon is now, as the hosts see it.
            const auto registered = [&] {
                return watcher && std::any_of(watcher->items.cbegin(), watcher->items.cend(),
                                              [&](const QString &service) { return session.isQuenmiras(service); });
            };
            const auto docked = [&](const std::unique_ptr<StandInXEmbedTray> &in) { return in ? in->icons().size() : 0; };
            QString where;
            QTRY_VERIFY2_WITH_TIMEOUT(
                [&] {
                    const bool inWatcher = registered();
                    const qsizetype inTray = docked(tray);
                    const qsizetype inFormerTray = docked(formerTray);
                    where = QStringLiteral("after \"%1\": registered %2, docked %3, in the former tray %4\n%5")
                                .arg(change)
                                .arg(inWatcher)
                                .arg(inTray)
                                .arg(inFormerTray)
                                .arg(QString::fromLocal8Bit(run.output));
                    if (inFormerTray != 0)
                        return false;
                    if (watcher)
                        return inWatcher && inTray == 0;
                    return inTray == (tray ? 1 : 0);
                }(),
                qPrintable(where), kStepTimeoutMs);
            if (change != kStart && took.elapsed() > slowest) {
                slowest = took.elapsed();
                slowestAfter = change;
            }
        }
        qInfo("The icon was in place at most %lld ms after a host changed (\"%s\")", slowest, qPrintable(slowestAfter));
        QVERIFY2(run.process.state() == QProcess::Running, run.output.constData());
        run.process.terminate();
        QVERIFY(waitForEnd(run.process));
        QCOMPARE(run.process.exitCode(), 0);
    }

    // A host that goes between Quenmira's question and Qt's own makes Qt settle on XEmbed windows
    // for the run: its icon is dropped, and Quenmira's own is docked in the XEmbed tray, alone.
    void whenQtSettlesOnXEmbedTheIconStillDocks()
    {
        TraySession session;
        QString why;
        QVERIFY2(session.ready(&why), qPrintable(why));
        StandInStatusNotifierWatcher watcher(session.panel);
        watcher.hostAnswers = {true, false};
        StandInXEmbedTray tray(session.x.display());
        session.start();
        QVERIFY(session.run.process.waitForStarted());
        QTRY_VERIFY2_WITH_TIMEOUT(session.run.output.contains("Qt did not show the tray icon as a StatusNotifierItem"),
                                  session.run.output.constData(), kStepTimeoutMs);
        // The icon shown is the last to ask (Qt's asked first, if at all).
        QTRY_VERIFY2_WITH_TIMEOUT(!tray.dockRequests().isEmpty() && tray.icons() == QList{tray.dockRequests().constLast()},
                                  session.run.output.constData(), kStepTimeoutMs);
        QVERIFY(watcher.items.isEmpty());
        QVERIFY2(!session.run.output.contains("No system tray is available"), session.run.output.constData());
        session.run.process.terminate();
        QVERIFY(waitForEnd(session.run.process));
    }

    // A plain click on the icon opens the tray menu, in either kind of tray; in an XEmbed tray a
    // right click does too.
    void aClickOnTheIconOpensTheMenu_data()
    {
        QTest::addColumn<QString>("click");
        QTest::newRow("StatusNotifierItem activated") << QString();
        QTest::newRow("XEmbed icon, left button") << QStringLiteral("1");
        QTest::newRow("XEmbed icon, right button") << QStringLiteral("3");
    }
    void aClickOnTheIconOpensTheMenu()
    {
        QFETCH(QString, click);
        if (!click.isEmpty() && QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            QSKIP("xdotool is missing (scripts/install-deps.sh installs it)");
        TraySession session;
        QString why;
        QVERIFY2(session.ready(&why), qPrintable(why));
        std::unique_ptr<StandInStatusNotifierWatcher> watcher;
        std::unique_ptr<StandInXEmbedTray> tray;
        if (click.isEmpty())
            watcher = std::make_unique<StandInStatusNotifierWatcher>(session.panel);
        else
            tray = std::make_unique<StandInXEmbedTray>(session.x.display());
        session.start();
        QVERIFY(session.run.process.waitForStarted());

        if (click.isEmpty()) {
            QTRY_VERIFY2_WITH_TIMEOUT(!watcher->items.isEmpty(), session.run.output.constData(), kStepTimeoutMs);
            QVERIFY(session.isQuenmiras(watcher->items.constFirst()));
            QDBusMessage activate =
                QDBusMessage::createMethodCall(watcher->items.constFirst(), QStringLiteral("/StatusNotifierItem"),
                                               QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Activate"));
            activate << 10 << 10;
            session.panel.asyncCall(activate);
        } else {
            QTRY_VERIFY2_WITH_TIMEOUT(tray->icons().size() == 1, session.run.output.constData(), kStepTimeoutMs);
            ChildProcess xdotool;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("DISPLAY"), session.x.display());
            xdotool.setProcessEnvironment(env);
            xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"),
                                                      QString::number(tray->icons().constFirst()), QStringLiteral("5"),
                                                      QStringLiteral("5"), QStringLiteral("click"), click});
            QVERIFY(xdotool.waitForFinished(kStepTimeoutMs));
            QCOMPARE(xdotool.exitCode(), 0);
        }
        QTRY_VERIFY2_WITH_TIMEOUT(popupShown(session.x.display()), session.run.output.constData(), kStepTimeoutMs);
        session.run.process.terminate();
        QVERIFY(waitForEnd(session.run.process));
    }
};

QTEST_GUILESS_MAIN(TestTrayIconFollowsItsHost)
#include "tst_TrayIconFollowsItsHost.moc"
