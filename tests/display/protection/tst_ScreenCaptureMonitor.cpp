/*
 * Checks that constructing a capture monitor has no side effects, and that a display analysis
 * session reports its state and cleans up after itself. Counting lambdas record calls a monitor
 * might make, and a fake engine writes to an EngineLog that outlives it. Delayed work goes to a
 * VirtualScheduler that the test advances by hand. Declaration order matters: logs and schedulers
 * come before the objects that refer to them, and so are destroyed after them.
 */
#include "display/UniformDisplayDimmingController.h"
#include "display/protection/ContentOverlayController.h"
#include "display/protection/DisplayAnalysisSession.h"
#include "display/protection/ScreenCaptureMonitor.h"
#include "support/VirtualTime.h"

#include <QTest>

using namespace quenmira;

namespace {

// What happened to a fake capture engine, kept apart from it so it can be read after the engine is gone.
struct EngineLog {
    int starts = 0;
    // Starts as true so that the later check fails unless an engine's destructor has run and found
    // both callbacks empty.
    bool hadCallbacksAtDestruction = true;
};

class FakeCaptureEngine final : public ScreenCaptureEngineProtocol
{
public:
    explicit FakeCaptureEngine(EngineLog &log) : m_log(log) {}
    // One callback left behind is enough to set the flag.
    ~FakeCaptureEngine() override { m_log.hadCallbacksAtDestruction = bool(m_onMetrics) || bool(m_onStopped); }
    void setOnMetrics(std::function<void(const LuminanceMetrics &)> f) override { m_onMetrics = std::move(f); }
    void setOnStopped(std::function<void(const QString &)> f) override { m_onStopped = std::move(f); }
    void startCapture(quint32, ScreenStreamCompletion completion) override
    {
        ++m_log.starts;
        completion(std::nullopt);
    }
    void stopCapture(ScreenStreamCompletion completion) override { completion(std::nullopt); }

private:
    EngineLog &m_log;
    std::function<void(const LuminanceMetrics &)> m_onMetrics;
    std::function<void(const QString &)> m_onStopped;
};

// Only the id and the name built from it vary, so two calls with the same id give equal displays,
// which the snapshot comparisons below rely on.
QuenmiraDisplay screen(uint32_t id)
{
    QuenmiraDisplay d;
    d.id = id;
    d.localizedName = QStringLiteral("Screen %1").arg(id);
    d.pixelWidth = 2560;
    d.pixelHeight = 1440;
    return d;
}

} // namespace

