/*
 * Drives LaunchAtLoginController against a scripted login-item service and checks which service
 * calls it makes, what it publishes and how long an error text lasts. The fixture owns the script
 * and the call log, and the fake service handed to the controller points at both, so a test can
 * change the answers and read the log afterwards. Setting the switch asks for the status, acts on
 * it and asks again; a refresh picks up changes made elsewhere.
 */
#include "app/LaunchAtLoginController.h"

#include <QSignalSpy>
#include <QTest>

using namespace quenmira;
using Status = LaunchAtLoginStatus;

// Lets QVariant carry the enum, as the Status columns of the data tables need; the macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(quenmira::LaunchAtLoginStatus)

namespace {

// A login-item service whose answers the test scripts; it records every call.
struct FakeService final : LaunchAtLoginServing {
    // The current status, the status each successful call leads to, and the errors to report. An
    // error left unset means that the call succeeds.
    struct Script {
        Status status = Status::disabled;
        Status statusAfterRegister = Status::enabled;
        Status statusAfterUnregister = Status::disabled;
        std::optional<QString> registerError;
        std::optional<QString> unregisterError;
    };
    // Neither pointer is owned: script and log belong to the fixture and must outlive the service.
    Script *script;
    QStringList *calls;
    FakeService(Script *s, QStringList *c) : script(s), calls(c) {}
    // Logging from a const method works because the list is reached through a pointer.
    Status status() const override
    {
        *calls << QStringLiteral("status");
        return script->status;
    }
    std::optional<QString> registerItem() override
    {
        *calls << QStringLiteral("register");
        // A failed call leaves the status as it was, so the controller's next query finds the old
        // one.
        if (!script->registerError)
            script->status = script->statusAfterRegister;
        return script->registerError;
    }
    std::optional<QString> unregisterItem() override
    {
        *calls << QStringLiteral("unregister");
        if (!script->unregisterError)
            script->status = script->statusAfterUnregister;
        return script->unregisterError;
    }
};

struct Fixture {
    FakeService::Script script;
    QStringList calls;
    int opened = 0;
    // Declared last so that it is destroyed first, while the script and log its service points at
    // still exist.
    std::unique_ptr<LaunchAtLoginController> controller;
    explicit Fixture(Status initial)
    {
        // Set before the controller is built, which takes its starting status from the service.
        script.status = initial;
        controller = std::make_unique<LaunchAtLoginController>(std::make_unique<FakeService>(&script, &calls),
                                                               [this] { ++opened; });
        // Drops the calls made during construction, so the expected lists hold only what a test
        // sets off.
        calls.clear();
    }
};

} // namespace

