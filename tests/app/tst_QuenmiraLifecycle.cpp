/*
 * Checks that launch, sleep, wake, display change and termination each turn into an exact, ordered
 * list of calls on the composition root. A fake root writes its calls down as text, and the
 * fixture connects it to a real delegate through the lifecycle hooks, then raises events by
 * emitting notification signals or calling the delegate. The launch sequence runs on a later turn
 * of the event loop, so events have to be processed before the record is read. After a fixture
 * launch the record is emptied, and a test then sees only what its own event caused.
 */
#include "app/QuenmiraCommands.h"
#include "app/QuenmiraLifecycle.h"

#include <QTest>

using namespace quenmira;
using namespace std::chrono_literals;

namespace {

// A composition root whose controllers only write down what they were asked to do.
struct FakeRoot final : LifecycleControlling {
    // Calls in the order they arrived, with their arguments in the text. The two query methods
    // leave no entry, so reading a flag never disturbs a comparison.
    QStringList calls;
    // Tests set both flags after launch as well and expect the next event to follow them, so the
    // hooks have to ask the root each time instead of keeping the launch values.
    bool disablesDithering = false;
    bool locationRefresh = false;

    bool disablesTemporalDithering() const override { return disablesDithering; }
    bool wantsLocationRefresh() const override { return locationRefresh; }
    void applyTemporalDitheringSwitchOff() override { calls << QStringLiteral("dithering.apply(true)"); }
    void startEffectSuppression() override { calls << QStringLiteral("suppression.start"); }
    void startAutomationInbox() override { calls << QStringLiteral("inbox.start"); }
    void handStoredSettingsToDailyCycle() override { calls << QStringLiteral("cycle.handOverStoredSettings"); }
    void refreshLocationIfAuthorized() override { calls << QStringLiteral("location.refreshIfAuthorized"); }
    void startUpdateController() override { calls << QStringLiteral("updates.start"); }
    void cancelLearningSession() override { calls << QStringLiteral("learning.cancel"); }
    void suspendDailyCycle() override { calls << QStringLiteral("cycle.suspend"); }
    void resumeDailyCycle() override { calls << QStringLiteral("cycle.resume"); }
    void checkForUpdateIfDue() override { calls << QStringLiteral("updates.checkIfDue"); }
    void scheduleTemporalDitheringReapply(bool disables, Duration delay) override
    {
        // The bool is formatted as a number: true with a count of 1000 gives
        // "dithering.scheduleReapply(1,1000ms)".
        calls << QStringLiteral("dithering.scheduleReapply(%1,%2ms)").arg(disables).arg(delay.count());
    }
    void resetAmbientLightForDisplayChange() override { calls << QStringLiteral("cycle.resetAmbientLight"); }
};

// A delegate wired to a fake root through the hooks, as the application wires it.
struct Fixture {
    WorkspaceNotificationCenter workspace;
    ApplicationNotificationCenter application;
    QuenmiraAppDelegate delegate{workspace, application};
    std::shared_ptr<FakeRoot> root = std::make_shared<FakeRoot>();
    // With testHost true the launch sequence leaves out updates.start, so that is the default
    // here. The fixture must stay the only strong owner of the root, since one test drops it and
    // expects it to be destroyed.
    explicit Fixture(bool testHost = true) { delegate.setHooks(makeLifecycleHooks(root, testHost)); }
    void launch()
    {
        // ignoreMessage also fails the test when the message never comes, so this checks the log
        // line too.
        QTest::ignoreMessage(QtInfoMsg, "Quenmira launched");
        delegate.applicationDidFinishLaunching();
        // Runs the deferred launch sequence now. Without this its calls would arrive after the
        // clear and mix with those of the event under test.
        QCoreApplication::processEvents();
        root->calls.clear();
    }
};

// What one wake records while both flags are false: the 0 is the dithering flag, and no location
// refresh follows.
const QStringList kResumeThenWake{QStringLiteral("cycle.resume"), QStringLiteral("updates.checkIfDue"),
                                  QStringLiteral("dithering.scheduleReapply(0,1000ms)")};

} // namespace

