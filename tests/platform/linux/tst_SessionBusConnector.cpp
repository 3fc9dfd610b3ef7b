// The session bus is connected to without waiting: a bus daemon that does not answer (stopped)
// leaves the caller's event loop free, one line says so after a while, and the connection comes
// on the caller's thread once the daemon answers; a bus that is not there answers at once. Each
// scenario connects, under a name of its own, to a private daemon.

#include "platform/linux/SessionBusConnector.h"
#include "support/DBusStandIns.h"
#include "support/TestSupport.h"
#include "support/VirtualTime.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <QUuid>

#include <csignal>
#include <memory>
#include <utility>

using namespace quenmira;
using namespace quenmira::testing;

namespace {

SessionBusConnector::Connect connectTo(const QString &address)
{
    const QString name = QUuid::createUuid().toString(QUuid::Id128);
    return [address, name] { return QDBusConnection::connectToBus(address, name); };
}

// A private bus daemon, stopped until resume() (or the end of the object): it does not answer.
struct StoppedBus {
    PrivateDBus bus{PrivateDBus::Kind::session};
    bool stopped = bus.isRunning() && ::kill(pid_t(bus.processId()), SIGSTOP) == 0;

    ~StoppedBus() { resume(); }
    bool resume() { return !std::exchange(stopped, false) || ::kill(pid_t(bus.processId()), SIGCONT) == 0; }
};

// What a connector answered: whether it is connected, once per answer.
struct Answers {
    QList<bool> connected;
    explicit Answers(SessionBusConnector &connector)
    {
        QObject::connect(&connector, &SessionBusConnector::answered, &connector,
                         [this](const QDBusConnection &bus) { connected.append(bus.isConnected()); });
    }
};

} // namespace

class TestSessionBusConnector : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aBusThatIsNotThereAnswersAtOnce()
    {
        VirtualScheduler time;
        SessionBusConnector connector(connectTo(QStringLiteral("unix:path=/nonexistent/bus")), time);
        Answers answers(connector);
        connector.start();
        QTRY_COMPARE_WITH_TIMEOUT(answers.connected, QList<bool>{false}, kStepTimeoutMs);
        QVERIFY(!connector.isWaiting());
    }

    void aStoppedBusIsWaitedForWithoutWaiting()
    {
        StoppedBus stopped;
        QVERIFY2(stopped.stopped, qPrintable(stopped.bus.error()));
        VirtualScheduler time;
        SessionBusConnector connector(connectTo(stopped.bus.address()), time);
        Answers answers(connector);
        connector.start(); // returns: the caller does not wait
        QVERIFY(connector.isWaiting());
        QTest::ignoreMessage(QtInfoMsg, "The session bus does not answer yet; what needs it joins when it does");
        time.advance(SessionBusConnector::slowAnswer);
        QCoreApplication::processEvents();
        QVERIFY(answers.connected.isEmpty());

        QVERIFY(stopped.resume());
        QTest::ignoreMessage(QtInfoMsg, "The session bus answered");
        QTRY_COMPARE_WITH_TIMEOUT(answers.connected, QList<bool>{true}, kStepTimeoutMs);
        QVERIFY(!connector.isWaiting());
    }

    // A bus that answers in time says nothing of its own, and a connector that went while its bus
    // was waited for hears nothing, whatever comes.
    void aConnectorThatWentIsNotTold()
    {
        StoppedBus stopped;
        QVERIFY2(stopped.stopped, qPrintable(stopped.bus.error()));
        VirtualScheduler time;
        auto gone = std::make_unique<SessionBusConnector>(connectTo(stopped.bus.address()), time);
        gone->start();
        gone.reset();
        QCOMPARE(time.pendingCount(), 0);
        QVERIFY(stopped.resume());

        // A second connection to the same daemon is made once Qt's bus thread is free: the first
        // one came through by then, and was told to nobody. Nothing is said of a bus that answered
        // in time.
        SessionBusConnector next(connectTo(stopped.bus.address()), time);
        Answers answers(next);
        next.start();
        QTRY_COMPARE_WITH_TIMEOUT(answers.connected, QList<bool>{true}, kStepTimeoutMs);
    }
};

QTEST_GUILESS_MAIN(TestSessionBusConnector)
#include "tst_SessionBusConnector.moc"