class TestLaunchAtLoginController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { qRegisterMetaType<Status>(); }

    void setEnabledActsOnTheCurrentStatus_data()
    {
        QTest::addColumn<Status>("initial");
        QTest::addColumn<bool>("enable");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<int>("opened");
        QTest::addColumn<Status>("published");
        const QString s = QStringLiteral("status"), r = QStringLiteral("register"), u = QStringLiteral("unregister");
        // Already in the wanted state: one query to decide, one to publish, and no registration
        // between them.
        QTest::newRow("on while enabled") << Status::enabled << true << QStringList{s, s} << 0 << Status::enabled;
        // Registering again would not grant the approval, so the settings are opened instead and
        // the status stays pending.
        QTest::newRow("on while approval pending opens settings")
            << Status::requiresApproval << true << QStringList{s, s} << 1 << Status::requiresApproval;
        QTest::newRow("on while disabled registers") << Status::disabled << true << QStringList{s, r, s} << 0 << Status::enabled;
        // Unavailable does not block an attempt; the scripted registration succeeds and the second
        // query finds enabled.
        QTest::newRow("on while unavailable tries") << Status::unavailable << true << QStringList{s, r, s} << 0 << Status::enabled;
        QTest::newRow("off while disabled") << Status::disabled << false << QStringList{s, s} << 0 << Status::disabled;
        QTest::newRow("off while enabled") << Status::enabled << false << QStringList{s, u, s} << 0 << Status::disabled;
        // A pending item is already registered, so switching off has to unregister it, unlike the
        // disabled case.
        QTest::newRow("off while approval pending") << Status::requiresApproval << false << QStringList{s, u, s} << 0 << Status::disabled;
        QTest::newRow("off while unavailable") << Status::unavailable << false << QStringList{s, u, s} << 0 << Status::disabled;
    }

    void setEnabledActsOnTheCurrentStatus()
    {
        QFETCH(Status, initial);
        QFETCH(bool, enable);
        QFETCH(QStringList, calls);
        QFETCH(int, opened);
        QFETCH(Status, published);
        Fixture f(initial);
        // Answered from the controller's stored value; a query here would add a status entry to
        // the log compared below.
        QCOMPARE(f.controller->status(), initial);
        QSignalSpy statusSpy(f.controller.get(), &LaunchAtLoginController::statusChanged);
        QSignalSpy errorSpy(f.controller.get(), &LaunchAtLoginController::errorMessageChanged);
        f.controller->setEnabled(enable);
        QCOMPARE(f.calls, calls);
        QCOMPARE(f.opened, opened);
        QCOMPARE(f.controller->status(), published);
        // The status is published even when unchanged; the error text is cleared (and published) first.
        QCOMPARE(statusSpy.count(), 1);
        QCOMPARE(errorSpy.count(), 1);
        QVERIFY(!f.controller->errorMessage());
    }

    void aFailedRegistrationShowsThePlatformTextUntilTheNextChange()
    {
        Fixture f(Status::unavailable);
        f.script.registerError = QStringLiteral("Permission denied");
        QSignalSpy statusSpy(f.controller.get(), &LaunchAtLoginController::statusChanged);
        // Unavailable leads to a registration attempt, which fails, so the status is still
        // unavailable and is published once with the error text set.
        f.controller->setEnabled(true);
        QCOMPARE(f.controller->errorMessage(), std::optional<QString>(QStringLiteral("Permission denied")));
        QCOMPARE(f.controller->status(), Status::unavailable);
        QCOMPARE(statusSpy.count(), 1);

        // A refresh that still finds unavailable keeps the text; the next change clears it.
        f.controller->refresh();
        QVERIFY(f.controller->errorMessage());
        // From here the script lets registration succeed, so the next attempt ends in enabled.
        f.script.registerError.reset();
        f.controller->setEnabled(true);
        QVERIFY(!f.controller->errorMessage());
        QCOMPARE(f.controller->status(), Status::enabled);
    }

    void aRegistrationTheSystemIgnoresPublishesDisabledWithoutError()
    {
        Fixture f(Status::disabled);
        // The service reports success but stays disabled; the controller must publish what it
        // finds, not what it asked for.
        f.script.statusAfterRegister = Status::disabled;
        f.controller->setEnabled(true);
        QCOMPARE(f.calls, (QStringList{QStringLiteral("status"), QStringLiteral("register"), QStringLiteral("status")}));
        QCOMPARE(f.controller->status(), Status::disabled);
        QVERIFY(!f.controller->errorMessage());
    }

    void refreshPublishesOnlyChangesAndClearsErrorsOnSettledStatuses_data()
    {
        QTest::addColumn<Status>("found");
        QTest::addColumn<int>("statusSignals");
        QTest::addColumn<bool>("errorKept");
        // The text survives while the item is still pending or unavailable, and goes once it is
        // found enabled or disabled.
        QTest::newRow("unchanged requiresApproval") << Status::requiresApproval << 0 << true;
        QTest::newRow("approved") << Status::enabled << 1 << false;
        QTest::newRow("removed elsewhere") << Status::disabled << 1 << false;
        QTest::newRow("unavailable") << Status::unavailable << 1 << true;
    }

    void refreshPublishesOnlyChangesAndClearsErrorsOnSettledStatuses()
    {
        QFETCH(Status, found);
        QFETCH(int, statusSignals);
        QFETCH(bool, errorKept);
        Fixture f(Status::requiresApproval);
        f.script.unregisterError = QStringLiteral("Operation not permitted");
        // The scripted failure puts an error text in place and leaves the status at
        // requiresApproval, the starting point for every row.
        f.controller->setEnabled(false);
        QVERIFY(f.controller->errorMessage());
        // Changes the status behind the controller's back, as the user or the system could.
        f.script.status = found;
        // Created after setEnabled, whose own publication would otherwise be counted: the approved
        // row expects exactly one signal, from the refresh.
        QSignalSpy statusSpy(f.controller.get(), &LaunchAtLoginController::statusChanged);
        f.controller->refresh();
        QCOMPARE(statusSpy.count(), statusSignals);
        QCOMPARE(f.controller->status(), found);
        QCOMPARE(bool(f.controller->errorMessage()), errorKept);
    }
};

QTEST_GUILESS_MAIN(TestLaunchAtLoginController)
#include "tst_LaunchAtLoginController.moc"
