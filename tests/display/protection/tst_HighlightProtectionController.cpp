/*
 * Checks the tone curve's arithmetic and the life of a protected display: activation reads the
 * current transfer table, keeps it as the original and writes a dimmed one; periodic maintenance
 * reads the table back and rewrites it if it differs; restoration writes the original back.
 * In-memory tables stand in for the displays and a virtual scheduler for time, so maintenance
 * ticks happen when a test advances the scheduler. The controller's snapshot is then compared with
 * the tables and the recorded writes.
 */
#include "display/protection/HighlightProtectionController.h"
#include "support/VirtualTime.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <map>

using namespace quenmira;
using namespace std::chrono_literals;
using Phase = HighlightProtectionSnapshot::Phase;

namespace {

// Displays as a table per ID; every write is recorded, and writes can be made to fail.
struct FakeTables {
    std::map<uint32_t, DisplayTransferTable> tables;
    std::vector<std::pair<uint32_t, DisplayTransferTable>> writes;
    // While set, each read returns this error without looking at the tables.
    std::optional<DisplayTransferTableError> readError;
    // While set, a write returns this error before it is recorded or applied, so `writes` holds
    // successful writes alone and the display keeps its old table.
    std::optional<DisplayTransferTableError> writeError;

    // The returned callback points back at this object, which must stay in place for as long as
    // the controller may call it.
    HighlightProtectionController::ReadTable reader()
    {
        return [this](uint32_t id) -> DisplayTransferTableReadResult {
            if (readError)
                return {std::nullopt, readError};
            // Throws for an ID without a table, so a test must add one before activating that
            // display.
            return {tables.at(id), std::nullopt};
        };
    }
    HighlightProtectionController::WriteTable writer()
    {
        return [this](const DisplayTransferTable &table, uint32_t id) -> DisplayTransferTableWriteResult {
            if (writeError)
                return writeError;
            writes.emplace_back(id, table);
            tables.insert_or_assign(id, table);
            return std::nullopt;
        };
    }
};

// All three components get the same values, so a single list describes a whole table.
DisplayTransferTable ramp(std::vector<float> values)
{
    return DisplayTransferTable(values, values, values);
}

QuenmiraDisplay display(uint32_t id)
{
    QuenmiraDisplay d;
    d.id = id;
    d.localizedName = QStringLiteral("Screen %1").arg(id);
    d.pixelWidth = 1920;
    d.pixelHeight = 1080;
    return d;
}

// Inputs up to 0.5 are untouched; the reduction then climbs to 0.2 at input 0.75 and on to 0.5 at
// white.
const ProgressiveToneCurve curve{0.5, 0.75, 0.2, 0.5};

struct Fixture {
    VirtualScheduler scheduler;
    FakeTables displays;
    HighlightProtectionController controller;

    // At the default 10 frames per second a maintenance tick falls every 100 ms. The tables are
    // added after the controller is built, so a read during construction would throw.
    explicit Fixture(int framesPerSecond = 10)
        : controller({curve, framesPerSecond, 0.002}, displays.reader(), displays.writer(), scheduler,
                     scheduler.clock())
    {
        // Five evenly spaced entries, at inputs 0, 0.25, 0.5, 0.75 and 1, which hit both bends of
        // the curve exactly.
        displays.tables.emplace(4, ramp({0, 0.25f, 0.5f, 0.75f, 1}));
        displays.tables.emplace(6, ramp({0, 0.5f, 1, 1, 1}));
    }
};

} // namespace

// Lets the curve be used as a column type by addColumn and QFETCH; the macro has to stand outside
// any namespace.
Q_DECLARE_METATYPE(quenmira::ProgressiveToneCurve)

