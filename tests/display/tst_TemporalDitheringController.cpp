/*
 * Checks how the dithering controller turns requests into writer calls, published statuses and
 * delayed writes. A fake writer records each value, and a virtual scheduler moves time only when a
 * test advances it; one test instead uses the controller's own unsupported writer and default
 * scheduler. Immediate requests go through apply or setDisabled, delayed ones through
 * scheduleReapplyIfNeeded. Mind the polarity: requests and statuses say "disabled", while the
 * writer is told "on", so disabling writes false.
 */
#include "display/TemporalDitheringController.h"
#include "support/VirtualTime.h"

#include <QSignalSpy>
#include <QTest>

using namespace quenmira;
using namespace std::chrono_literals;
using Result = TemporalDitheringWriteResult;
using Status = TemporalDitheringStatus;

// QTest::addColumn and QFETCH need these types known to the meta-type system, and the macro must
// stand outside any namespace.
Q_DECLARE_METATYPE(quenmira::TemporalDitheringWriteResult)
Q_DECLARE_METATYPE(quenmira::TemporalDitheringStatus)

namespace {

// A writer that answers with a fixed result and records the values it was asked to write.
struct RecordingWriter {
    Result result = Result::applied(2);
    QList<bool> writes;  // true = dithering on
    // The returned function keeps a pointer to this struct, so the struct must stay in place and
    // outlive the controller. The result is read at each call, not when fn() runs.
    TemporalDitheringController::Writer fn()
    {
        return [this](bool on) {
            writes << on;
            return result;
        };
    }
};

} // namespace

class TestTemporalDitheringController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void applyPublishesWhatTheWriterReports_data()
    {
        QTest::addColumn<Result>("result");
        QTest::addColumn<bool>("isDisabled");
        QTest::addColumn<Status>("status");
        // The status repeats the request, not the written value: disabling writes false and yields
        // applied(true, 2), with the writer's count carried over.
        QTest::newRow("two services accept") << Result::applied(2) << true << Status::applied(true, 2);
        QTest::newRow("switched back on") << Result::applied(1) << false << Status::applied(false, 1);
        QTest::newRow("one service refuses") << Result::failed() << true << Status::failed();
        QTest::newRow("no matching service") << Result::noSupportedDisplays() << true << Status::unavailable();
    }

    void applyPublishesWhatTheWriterReports()
    {
        QFETCH(Result, result);
        QFETCH(bool, isDisabled);
        QFETCH(Status, status);
        VirtualScheduler scheduler;
        RecordingWriter writer;
        writer.result = result;
        TemporalDitheringController controller(true, writer.fn(), scheduler);
        QCOMPARE(controller.status(), Status::idle());
        QSignalSpy spy(&controller, &TemporalDitheringController::statusChanged);
        controller.apply(isDisabled);
        // Exactly one entry also shows that construction wrote nothing.
        QCOMPARE(writer.writes, QList<bool>{!isDisabled});
        QCOMPARE(controller.status(), status);
        // Published on every call, also when unchanged.
        controller.apply(isDisabled);
        QCOMPARE(spy.count(), 2);
    }

    void unsupportedNeverWritesNorSchedules()
    {
        VirtualScheduler scheduler;
        RecordingWriter writer;
        TemporalDitheringController controller(false, writer.fn(), scheduler);
        QCOMPARE(controller.status(), Status::unsupported());
        QSignalSpy spy(&controller, &TemporalDitheringController::statusChanged);
        controller.apply(true);
        // The status is the same as before the call, yet it is still published.
        QCOMPARE(spy.count(), 1);
        QCOMPARE(controller.status(), Status::unsupported());
        controller.scheduleReapplyIfNeeded(true, 1000ms);
        QCOMPARE(scheduler.pendingCount(), 0);
        scheduler.advance(5s);
        QVERIFY(writer.writes.isEmpty());
    }

    void productionControllerOnLinuxIsUnsupported()
    {
        TemporalDitheringController controller(TemporalDitheringController::isSupportedOnThisSystem(),
                                               &TemporalDitheringController::unsupportedWriter);
        QCOMPARE(controller.status(), Status::unsupported());
        controller.apply(true);
        // Were the system taken as supported, this writer's answer would give unavailable instead,
        // as in the table above.
        QCOMPARE(controller.status(), Status::unsupported());
        QCOMPARE(TemporalDitheringController::unsupportedWriter(false), Result::noSupportedDisplays());
    }

    void reapplyWritesTheSwitchOffOnceAfterTheLastEvent()
    {
        VirtualScheduler scheduler;
        RecordingWriter writer;
        TemporalDitheringController controller(true, writer.fn(), scheduler);
        // A wake, then 0.5 s later a display change: one write, 1 s after the display change.
        controller.scheduleReapplyIfNeeded(true, 1000ms);
        scheduler.advance(500ms);
        controller.scheduleReapplyIfNeeded(true, 1000ms);
        // Time is now 1499 ms: past the first call's deadline of 1000 ms, 1 ms short of the
        // second's at 1500 ms. A write here would mean that the first call was not replaced.
        scheduler.advance(999ms);
        QVERIFY(writer.writes.isEmpty());
        scheduler.advance(1ms);
        QCOMPARE(writer.writes, QList<bool>{false});
        QCOMPARE(controller.status(), Status::applied(true, 2));
        QVERIFY(!controller.hasPendingReapply());
    }

    void reapplyIsCancelledByChoosingDitheringOnOrByTheSettingsSwitch()
    {
        VirtualScheduler scheduler;
        RecordingWriter writer;
        TemporalDitheringController controller(true, writer.fn(), scheduler);
        controller.scheduleReapplyIfNeeded(true, 1000ms);
        // A request with false drops the pending call and queues none.
        controller.scheduleReapplyIfNeeded(false, 1000ms);
        scheduler.advance(2s);
        QVERIFY(writer.writes.isEmpty());

        // The settings page switches dithering back on during the wait: written at once, and the
        // scheduled switch-off never follows.
        controller.scheduleReapplyIfNeeded(true, 1000ms);
        scheduler.advance(300ms);
        controller.setDisabled(false);
        QCOMPARE(writer.writes, QList<bool>{true});
        // The dropped call was due 700 ms after the switch, so a surviving one would add false to
        // the list.
        scheduler.advance(2s);
        QCOMPARE(writer.writes, QList<bool>{true});
        QCOMPARE(controller.status(), Status::applied(false, 2));
    }

    void aDestroyedControllerLeavesNoPendingCall()
    {
        VirtualScheduler scheduler;
        RecordingWriter writer;
        {
            // The inner scope ends the controller before its deadline, while the scheduler and
            // writer live on to show a late call.
            TemporalDitheringController controller(true, writer.fn(), scheduler);
            controller.scheduleReapplyIfNeeded(true, 1000ms);
        }
        scheduler.advance(2s);
        QVERIFY(writer.writes.isEmpty());
    }
};

// Runs on QCoreApplication, so no window system is needed.
QTEST_GUILESS_MAIN(TestTemporalDitheringController)
#include "tst_TemporalDitheringController.moc"