class TestQuenmiraLifecycle : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void launchRunsTheSequenceInOrderOnALaterTurn_data()
    {
        QTest::addColumn<bool>("disablesDithering");
        QTest::addColumn<bool>("locationRefresh");
        QTest::addColumn<bool>("testHost");
        QTest::addColumn<QStringList>("calls");
        const QString dither = QStringLiteral("dithering.apply(true)"), location = QStringLiteral("location.refreshIfAuthorized");
        // The daily cycle has every stored setting (the switch last) before a location request goes out.
        const QStringList head{QStringLiteral("suppression.start"), QStringLiteral("inbox.start"),
                               QStringLiteral("cycle.handOverStoredSettings")};
        // A test host stops after the settings hand-over; updates.start is expected only in the
        // rows where testHost is false.
        QTest::newRow("defaults, test host") << false << false << true << head;
        QTest::newRow("defaults, no test host") << false << false << false << head + QStringList{QStringLiteral("updates.start")};
        // Both optional steps together: dithering comes before the three common calls and the
        // location request after them, which makes six calls with updates.start.
        QTest::newRow("dithering off, location on")
            << true << true << false << QStringList{dither} + head + QStringList{location, QStringLiteral("updates.start")};
    }

    void launchRunsTheSequenceInOrderOnALaterTurn()
    {
        QFETCH(bool, disablesDithering);
        QFETCH(bool, locationRefresh);
        QFETCH(bool, testHost);
        QFETCH(QStringList, calls);
        Fixture f(testHost);
        // The flags must be set before the events are processed, because the launch sequence reads
        // them to choose its optional steps.
        f.root->disablesDithering = disablesDithering;
        f.root->locationRefresh = locationRefresh;
        QTest::ignoreMessage(QtInfoMsg, "Quenmira launched");
        f.delegate.applicationDidFinishLaunching();
        // Nothing may reach the root from inside the launch callback itself; the calls come with
        // the next turn.
        QVERIFY(f.root->calls.isEmpty());
        QCoreApplication::processEvents();
        QCOMPARE(f.root->calls, calls);
    }

    void sleepAndSessionResignSuspend()
    {
        Fixture f;
        f.launch();
        // Learning is cancelled before the cycle is suspended, and QCOMPARE on the lists checks
        // this order as well as the content.
        const QStringList sleep{QStringLiteral("learning.cancel"), QStringLiteral("cycle.suspend")};
        Q_EMIT f.workspace.willSleep();
        QCOMPARE(f.root->calls, sleep);
        f.root->calls.clear();
        Q_EMIT f.workspace.sessionDidResignActive();
        QCOMPARE(f.root->calls, sleep);
    }

    void wakeAndSessionActiveRunResumeThenWake()
    {
        Fixture f;
        f.launch();
        Q_EMIT f.workspace.didWake();
        QCOMPARE(f.root->calls, kResumeThenWake);
        f.root->calls.clear();
        Q_EMIT f.workspace.sessionDidBecomeActive();
        QCOMPARE(f.root->calls, kResumeThenWake);
        f.root->calls.clear();
        // Each notification runs the pair: nothing is merged.
        Q_EMIT f.workspace.didWake();
        // Two notifications in a row must give six calls, two full runs of three.
        Q_EMIT f.workspace.screensDidWake();
        QCOMPARE(f.root->calls, kResumeThenWake + kResumeThenWake);
    }

    void wakeWithTheSwitchOffChosenAndLocationOnReappliesAndRefreshes()
    {
        Fixture f;
        f.launch();
        f.root->disablesDithering = true;
        f.root->locationRefresh = true;
        Q_EMIT f.workspace.didWake();
        QCOMPARE(f.root->calls, (QStringList{QStringLiteral("cycle.resume"), QStringLiteral("updates.checkIfDue"),
                                             QStringLiteral("dithering.scheduleReapply(1,1000ms)"),
                                             QStringLiteral("location.refreshIfAuthorized")}));
    }

    void applicationBecomingActiveOnlyResumes()
    {
        Fixture f;
        f.launch();
        // Activation comes as a direct call, not through a notification center, and brings neither
        // an update check nor a dithering reapply.
        f.delegate.applicationDidBecomeActive();
        QCOMPARE(f.root->calls, QStringList{QStringLiteral("cycle.resume")});
    }

    void displayChangeResetsAmbientAndReappliesDitheringOnly()
    {
        Fixture f;
        f.launch();
        f.root->disablesDithering = true;
        Q_EMIT f.application.didChangeScreenParameters();
        QCOMPARE(f.root->calls, (QStringList{QStringLiteral("cycle.resetAmbientLight"),
                                             QStringLiteral("dithering.scheduleReapply(1,1000ms)")}));
    }

    void observersLiveFromLaunchToTermination()
    {
        Fixture f;
        // Emitted before launch, when the delegate is not observing yet, so the record has to stay
        // empty.
        Q_EMIT f.workspace.willSleep();
        Q_EMIT f.application.didChangeScreenParameters();
        QVERIFY(f.root->calls.isEmpty());
        f.launch();
        QVERIFY(f.delegate.isObserving());
        QTest::ignoreMessage(QtInfoMsg, "Quenmira terminated cleanly");
        f.delegate.applicationWillTerminate();
        QVERIFY(!f.delegate.isObserving());
        // The launch helper emptied the record, so the empty list below covers both these signals
        // and the termination call.
        Q_EMIT f.workspace.willSleep();
        Q_EMIT f.workspace.didWake();
        Q_EMIT f.application.didChangeScreenParameters();
        QVERIFY(f.root->calls.isEmpty());
    }

    void hooksDoNothingOnceTheRootIsGone()
    {
        Fixture f;
        f.launch();
        // expired() turns true only if no hook holds a strong reference to the root.
        std::weak_ptr<FakeRoot> weak = f.root;
        f.root.reset();
        QVERIFY(weak.expired());
        // There is no record left to compare: the test passes if none of these events touches the
        // destroyed root. The launch line is still expected, as logging does not depend on the
        // root.
        Q_EMIT f.workspace.willSleep();
        Q_EMIT f.workspace.didWake();
        f.delegate.applicationDidBecomeActive();
        QTest::ignoreMessage(QtInfoMsg, "Quenmira launched");
        f.delegate.applicationDidFinishLaunching();
        QCoreApplication::processEvents();
    }

    void quitLogsThenTerminates()
    {
        QStringList order;
        // The closure only records, so the test process carries on after quit().
        QuenmiraCommands commands([&] { order << QStringLiteral("terminate"); });
        QTest::ignoreMessage(QtInfoMsg, "Quit requested");
        commands.quit();
        QCOMPARE(order, QStringList{QStringLiteral("terminate")});
    }
};

// Creates a QCoreApplication without a GUI, which is enough for processEvents().
QTEST_GUILESS_MAIN(TestQuenmiraLifecycle)
#include "tst_QuenmiraLifecycle.moc"