class TestHighlightProtectionController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void toneCurveReduction_data()
    {
        QTest::addColumn<ProgressiveToneCurve>("c");
        QTest::addColumn<double>("input");
        QTest::addColumn<double>("reduction");
        QTest::newRow("shadows unchanged") << curve << 0.3 << 0.0;
        QTest::newRow("at unchangedThrough") << curve << 0.5 << 0.0;
        // 0.625 is half of the way from 0.5 to 0.75, so half of 0.2 applies.
        QTest::newRow("halfway to the split") << curve << 0.625 << 0.1;
        QTest::newRow("at the split") << curve << 0.75 << 0.2;
        // Half of the way from 0.75 to 1: 0.2 + 0.5 × (0.5 − 0.2) = 0.35.
        QTest::newRow("between split and white") << curve << 0.875 << 0.35;
        QTest::newRow("white") << curve << 1.0 << 0.5;
        QTest::newRow("input above 1 is white") << curve << 7.0 << 0.5;
        // No range is left between split and white, so the split's 0.4 wins over the 0.9 given for
        // white.
        QTest::newRow("split at white") << ProgressiveToneCurve{0.5, 1, 0.4, 0.9} << 1.0 << 0.4;
        // The split acts as if moved up to 0.5. Input 0.75 is then halfway between 0.5 and 1,
        // giving the middle of 0.4 and 0.6.
        QTest::newRow("split before unchanged") << ProgressiveToneCurve{0.5, 0.2, 0.4, 0.6} << 0.75 << 0.5;
        // −1 becomes 0 and 3 becomes 1, so white is reduced completely and no further.
        QTest::newRow("reductions clamped") << ProgressiveToneCurve{0, 0.5, -1, 3} << 1.0 << 1.0;
        // With the start taken as 0, input 0.25 is halfway to the split at 0.5 and gets half of
        // 0.4.
        QTest::newRow("not a number counts as 0") << ProgressiveToneCurve{qQNaN(), 0.5, 0.4, qQNaN()} << 0.25 << 0.2;
    }
    void toneCurveReduction()
    {
        QFETCH(ProgressiveToneCurve, c);
        QFETCH(double, input);
        QFETCH(double, reduction);
        // QCOMPARE allows doubles a small relative error, which absorbs rounding in the
        // interpolated rows; a row expecting 0 needs exactly 0.
        QCOMPARE(c.reduction(input), reduction);
    }

    void activationWritesTheShapedTableAndRemembersTheOriginal()
    {
        Fixture f;
        QSignalSpy changed(&f.controller, &HighlightProtectionController::snapshotChanged);
        f.controller.activate(display(4));

        // Each entry is multiplied by 1 minus its reduction: 0.75 loses 20 percent and becomes
        // 0.6, 1 loses half, and entries up to 0.5 stay as they are.
        const auto expected = ramp({0, 0.25f, 0.5f, 0.75f * 0.8f, 0.5f});
        QCOMPARE(f.displays.writes.size(), size_t(1));
        QCOMPARE(f.displays.writes[0].first, 4u);
        QCOMPARE(f.displays.writes[0].second, expected);
        QCOMPARE(f.controller.displayID(), 4u);
        QCOMPARE(*f.controller.originalTable(), ramp({0, 0.25f, 0.5f, 0.75f, 1}));
        QCOMPARE(*f.controller.protectedTable(), expected);
        QCOMPARE(changed.count(), 1);

        const auto &s = f.controller.snapshot();
        QCOMPARE(s.phase, Phase::activeUntilDisabled);
        QCOMPARE(s.effectCount, 1);
        QCOMPARE(s.displayDescription, display(4).description());
        QCOMPARE(s.curve, curve);
        // Virtual time has not moved since activation, so the two times are equal.
        QCOMPARE(s.protectionReadyAt, f.scheduler.wallNow());
        QCOMPARE(s.maintenanceFramesPerSecond, 10);
        // Already set by activation, before the first maintenance tick.
        QCOMPARE(s.toneCurveMatchesProtected, true);
        QCOMPARE(s.lastError, std::nullopt);
    }

    void restoreWritesTheOriginalBackAndKeepsTheHistory()
    {
        Fixture f;
        f.controller.activate(display(4));
        // Long enough for two ticks, at 100 and 200 ms, so lastVerifiedAt holds a value that
        // restoration has to clear.
        f.scheduler.advance(250ms);
        const auto before = f.controller.snapshot();

        QTest::ignoreMessage(QtInfoMsg, "Original display transfer table restored immediately");
        f.controller.restoreImmediately();
        QCOMPARE(f.displays.writes.back().second, ramp({0, 0.25f, 0.5f, 0.75f, 1}));
        QCOMPARE(f.displays.tables.at(4), ramp({0, 0.25f, 0.5f, 0.75f, 1}));
        QCOMPARE(f.controller.displayID(), std::nullopt);
        QVERIFY(!f.controller.originalTable());
        QVERIFY(!f.controller.protectedTable());

        // Starting from a copy means that whatever is not reset below, such as effectCount, the
        // description and the curve, must survive restoration.
        auto expected = before;
        expected.phase = Phase::inactive;
        expected.protectionReadyAt.reset();
        expected.maintenanceFramesPerSecond.reset();
        expected.toneCurveMatchesProtected.reset();
        expected.lastVerifiedAt.reset();
        QCOMPARE(f.controller.snapshot(), expected);
        QVERIFY(f.controller.snapshot().lastTransitionAt);

        // Maintenance has stopped: time passes and nothing more is written.
        const auto writes = f.displays.writes.size();
        // Would be 50 ticks if maintenance were still running.
        f.scheduler.advance(5s);
        QCOMPARE(f.displays.writes.size(), writes);
        QVERIFY(!f.controller.isMaintaining());
    }

    void failedRestoreKeepsTheDisplayForALaterTry()
    {
        Fixture f;
        f.controller.activate(display(4));
        // Set after activation, so the first write succeeds and the restoring one fails.
        f.displays.writeError = DisplayTransferTableError::writeFailed(7);
        QTest::ignoreMessage(QtCriticalMsg,
                             "Immediate transfer-table restoration failed: "
                             "Could not write the display transfer table (X error 7).");
        f.controller.restoreImmediately();

        QCOMPARE(f.controller.snapshot().phase, Phase::failed);
        QCOMPARE(f.controller.snapshot().lastError,
                 QStringLiteral("Could not write the display transfer table (X error 7)."));
        // The ID and the original table are what a later attempt needs, so they stay held even
        // though maintenance has stopped.
        QCOMPARE(f.controller.displayID(), 4u);
        QVERIFY(f.controller.originalTable());
        QVERIFY(f.controller.protectedTable());
        QVERIFY(!f.controller.isMaintaining());

        f.displays.writeError.reset();
        // Termination takes the same restoring path, and it works from the failed phase too.
        f.controller.applicationWillTerminate();
        QCOMPARE(f.displays.tables.at(4), ramp({0, 0.25f, 0.5f, 0.75f, 1}));
        QCOMPARE(f.controller.snapshot().phase, Phase::inactive);
        QCOMPARE(f.controller.displayID(), std::nullopt);
    }

    void restoreWithNothingHeldWritesNothing()
    {
        Fixture f;
        f.controller.restoreImmediately();
        QVERIFY(f.displays.writes.empty());
        // The snapshot stays as it was constructed, with no phase change or error recorded.
        QCOMPARE(f.controller.snapshot(), HighlightProtectionSnapshot{});
    }

    void maintenanceReassertsTheProtectedTable()
    {
        Fixture f;
        f.controller.activate(display(4));
        const auto protectedTable = *f.controller.protectedTable();

        f.scheduler.advance(100ms);
        // The tick found the table as expected, so the one write is still that of activation; a
        // matching table is verified without being rewritten.
        QCOMPARE(f.displays.writes.size(), size_t(1));
        QCOMPARE(f.controller.snapshot().maintenanceRefreshCount, 0);
        QCOMPARE(f.controller.snapshot().lastVerifiedAt, f.scheduler.wallNow());

        // Another program puts its own table on the display.
        f.displays.tables.insert_or_assign(4, ramp({0, 0.1f, 0.2f, 0.3f, 0.4f}));
        f.scheduler.advance(100ms);
        QCOMPARE(f.displays.tables.at(4), protectedTable);
        QCOMPARE(f.controller.snapshot().maintenanceRefreshCount, 1);
        // Reports what the tick read before it rewrote the table. The next tick reads the repaired
        // table and turns this true without raising the refresh count.
        QCOMPARE(f.controller.snapshot().toneCurveMatchesProtected, false);
        f.scheduler.advance(100ms);
        QCOMPARE(f.controller.snapshot().toneCurveMatchesProtected, true);
        QCOMPARE(f.controller.snapshot().maintenanceRefreshCount, 1);

        // The original, not the other program's table, goes back.
        QTest::ignoreMessage(QtInfoMsg, "Original display transfer table restored immediately");
        f.controller.restoreImmediately();
        QCOMPARE(f.displays.tables.at(4), ramp({0, 0.25f, 0.5f, 0.75f, 1}));
        QCOMPARE(f.controller.snapshot().maintenanceRefreshCount, 1);
    }

    void failedActivationHoldsNothing()
    {
        Fixture f;
        // The failure comes at the read, before there is an original to keep or a shaped table to
        // write.
        f.displays.readError = DisplayTransferTableError::unsupported();
        QTest::ignoreMessage(QtCriticalMsg, "Highlight protection failed: The display does not expose a gamma transfer table.");
        f.controller.activate(display(4));
        QVERIFY(f.displays.writes.empty());
        QCOMPARE(f.controller.snapshot().phase, Phase::failed);
        QCOMPARE(f.controller.displayID(), std::nullopt);
        QVERIFY(!f.controller.isMaintaining());
    }

    void switchingDisplaysGivesTheFirstItsOriginalBack()
    {
        Fixture f;
        f.controller.activate(display(4));
        // Activating the display already held changes nothing, hence the single write.
        f.controller.activate(display(4));
        QCOMPARE(f.displays.writes.size(), size_t(1));

        QTest::ignoreMessage(QtInfoMsg, "Original display transfer table restored immediately");
        f.controller.activate(display(6));
        QCOMPARE(f.displays.tables.at(4), ramp({0, 0.25f, 0.5f, 0.75f, 1}));
        QCOMPARE(f.controller.displayID(), 6u);
        // One for display 4 and one for display 6: the repeated call did not count, and restoring
        // in between did not reset the number.
        QCOMPARE(f.controller.snapshot().effectCount, 2);

        // When the first cannot be given back, the second is not taken.
        Fixture g;
        g.controller.activate(display(4));
        // Makes the write that returns display 4's original fail, so activation of display 6 stops
        // there and the controller goes on holding display 4.
        g.displays.writeError = DisplayTransferTableError::writeFailed(3);
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("restoration failed"));
        g.controller.activate(display(6));
        QCOMPARE(g.controller.displayID(), 4u);
        QCOMPARE(g.displays.tables.at(6), ramp({0, 0.5f, 1, 1, 1}));
    }
};

QTEST_GUILESS_MAIN(TestHighlightProtectionController)
#include "tst_HighlightProtectionController.moc"