class TestScreenCaptureMonitor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A monitor only keeps what it is given: it makes no engine, lists no display, asks for no
    // permission and shows nothing, whichever protection controller it is given.
    void constructingAMonitorTouchesNothing()
    {
        // The lambdas below count their calls, and the totals are compared once, after both
        // monitors are gone.
        int enginesMade = 0, listings = 0, permissionChecks = 0;
        EngineLog log;
        auto factory = [&]() -> std::unique_ptr<ScreenCaptureEngineProtocol> {
            ++enginesMade;
            return std::make_unique<FakeCaptureEngine>(log);
        };
        // The overlay and the monitors share this list, so a lookup by any of them is counted.
        auto displays = [&] {
            ++listings;
            return std::vector<QuenmiraDisplay>{screen(1)};
        };
        auto permission = [&] {
            ++permissionChecks;
            return true;
        };
        QObject applicationCenter, workspaceCenter;

        ContentOverlayController overlay({0.4}, displays, [](const QuenmiraDisplay &, double) { return nullptr; },
                                         [] { return QDateTime(); });
        VirtualScheduler scheduler;
        // This controller gets no displays and a reader that answers unsupported, so building it
        // reaches no real transfer table.
        UniformDisplayDimmingController engine(
            {}, [] { return std::vector<QuenmiraDisplay>{}; },
            [](uint32_t) { return DisplayTransferTableReadResult{std::nullopt, DisplayTransferTableError::unsupported()}; },
            [](const DisplayTransferTable &, uint32_t) { return DisplayTransferTableWriteResult{}; }, scheduler,
            scheduler.clock(), nullptr);

        // The casts give both pointers one type; without them the element type of the list could
        // not be deduced.
        for (DisplayProtectionControlling *controller : {static_cast<DisplayProtectionControlling *>(&overlay),
                                                          static_cast<DisplayProtectionControlling *>(&engine)}) {
            // The monitor is built and destroyed in each pass, so the counts after the loop also
            // cover its teardown and the getters called here.
            ScreenCaptureMonitor monitor(factory, *controller, displays, &applicationCenter, &workspaceCenter, permission);
            QCOMPARE(&monitor.protectionController(), controller);
            QCOMPARE(monitor.notificationCenter(), &applicationCenter);
            QCOMPARE(monitor.workspaceNotificationCenter(), &workspaceCenter);
            QCOMPARE(monitor.status(), ScreenCaptureStatus::of(ScreenCaptureStatus::Kind::off));
            QVERIFY(monitor.displaySnapshots().empty());
            QVERIFY(monitor.sessions().empty());
            QVERIFY(!monitor.desiredEnabled());
            QVERIFY(!monitor.isSuspended());
            QCOMPARE(monitor.activeSettings(), ContentProtectionSettings{});
        }
        QCOMPARE(enginesMade, 0);
        QCOMPARE(listings, 0);
        QCOMPARE(permissionChecks, 0);
        QCOMPARE(log.starts, 0);
        QCOMPARE(scheduler.pendingCount(), 0);
        QCOMPARE(overlay.snapshot(), ContentOverlaySnapshot{});
        QVERIFY(overlay.records().empty());
    }

    // A session publishes its own state for its display, starts from its detector's snapshot, and
    // leaves no callback of its own on its engine when it goes.
    void sessionSnapshotAndTeardown()
    {
        EngineLog log;
        LuminanceTransitionDetector::Configuration configuration;
        configuration.minimumBaselineSamples = 3;
        const QDateTime start(QDate(2025, 3, 1), QTime(21, 0), QTimeZone::utc());
        VirtualScheduler scheduler;
        {
            // The inner scope ends the session before the log and the scheduler are examined. The
            // session takes ownership of the engine, so the engine goes with it.
            auto engine = std::make_unique<FakeCaptureEngine>(log);
            DisplayAnalysisSession session(screen(7), std::move(engine), LuminanceTransitionDetector(configuration), start);
            QCOMPARE(session.frameWindowStartedAt, start);
            QCOMPARE(session.detectorSnapshot, session.detector.snapshot());

            // Only the id and display are filled in, so the comparison also requires a new session
            // to report defaults for everything else.
            DisplayAnalysisSnapshot expected;
            expected.id = 7;
            expected.display = screen(7);
            QCOMPARE(session.snapshot(), expected);

            const LuminanceMetrics metrics{0.12, 0.01, 1.5, start.addSecs(2)};
            // The fields are set directly, as no monitor runs here, and the next snapshot has to
            // pick them up.
            session.status = ScreenCaptureStatus::of(ScreenCaptureStatus::Kind::capturing);
            session.lifecycleState = DisplayLifecycleState::waitingForDark;
            session.lifecycleReason = QStringLiteral("bright picture");
            session.latestMetrics = metrics;
            session.effectiveFramesPerSecond = 9.5;
            session.transitionCount = 2;
            expected.status = session.status;
            expected.lifecycleState = DisplayLifecycleState::waitingForDark;
            expected.lifecycleReason = QStringLiteral("bright picture");
            expected.latestMetrics = metrics;
            expected.effectiveFramesPerSecond = 9.5;
            expected.transitionCount = 2;
            QCOMPARE(session.snapshot(), expected);

            // Wired the way a monitor would wire it; a task of its own is pending.
            session.engine->setOnMetrics([&session](const LuminanceMetrics &m) { session.latestMetrics = m; });
            session.engine->setOnStopped([&session](const QString &) { session.framesInWindow = 0; });
            // Due at 500, by which time the session is gone. Unless it is cancelled, it would
            // write to a destroyed object.
            session.pauseTask = scheduler.after(Duration(500), [&session] { session.capturePausedForProtection = false; });
            QCOMPARE(scheduler.pendingCount(), 1);
        }
        QVERIFY(!log.hadCallbacksAtDestruction);
        // Advancing by 1000 goes past the 500 at which the task was due, so a task that survived
        // the session would show here.
        QCOMPARE(scheduler.advance(Duration(1000)), 0);
    }
};

QTEST_GUILESS_MAIN(TestScreenCaptureMonitor)
#include "tst_ScreenCaptureMonitor.moc"
