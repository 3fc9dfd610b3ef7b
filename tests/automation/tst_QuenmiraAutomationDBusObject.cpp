/*
 * Calls the automation object over a real D-Bus session bus started for the test and checks the
 * replies, the error names and texts, and the state behind them. One process holds both ends: the
 * object is registered on a server connection, and calls go out on a separate client connection
 * while the event loop keeps running to serve them. A call passes from the bus through the object
 * to the service of an AutomationRig, whose state the tests read directly. Registration has to
 * succeed before the first call.
 */
#include "automation/AutomationRig.h"
#include "support/TestSupport.h"
#include "automation/QuenmiraAutomationDBusObject.h"
#include "support/DBusStandIns.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace quenmira;
using test::AutomationRig;
using quenmira::testing::PrivateDBus;

namespace {

// Connection names are taken once per process.
QString connectionName(const char *role)
{
    // Shared by both roles, so the first rig gets server-1 and client-2 and the next one server-3
    // and client-4.
    static int count = 0;
    return QStringLiteral("%1-%2").arg(QLatin1String(role)).arg(++count);
}

// The object over service on a private bus, called from a second connection of this process
// without blocking the event loop that serves it.
struct BusRig {
    // The members are set up in the order they are declared: the bus has to run before the
    // connections are made. Destruction goes the other way, so the object goes while its
    // connections and the bus still exist.
    explicit BusRig(QuenmiraAutomationService *service) : object(service) {}

    PrivateDBus bus{PrivateDBus::Kind::session};
    QDBusConnection server = bus.connect(connectionName("server"));
    QDBusConnection client = bus.connect(connectionName("client"));
    QuenmiraAutomationDBusObject object;

    QDBusMessage call(const QString &method, const QVariantList &arguments = {})
    {
        QDBusMessage message = QDBusMessage::createMethodCall(QuenmiraAutomationDBusObject::serviceName(),
                                                              QuenmiraAutomationDBusObject::objectPath(),
                                                              QuenmiraAutomationDBusObject::interfaceName(), method);
        message.setArguments(arguments);
        // A blocking call would stop the very event loop that has to deliver and answer it, and so
        // would end in a timeout.
        QDBusPendingCall pending = client.asyncCall(message, quenmira::testing::kStepTimeoutMs);
        // Waits one second longer than the call's own timeout, so a call without an answer
        // normally ends as a D-Bus error reply. The empty message, whose type is invalid, is left
        // for the case that not even this arrives.
        if (!QTest::qWaitFor([&] { return pending.isFinished(); }, quenmira::testing::kStepTimeoutMs + 1000))
            return {};
        return pending.reply();
    }
};

} // namespace

