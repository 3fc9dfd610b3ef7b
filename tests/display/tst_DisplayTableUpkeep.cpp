#include "display/DisplayTableUpkeep.h"
#include "support/VirtualTime.h"

#include <QRegularExpression>
#include <QTest>

#include <map>

using namespace quenmira;
using LUTStatus = UniformDisplayDimmingSnapshot::LUTStatus;

namespace {

// Two dimmed displays whose tables show what the upkeep last wrote, on screens kept in a map.
struct Rig {
    UniformDisplayDimmingConfiguration configuration;
    DisplayTableUpkeep::Records records;
    DisplayLUTOwnershipMode mode = DisplayLUTOwnershipMode::cooperative;
    VirtualScheduler scheduler;
    std::map<uint32_t, DisplayTransferTable> screens;
    QStringList ticks; // each tick the engine is told of, with its error ("-" for none)
    int clockReads = 0;
    DisplayTableUpkeep upkeep{configuration, records, mode, scheduler,
                              [this] {
                                  ++clockReads;
                                  return scheduler.wallNow();
                              },
                              nullptr,
                              DisplayTableUpkeep::Engine{
                                  .readTable = [this](uint32_t id) -> DisplayTransferTableReadResult {
                                      return {screens.at(id), std::nullopt};
                                  },
                                  .writeTable = [this](const DisplayTransferTable &table, uint32_t id)
                                      -> DisplayTransferTableWriteResult {
                                      screens.insert_or_assign(id, table);
                                      return std::nullopt;
                                  },
                                  .rememberBase = [](const QuenmiraDisplay &, const DisplayTransferTable &,
                                                     const std::vector<TableScaling> &) -> std::optional<QString> {
                                      return std::nullopt;
                                  },
                                  .ticked = [this](const std::optional<QString> &error) {
                                      ticks << error.value_or(QStringLiteral("-"));
                                  },
                                  .hasWithheld = [] { return false; },
                                  .retryWithheld = [] {},
                              }};

    Rig()
    {
        const DisplayTransferTable base = DisplayTransferTable::identity(256);
        const DisplayTransferTable written = base.applyingChannelScales(0.7, 0.7, 0.7);
        for (uint32_t id : {1u, 2u}) {
            QuenmiraDisplay display;
            display.id = id;
            UniformDisplayDimmingSnapshot::Display snapshot;
            snapshot.id = id;
            snapshot.lutStatus = LUTStatus::owned;
            records.insert_or_assign(id, DimmedDisplayRecord{display, base, written, {0.7, 0.7, 0.7}, std::nullopt,
                                                             std::nullopt, 0, std::nullopt, snapshot, std::nullopt,
                                                             std::nullopt});
            screens.insert_or_assign(id, written);
            upkeep.keep(id);
        }
    }
};

} // namespace

