#include "support/DBusMenuClient.h"
#include "support/DBusStandIns.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace quenmira::testing;

// The real binary on a private X server and a private D-Bus session in which a stand-in
// StatusNotifierWatcher is the desktop's tray: Qt registers the tray icon as a StatusNotifierItem
// and exports its menu over com.canonical.dbusmenu, which the test reads and clicks like a panel.
class TestTrayMenu : public QObject
{
    Q_OBJECT

private:
    struct Session {
        XvfbServer x;
        PrivateDBus sessionBus{PrivateDBus::Kind::session};
        PrivateDBus systemBus{PrivateDBus::Kind::system};
        QTemporaryDir home;
        QDBusConnection panel = sessionBus.connect(QStringLiteral("panel"));
        StandInStatusNotifierWatcher watcher{panel};
        QProcess process;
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

        void start()
        {
            QProcessEnvironment env = applicationEnvironment(x.display(), home);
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
                process.waitForFinished(3000);
            }
        }
    };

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
    void trayMenuListsTheItemsAndQuitEndsCleanly()
    {
        Session s;
        QString why;
        QVERIFY2(s.ready(&why), qPrintable(why));
        QSignalSpy registered(&s.watcher, &StandInStatusNotifierWatcher::itemRegistered);
        s.start();
        QVERIFY(s.process.waitForStarted());
        QVERIFY2(registered.wait(15000), s.output.constData());
        const QString item = registered.first().first().toString();

        DBusMenuClient menu(s.panel, item, QStringLiteral("/MenuBar"));
        QVERIFY(menu.aboutToShow(0));
        QVERIFY(menu.event(0, QStringLiteral("opened")));
        QString error;
        std::optional<DBusMenuNode> layout = menu.layout(&error);
        QVERIFY2(layout, qPrintable(error));
        QCOMPARE(layout->outline(), expectedMenuWhileOff());
        QVERIFY2(!s.output.contains("No system tray is available"), s.output.constData());

        const std::optional<DBusMenuNode> quit = layout->find(QStringLiteral("Quit Quenmira"));
        QVERIFY(quit);
        QVERIFY(menu.event(quit->id, QStringLiteral("clicked")));
        QTRY_VERIFY_WITH_TIMEOUT(s.process.state() == QProcess::NotRunning, 10000);
        QCOMPARE(s.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(s.process.exitCode(), 0);
        QVERIFY2(s.output.contains("Quit requested"), s.output.constData());
        QVERIFY2(s.output.indexOf("Quit requested") < s.output.indexOf("Quenmira terminated cleanly"), s.output.constData());
    }

    void withoutATrayTheAdvancedSettingsOpen()
    {
        XvfbServer x;
        QVERIFY2(x.isRunning(), qPrintable(x.error()));
        PrivateDBus sessionBus(PrivateDBus::Kind::session);
        QVERIFY2(sessionBus.isRunning(), qPrintable(sessionBus.error()));
        QTemporaryDir home;
        QProcess p;
        QProcessEnvironment env = applicationEnvironment(x.display(), home);
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), sessionBus.address());
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        QByteArray out;
        connect(&p, &QProcess::readyRead, this, [&] { out += p.readAll(); });
        p.start(builtExecutable(QStringLiteral("quenmira")), {});
        QVERIFY(p.waitForStarted());
        QTRY_VERIFY2_WITH_TIMEOUT(out.contains("No system tray is available; opening Advanced Settings"), out.constData(), 15000);
        // The window is on the X server.
        QProcess xprop;
        xprop.setProcessEnvironment(env);
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                xprop.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
                xprop.waitForFinished(5000);
                return xprop.readAllStandardOutput().contains("\"Advanced Settings\"");
            }(),
            10000);
        p.terminate();
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestTrayMenu)
#include "tst_TrayMenu.moc"