// Each test starts a bus of its own, so the service name is free again every time.
class TestQuenmiraAutomationDBusObject : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void callsReachTheService()
    {
        AutomationRig rig;
        BusRig b(&rig.service);
        QString why;
        QVERIFY2(b.bus.isRunning(), qPrintable(b.bus.error()));
        QVERIFY2(b.object.registerOn(b.server, &why), qPrintable(why));

        QDBusMessage reply = b.call(QStringLiteral("GetStatus"));
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QCOMPARE(reply.arguments().value(0).toString(),
                 QStringLiteral("Quenmira is on in manual mode. Warmth is 40 percent and dimming is 40 percent."));

        // Only the status returns text; the others return nothing.
        reply = b.call(QStringLiteral("SetLevel"), {QStringLiteral("warmth"), 150.0});
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QVERIFY(reply.arguments().isEmpty());
        QCOMPARE(rig.state.comfortSettings().warmth.nightStrength, 1.0);

        // QtDBus sends a number in the type its variant holds, so the cast makes this a 64-bit
        // integer where a plain literal would go out as 32 bits.
        reply = b.call(QStringLiteral("Pause"), {qlonglong(2000)});
        QCOMPARE(reply.errorName(), QStringLiteral("app.quenmira.Quenmira.Error.InvalidValue"));
        QCOMPARE(reply.errorMessage(), QStringLiteral("Pause duration must be between 1 and 1440 minutes."));
        QCOMPARE(b.call(QStringLiteral("Pause"), {qlonglong(60)}).type(), QDBusMessage::ReplyMessage);
        // Refused because of the pause just accepted; the 60 minutes in the text come from that
        // call, not from the refused 2000.
        reply = b.call(QStringLiteral("AdjustLevel"), {QStringLiteral("dimming"), 5.0});
        QCOMPARE(reply.errorName(), QStringLiteral("app.quenmira.Quenmira.Error.EffectsSuppressed"));
        QCOMPARE(reply.errorMessage(), QStringLiteral("Quenmira effects are currently suppressed: Paused \u00b7 60 min left."));

        // Switching on while paused succeeds and the effects stay suppressed.
        QCOMPARE(b.call(QStringLiteral("SetPower"), {QStringLiteral("on")}).type(), QDBusMessage::ReplyMessage);
        QVERIFY(rig.service.status().effectsSuppressed);

        // The words are case-sensitive. An unknown word gets the standard D-Bus error for invalid
        // arguments, while the number out of range above got one of the application's own errors.
        reply = b.call(QStringLiteral("SetMode"), {QStringLiteral("Automatic")});
        QCOMPARE(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
        QCOMPARE(rig.state.comfortSettings().mode, ComfortMode::manual);

        // The caller is answered before the window is built, which may take longer than it waits.
        QSignalSpy opened(&b.object, &QuenmiraAutomationDBusObject::advancedSettingsRequested);
        // Called directly and not over the bus, so no event loop runs before the next line. A
        // count of zero there shows that the signal is put off until control returns to the loop.
        b.object.OpenAdvancedSettings();
        QCOMPARE(opened.count(), 0);
        QTRY_COMPARE(opened.count(), 1);
        QCOMPARE(b.call(QStringLiteral("OpenAdvancedSettings")).type(), QDBusMessage::ReplyMessage);
        // The reply may arrive before the signal is emitted, so the second one is waited for as
        // well.
        QTRY_COMPARE(opened.count(), 2);
    }

    // Once the service is gone (the application is ending) every intent is refused as unavailable.
    void withoutTheServiceEveryIntentIsUnavailable()
    {
        // Held by pointer so that the service can be destroyed while the object stays registered.
        auto rig = std::make_unique<AutomationRig>();
        BusRig b(&rig->service);
        QString why;
        QVERIFY2(b.object.registerOn(b.server, &why), qPrintable(why));
        // Shows that the object can be reached, so the errors below come from the missing service
        // and not from a failed registration.
        QCOMPARE(b.call(QStringLiteral("GetStatus")).type(), QDBusMessage::ReplyMessage);

        // Nothing tells the object about this; it must notice by itself that its service is gone
        // and still answer.
        rig.reset();
        QDBusMessage reply = b.call(QStringLiteral("GetStatus"));
        QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
        QCOMPARE(reply.errorName(), QStringLiteral("app.quenmira.Quenmira.Error.Unavailable"));
        QCOMPARE(reply.errorMessage(), QStringLiteral("Quenmira automation is not available yet."));
        QCOMPARE(b.call(QStringLiteral("Resume")).errorName(), QStringLiteral("app.quenmira.Quenmira.Error.Unavailable"));
        QCOMPARE(b.call(QStringLiteral("SetPower"), {QStringLiteral("off")}).errorName(),
                 QStringLiteral("app.quenmira.Quenmira.Error.Unavailable"));
    }

    // A bad argument is quoted back only as a short prefix, however large it is, and refused at once.
    void aHugeBadArgumentGetsAShortError_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariantList>("arguments");
        QTest::addColumn<QString>("expected");
        // 8,388,608 characters, of which the error may quote only the first 64, followed by an
        // ellipsis.
        const QString huge(8 * 1024 * 1024, QLatin1Char('x'));
        const QString quoted = QStringLiteral("\"") + QString(64, QLatin1Char('x')) + QStringLiteral("\u2026\"");
        QTest::newRow("power") << QStringLiteral("SetPower") << QVariantList{huge}
                               << quoted + QStringLiteral(" is not a valid power: use \"on\" or \"off\".");
        QTest::newRow("mode") << QStringLiteral("SetMode") << QVariantList{huge}
                              << quoted + QStringLiteral(" is not a valid mode: use \"automatic\" or \"manual\".");
        // The amount is valid, so the effect name is the only thing to refuse.
        QTest::newRow("effect") << QStringLiteral("AdjustLevel") << QVariantList{huge, 5.0}
                                << quoted + QStringLiteral(" is not a valid effect: use \"warmth\" or \"dimming\".");
        // A cut that would fall inside a character made of two UTF-16 units comes before it.
        const QString emoji = QStringLiteral("\U0001F31E");
        // The 63 letters leave room for one more unit, but the next character takes two, the 64th
        // and 65th. A cut after 64 would keep half of it, so the quote ends after 63.
        QTest::newRow("surrogate pair at the cut")
            << QStringLiteral("SetLevel") << QVariantList{QString(63, QLatin1Char('y')) + emoji + QStringLiteral("tail"), 5.0}
            << QStringLiteral("\"") + QString(63, QLatin1Char('y')) + QStringLiteral("\u2026\" is not a valid effect: use \"warmth\" or \"dimming\".");
        // Nine characters stay under the limit, so there is no ellipsis.
        QTest::newRow("short value quoted whole") << QStringLiteral("SetMode") << QVariantList{QStringLiteral("Automatic")}
                                                  << QStringLiteral("\"Automatic\" is not a valid mode: use \"automatic\" or \"manual\".");
    }

    void aHugeBadArgumentGetsAShortError()
    {
        QFETCH(QString, method);
        QFETCH(QVariantList, arguments);
        QFETCH(QString, expected);
        AutomationRig rig;
        BusRig b(&rig.service);
        QString why;
        QVERIFY2(b.object.registerOn(b.server, &why), qPrintable(why));

        QElapsedTimer timer;
        // Measures the whole round trip, which includes sending the large argument over the bus.
        timer.start();
        const QDBusMessage reply = b.call(method, arguments);
        const qint64 elapsed = timer.elapsed();
        QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
        QCOMPARE(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
        QCOMPARE(reply.errorMessage(), expected);
        // Echoing the value back took seconds per megabyte; a loaded machine still answers well within this.
        QVERIFY2(elapsed < 20000, qPrintable(QStringLiteral("the refusal took %1 ms").arg(elapsed)));
        QCOMPARE(rig.state.comfortSettings().mode, ComfortMode::manual);
    }

    void secondOwnerIsRefused()
    {
        AutomationRig rig;
        BusRig b(&rig.service);
        QString why;
        QVERIFY(b.object.registerOn(b.server, &why));
        QuenmiraAutomationDBusObject other(&rig.service);
        // A bus name has one owner at a time. The client connection counts as a different peer
        // from the server connection, so its request for the name is turned down and the reason is
        // reported.
        QVERIFY(!other.registerOn(b.client, &why));
        QVERIFY(!why.isEmpty());
    }
};

// The QCoreApplication created here provides the event loop that both connections depend on.
QTEST_GUILESS_MAIN(TestQuenmiraAutomationDBusObject)
#include "tst_QuenmiraAutomationDBusObject.moc"