class TestDisplayTableUpkeep : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A batch that answers for fewer displays than it was given fails the displays left without
    // an answer, each alone: their upkeep ends and their records stay as they were, while the
    // displays answered for are kept on.
    void aShortBatchFailsOnlyTheDisplaysLeftUnanswered_data()
    {
        QTest::addColumn<bool>("forced");
        QTest::addColumn<QString>("error");
        QTest::newRow("reads, cooperative") << false
                                            << QStringLiteral("Could not read the display transfer table (X error 0).");
        QTest::newRow("writes, forced") << true
                                        << QStringLiteral("Could not write the display transfer table (X error 0).");
    }
    void aShortBatchFailsOnlyTheDisplaysLeftUnanswered()
    {
        QFETCH(bool, forced);
        QFETCH(QString, error);
        Rig rig;
        if (forced)
            rig.mode = DisplayLUTOwnershipMode::forceReassertion;
        // Each batch answers for its first display only.
        rig.upkeep.setTableBatches(
            [&](const std::vector<uint32_t> &ids, std::vector<DisplayTransferTableReadResult> &results) {
                results.assign(1, {rig.screens.at(ids.front()), std::nullopt});
            },
            [&](const std::vector<DisplayTransferTableWrite> &writes, std::vector<DisplayTransferTableWriteResult> &results) {
                rig.screens.insert_or_assign(writes.front().displayID, *writes.front().table);
                results.assign(1, std::nullopt);
            });
        const DimmedDisplayRecord before = rig.records.at(2);

        QTest::ignoreMessage(QtCriticalMsg, qPrintable(QStringLiteral("Dimming maintenance failed for display ID 2: ") + error));
        rig.scheduler.advance(Duration(100));
        QCOMPARE(rig.ticks, QStringList{error});
        QVERIFY(rig.upkeep.keeps(1));
        QVERIFY(!rig.upkeep.keeps(2));
        QCOMPARE(rig.records.at(1).snapshot.maintenanceRefreshCount, 1);
        QCOMPARE(rig.records.at(2).snapshot, before.snapshot);
        QCOMPARE(rig.records.at(2).lastWrittenTable, before.lastWrittenTable);

        // Display 1 alone from here on: a whole answer, and the engine is told once a second.
        rig.scheduler.advance(Duration(900));
        QCOMPARE(rig.records.at(1).snapshot.maintenanceRefreshCount, 10);
        QCOMPARE(rig.records.at(2).snapshot.maintenanceRefreshCount, 0);
        QCOMPARE(rig.ticks, (QStringList{error, QStringLiteral("-")}));
    }

    // The checks come ten times a second, each at its deadline a tenth of a second after the one
    // before, however long each takes: the time a check takes is not added to the pause.
    void tenChecksASecondHoweverLongEachTakes_data()
    {
        QTest::addColumn<int>("work"); // what reading the tables takes, ms
        QTest::newRow("instant") << 0;
        QTest::newRow("60 ms") << 60;
        QTest::newRow("99 ms") << 99;
    }
    void tenChecksASecondHoweverLongEachTakes()
    {
        QFETCH(int, work);
        Rig rig;
        std::vector<Duration> checks;
        rig.upkeep.setTableBatches(
            [&](const std::vector<uint32_t> &ids, std::vector<DisplayTransferTableReadResult> &results) {
                checks.push_back(rig.scheduler.monotonicNow());
                rig.scheduler.spend(Duration(work));
                results.clear();
                for (uint32_t id : ids)
                    results.push_back({rig.screens.at(id), std::nullopt});
            },
            nullptr);
        rig.scheduler.advance(Duration(10'000));
        std::vector<Duration> deadlines;
        for (int k = 1; k <= 100; ++k)
            deadlines.push_back(Duration(100 * k));
        QCOMPARE(checks, deadlines);
        QCOMPARE(rig.records.at(1).snapshot.maintenanceRefreshCount, 100);
        QCOMPARE(rig.records.at(2).snapshot.maintenanceRefreshCount, 100);
    }

    // While every display shows the table last found in place, a tick only counts the check: the
    // clock is read once a second, for the tick that tells the engine, whose snapshot carries the
    // time. Another program's table is still seen at the very next tick, and from then on every
    // tick is a full one until the display is owned again with its back-off forgotten.
    void aQuietNightReadsTheClockOnceASecond()
    {
        Rig rig;
        rig.scheduler.advance(Duration(1000)); // the first ticks find the tables in place
        const int readsBefore = rig.clockReads;
        rig.scheduler.advance(Duration(10'000));
        QCOMPARE(rig.clockReads - readsBefore, 10);
        QCOMPARE(rig.ticks.size(), 11);
        QCOMPARE(rig.records.at(1).snapshot.maintenanceRefreshCount, 110);
        QCOMPARE(rig.records.at(2).snapshot.lastVerifiedAt, rig.scheduler.wallNow());

        rig.scheduler.advance(Duration(300));
        rig.screens.insert_or_assign(2, DisplayTransferTable::identity(256).applyingChannelScales(0.5, 0.5, 0.5));
        const int readsAtChange = rig.clockReads;
        rig.scheduler.advance(Duration(100));
        QCOMPARE(rig.clockReads, readsAtChange + 1);
        QCOMPARE(rig.records.at(2).snapshot.lutStatus, LUTStatus::waitingForExternalStability);
        QCOMPARE(rig.records.at(1).snapshot.lutStatus, LUTStatus::owned);
        // A second later the other table is adopted; five seconds of ownership forget the back-off.
        rig.scheduler.advance(Duration(1000));
        QCOMPARE(rig.records.at(2).snapshot.lutStatus, LUTStatus::owned);
        QCOMPARE(rig.records.at(2).cooperativeRebaseCount, 1);
        rig.scheduler.advance(Duration(5000));
        QCOMPARE(rig.records.at(2).cooperativeRebaseCount, 0);
        const int readsQuietAgain = rig.clockReads;
        rig.scheduler.advance(Duration(5000));
        QCOMPARE(rig.clockReads - readsQuietAgain, 5);
    }

    // When the upkeep stops for want of displays, however they went, it says so with a batch of
    // no displays, so that reads a platform sent ahead for the next tick are dropped.
    void stoppingEndsTheReadsWithABatchOfNoDisplays_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("given back") << QStringLiteral("given back");
        QTest::newRow("set aside, found gone at the next tick") << QStringLiteral("set aside");
        QTest::newRow("their reads failed") << QStringLiteral("failed");
    }
    void stoppingEndsTheReadsWithABatchOfNoDisplays()
    {
        QFETCH(QString, how);
        Rig rig;
        QList<size_t> batches; // the size of each batch of reads
        bool failing = false;
        rig.upkeep.setTableBatches(
            [&](const std::vector<uint32_t> &ids, std::vector<DisplayTransferTableReadResult> &results) {
                batches << ids.size();
                results.clear();
                for (uint32_t id : ids)
                    results.push_back(failing ? DisplayTransferTableReadResult{std::nullopt, DisplayTransferTableError::readFailed(2)}
                                              : DisplayTransferTableReadResult{rig.screens.at(id), std::nullopt});
            },
            nullptr);
        rig.scheduler.advance(Duration(300));
        QCOMPARE(batches, (QList<size_t>{2, 2, 2}));

        if (how == QStringLiteral("given back")) {
            rig.upkeep.stopKeeping(1);
            rig.upkeep.stopKeeping(2);
        } else if (how == QStringLiteral("set aside")) {
            rig.upkeep.setAside(1);
            rig.upkeep.setAside(2);
            rig.records.clear();
        } else {
            failing = true;
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Dimming maintenance failed for display ID 1")));
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Dimming maintenance failed for display ID 2")));
        }
        rig.scheduler.advance(Duration(1000));
        QCOMPARE(batches.last(), size_t(0));
        QCOMPARE(batches.count(size_t(0)), 1);
        QCOMPARE(rig.scheduler.pendingCount(), 0);
    }

    // A display set aside (unplugged, to come back) leaves the shared tick where it is, so that
    // a display kept again in the same turn ticks in the old rhythm; one given back for good
    // calls the tick off with the last display, and the next display kept starts a new rhythm.
    void theTickKeepsItsRhythmOnlyForADisplaySetAside_data()
    {
        QTest::addColumn<bool>("setAside");
        QTest::addColumn<int>("nextTickIn");
        QTest::newRow("set aside") << true << 50;
        QTest::newRow("given back") << false << 100;
    }
    void theTickKeepsItsRhythmOnlyForADisplaySetAside()
    {
        QFETCH(bool, setAside);
        QFETCH(int, nextTickIn);
        Rig rig;
        rig.scheduler.advance(Duration(50));
        for (uint32_t id : {1u, 2u})
            setAside ? rig.upkeep.setAside(id) : rig.upkeep.stopKeeping(id);
        QVERIFY(!rig.upkeep.keeps(1) && !rig.upkeep.keeps(2));
        QCOMPARE(rig.scheduler.pendingCount(), setAside ? 1 : 0);

        rig.upkeep.keep(1);
        QCOMPARE(rig.scheduler.nextDueIn(), Duration(nextTickIn));
        rig.scheduler.advance(Duration(nextTickIn));
        QCOMPARE(rig.records.at(1).snapshot.maintenanceRefreshCount, 1);
        QCOMPARE(rig.records.at(2).snapshot.maintenanceRefreshCount, 0);
    }
};

QTEST_GUILESS_MAIN(TestDisplayTableUpkeep)
#include "tst_DisplayTableUpkeep.moc"
