/*
 * Follows a LogindWatcher as it turns logind's D-Bus traffic into WorkspaceNotificationCenter
 * signals. One private system bus serves all the tests; on it a StandInLogind plays the service
 * and the watcher gets a connection of its own. Tests wait for the watcher to report that it found
 * a session, or that it could not, before they send or check anything, since a D-Bus signal is not
 * kept for a listener that subscribes later.
 */
#include "core/NotificationCenters.h"
#include "support/TestSupport.h"
#include "platform/linux/LogindWatcher.h"
#include "support/DBusStandIns.h"

#include <QSignalSpy>
#include <QTest>

using namespace quenmira;
using namespace quenmira::testing;

// logind's sleep signal and session property, from a stand-in on a private system bus.
class TestLogindWatcher : public QObject
{
    Q_OBJECT

private:
    // Shared by the tests, which pass different names to connect() so that their connections stay
    // apart.
    std::unique_ptr<PrivateDBus> m_bus;

private Q_SLOTS:
    void initTestCase()
    {
        // If the bus does not start, the failure here makes Qt Test skip the test functions.
        m_bus = std::make_unique<PrivateDBus>(PrivateDBus::Kind::system);
        QVERIFY2(m_bus->isRunning(), qPrintable(m_bus->error()));
    }

    void sleepAndWakeBecomeWorkspaceEvents()
    {
        StandInLogind logind(m_bus->connect(QStringLiteral("logind1")));
        QVERIFY(logind.isRegistered());
        WorkspaceNotificationCenter center;
        QStringList events;
        connect(&center, &WorkspaceNotificationCenter::willSleep, this, [&] { events << QStringLiteral("willSleep"); });
        connect(&center, &WorkspaceNotificationCenter::didWake, this, [&] { events << QStringLiteral("didWake"); });
        LogindWatcher watcher(center, m_bus->connect(QStringLiteral("watcher1")));
        // The spy must exist before the event loop runs, as wait() would miss an earlier emission.
        QSignalSpy found(&watcher, &LogindWatcher::sessionFound);
        QVERIFY(found.wait(kStepTimeoutMs));

        // In logind's protocol true announces the sleep and false follows on waking.
        logind.sendPrepareForSleep(true);
        QTRY_COMPARE(events, QStringList{QStringLiteral("willSleep")});
        logind.sendPrepareForSleep(false);
        QTRY_COMPARE(events, (QStringList{QStringLiteral("willSleep"), QStringLiteral("didWake")}));
    }

    void sessionActiveChangesBecomeResignAndBecomeActive()
    {
        StandInLogind logind(m_bus->connect(QStringLiteral("logind2")));
        QVERIFY(logind.isRegistered());
        WorkspaceNotificationCenter center;
        QStringList events;
        connect(&center, &WorkspaceNotificationCenter::sessionDidResignActive, this, [&] { events << QStringLiteral("resign"); });
        connect(&center, &WorkspaceNotificationCenter::sessionDidBecomeActive, this, [&] { events << QStringLiteral("active"); });
        // Must come before the watcher is created: a session id inherited from the desktop running
        // the tests could spare it the lookup by process id that is checked below.
        qunsetenv("XDG_SESSION_ID");
        LogindWatcher watcher(center, m_bus->connect(QStringLiteral("watcher2")));
        QSignalSpy found(&watcher, &LogindWatcher::sessionFound);
        QVERIFY(found.wait(kStepTimeoutMs));
        QCOMPARE(watcher.sessionPath(), StandInLogind::sessionPath());
        QVERIFY(logind.calls.contains(QStringLiteral("org.freedesktop.login1.Manager.GetSessionByPID")));
        // The first value only seeds the state.
        QCOMPARE(watcher.sessionActive(), std::optional<bool>(true));
        QVERIFY(events.isEmpty());

        logind.setSessionActive(false);
        QTRY_COMPARE(events, QStringList{QStringLiteral("resign")});
        // The repeated false must not add a second "resign". It would show up ahead of "active" in
        // the list compared below.
        logind.setSessionActive(false);
        logind.setSessionActive(true);
        QTRY_COMPARE(events, (QStringList{QStringLiteral("resign"), QStringLiteral("active")}));
    }

    void withoutLogindNothingIsPostedAndItSaysWhy()
    {
        WorkspaceNotificationCenter center;
        QSignalSpy sleeps(&center, &WorkspaceNotificationCenter::willSleep);
        // Set up before the watcher exists so the message cannot be missed; the test also fails if
        // it is not logged. The pattern stops at the colon, leaving the reason open.
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^Session changes are not followed: ")));
        LogindWatcher watcher(center, m_bus->connect(QStringLiteral("watcher3")));
        QSignalSpy unavailable(&watcher, &LogindWatcher::sessionUnavailable);
        QVERIFY(unavailable.wait(kStepTimeoutMs));
        QVERIFY(watcher.sessionPath().isEmpty());
        QCOMPARE(sleeps.count(), 0);
    }
};

QTEST_GUILESS_MAIN(TestLogindWatcher)
#include "tst_LogindWatcher.moc"
