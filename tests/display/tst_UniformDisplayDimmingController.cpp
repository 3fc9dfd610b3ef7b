#include "core/QuenmiraState.h"
#include "display/BaseTableJournal.h"
#include "display/DisplayEngineSettingsReceiving.h"
#include "display/UniformDisplayDimmingController.h"
#include "foundation/UserDefaults.h"
#include "support/VirtualTime.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

using namespace quenmira;
using LUTStatus = UniformDisplayDimmingSnapshot::LUTStatus;

namespace {

QuenmiraDisplay monitor(uint32_t id, uint32_t serial, bool isMain = false)
{
    QuenmiraDisplay d;
    d.id = id;
    d.localizedName = QStringLiteral("Monitor %1").arg(id);
    d.isMain = isMain;
    d.vendorNumber = 7789;
    d.modelNumber = 100;
    d.serialNumber = serial;
    d.pixelWidth = 1920;
    d.pixelHeight = 1080;
    return d;
}

// The hardware identity of monitor(id, serial) with serial id + 9, as the tests below number them.
QString monitorIdentity(uint32_t id)
{
    return monitor(id, id + 9).hardwareIdentity();
}

// A non-identity base, so that a table that was scaled twice or not given back shows.
DisplayTransferTable baseRamp(float top = 0.9f)
{
    std::vector<float> r(256), g(256), b(256);
    for (int i = 0; i < 256; ++i) {
        r[i] = top * i / 255.0f;
        g[i] = top * 0.95f * i / 255.0f;
        b[i] = top * 0.9f * i / 255.0f;
    }
    return DisplayTransferTable(r, g, b);
}

// Displays and their tables, as the X server keeps them: a table stays on its display ID until
// someone writes another, also across engines.
struct FakeScreens {
    std::vector<QuenmiraDisplay> displays;
    std::map<uint32_t, DisplayTransferTable> tables;
    std::set<uint32_t> unsupported;
    std::set<uint32_t> failingReads;
    std::set<uint32_t> failingWrites;
    std::map<uint32_t, int> writes;
    std::map<uint32_t, std::vector<Duration>> writeTimes; // when each write began
    std::map<uint32_t, int> reads;

    void add(const QuenmiraDisplay &d, const DisplayTransferTable &table)
    {
        displays.push_back(d);
        tables.insert_or_assign(d.id, table);
    }
    void unplug(uint32_t id)
    {
        std::erase_if(displays, [id](const auto &d) { return d.id == id; });
    }
    const DisplayTransferTable &table(uint32_t id) const { return tables.at(id); }
    int writesTo(uint32_t id) const { return writes.count(id) ? writes.at(id) : 0; }
    int readsOf(uint32_t id) const { return reads.count(id) ? reads.at(id) : 0; }
};

struct Rig {
    QStringList *events = nullptr; // every write, as "write <id>"
    FakeScreens screens;
    VirtualScheduler scheduler;
    Duration writeTakes{0}; // what each write of a table takes
    UserDefaults defaults; // in memory
    std::unique_ptr<UniformDisplayDimmingController> engine;

    void start(BaseTableJournal *journal = nullptr, UniformDisplayDimmingConfiguration configuration = {})
    {
        engine = std::make_unique<UniformDisplayDimmingController>(
            configuration, [this] { return screens.displays; },
            [this](uint32_t id) -> DisplayTransferTableReadResult {
                screens.reads[id] += 1;
                if (screens.unsupported.count(id))
                    return {std::nullopt, DisplayTransferTableError::unsupported()};
                if (screens.failingReads.count(id) || !screens.tables.count(id))
                    return {std::nullopt, DisplayTransferTableError::readFailed(3)};
                return {screens.tables.at(id), std::nullopt};
            },
            [this](const DisplayTransferTable &table, uint32_t id) -> DisplayTransferTableWriteResult {
                if (screens.failingWrites.count(id) || screens.unsupported.count(id))
                    return DisplayTransferTableError::writeFailed(7);
                screens.writeTimes[id].push_back(scheduler.monotonicNow());
                scheduler.spend(writeTakes);
                screens.tables.insert_or_assign(id, table);
                screens.writes[id] += 1;
                if (events)
                    *events << QStringLiteral("write %1").arg(id);
                return std::nullopt;
            },
            scheduler, scheduler.clock(), &defaults, journal);
    }

    const UniformDisplayDimmingSnapshot::Display *status(uint32_t id) const
    {
        for (const auto &d : engine->snapshot().displays)
            if (d.id == id)
                return &d;
        return nullptr;
    }
    // Advances in maintenance ticks until the display's status is the given one; returns the time it took.
    Duration advanceUntil(uint32_t id, LUTStatus wanted, Duration limit = Duration(70000))
    {
        Duration spent(0);
        while (spent < limit) {
            scheduler.advance(Duration(100));
            spent += Duration(100);
            if (status(id) && status(id)->lutStatus == wanted)
                return spent;
        }
        return Duration(-1);
    }
};

// A journal on a real folder that records its saves beside the writes, and can be made to fail.
class RecordingJournal : public BaseTableJournal
{
public:
    explicit RecordingJournal(const QString &path) : BaseTableJournal(RuntimeFolder::open(path)) {}
    bool save(const QuenmiraDisplay &display, const DisplayTransferTable &table, const std::vector<TableScaling> &written,
              QString *why) override
    {
        events << QStringLiteral("save %1").arg(display.id);
        if (failing) {
            if (why)
                *why = QStringLiteral("no space left on the device");
            return false;
        }
        return BaseTableJournal::save(display, table, written, why);
    }
    QStringList events;
    bool failing = false;
};

// A journal whose writes into the folders named in full, and of the files of the displays named
// in noRoomFor (in every folder), fail as on a full disk.
class FullDiskJournal : public BaseTableJournal
{
public:
    using BaseTableJournal::BaseTableJournal;
    QStringList full;
    std::set<uint32_t> noRoomFor;
    // Displays whose base file fits and whose record does not.
    std::set<uint32_t> noRecordRoomFor;

protected:
    bool writeInto(const RuntimeFolder &folder, const QString &fileName, const std::function<bool(QString *)> &write,
                   QString *why) override
    {
        const bool noRoom = std::any_of(noRoomFor.begin(), noRoomFor.end(), [&](uint32_t id) {
            const QString name = fileNameFor(QStringLiteral(":0"), id, monitorIdentity(id));
            return fileName == name || fileName == recordNameFor(name);
        }) || std::any_of(noRecordRoomFor.begin(), noRecordRoomFor.end(), [&](uint32_t id) {
            return fileName == recordNameFor(fileNameFor(QStringLiteral(":0"), id, monitorIdentity(id)));
        });
        if (!noRoom && !full.contains(folder.path()))
            return write(why);
        if (why)
            *why = QString::fromLocal8Bit(std::strerror(ENOSPC));
        return false;
    }
};

std::vector<RuntimeFolder> folders(const QStringList &paths)
{
    std::vector<RuntimeFolder> out;
    for (const QString &path : paths)
        out.push_back(*RuntimeFolder::open(path));
    return out;
}

DisplayTransferTable atLevel(const DisplayTransferTable &base, double strength, double warmth)
{
    const DisplayChannelScales s = DisplayChannelScales::forLevel(strength, warmth, DisplayEffectRangeSettings{});
    return base.applyingChannelScales(s.red, s.green, s.blue);
}

} // namespace

class TestUniformDisplayDimmingController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void channelScales_data()
    {
        QTest::addColumn<double>("strength");
        QTest::addColumn<double>("warmth");
        QTest::addColumn<double>("greenLeft"); // the effect range's green and blue at full warmth
        QTest::addColumn<double>("blueLeft");
        QTest::addColumn<double>("red");
        QTest::addColumn<double>("green");
        QTest::addColumn<double>("blue");
        QTest::newRow("dimming only") << 0.4 << 0.0 << 0.3 << 0.3 << 0.75 << 0.75 << 0.75;
        QTest::newRow("dimming and half warmth") << 0.4 << 0.5 << 0.3 << 0.3 << 0.75 << 0.4875 << 0.4875;
        QTest::newRow("full effect") << 0.8 << 1.0 << 0.3 << 0.3 << 0.5 << 0.15 << 0.15;
        QTest::newRow("nothing") << 0.0 << 0.0 << 0.3 << 0.3 << 1.0 << 1.0 << 1.0;
        QTest::newRow("above the ranges") << 0.9 << 1.2 << 0.3 << 0.3 << 0.5 << 0.15 << 0.15;
        QTest::newRow("not a number") << qQNaN() << qQNaN() << 0.3 << 0.3 << 1.0 << 1.0 << 1.0;
        QTest::newRow("infinite") << qInf() << qInf() << 0.3 << 0.3 << 1.0 << 1.0 << 1.0;
        QTest::newRow("warmth only") << 0.0 << 1.0 << 0.3 << 0.3 << 1.0 << 0.3 << 0.3;
        // Green and blue each follow their own limit.
        QTest::newRow("warmth only, green and blue apart") << 0.0 << 1.0 << 0.6 << 0.2 << 1.0 << 0.6 << 0.2;
        QTest::newRow("dimming and half warmth, green and blue apart")
            << 0.4 << 0.5 << 0.6 << 0.2 << 0.75 << 0.6 << 0.45;
        QTest::newRow("full effect, no green left, all blue") << 0.8 << 1.0 << 0.0 << 1.0 << 0.5 << 0.0 << 0.5;
    }
    void channelScales()
    {
        QFETCH(double, strength);
        QFETCH(double, warmth);
        QFETCH(double, greenLeft);
        QFETCH(double, blueLeft);
        QFETCH(double, red);
        QFETCH(double, green);
        QFETCH(double, blue);
        const auto scales = DisplayChannelScales::forLevel(strength, warmth, {greenLeft, blueLeft, 0.5});
        QVERIFY(qAbs(scales.outputScale - red) < 1e-12);
        QVERIFY(qAbs(scales.red - red) < 1e-12);
        QVERIFY(qAbs(scales.green - green) < 1e-12);
        QVERIFY(qAbs(scales.blue - blue) < 1e-12);
    }

    // Activation composes the level onto every display's own base; removal gives it back exactly.
    void activateWritesScaledBasesAndDeactivateRestoresThem()
    {
        Rig rig;
        const auto base1 = baseRamp(0.9f), base2 = baseRamp(1.0f);
        rig.screens.add(monitor(2, 11), base2);
        rig.screens.add(monitor(1, 10, true), base1);
        rig.start();
        QCOMPARE(rig.engine->connectedDisplays().size(), size_t(2));
        QVERIFY(rig.engine->snapshot().displays.empty());
        QCOMPARE(rig.engine->currentLevel(), ComfortLevel{});

        rig.engine->activateComfort(0.9, 1.2);
        QCOMPARE(rig.engine->configuration().strength, 0.8);
        QCOMPARE(rig.engine->configuration().warmth, 1.0);
        QCOMPARE(rig.screens.table(1), base1.applyingChannelScales(0.5, 0.15, 0.15));
        QCOMPARE(rig.screens.table(2), base2.applyingChannelScales(0.5, 0.15, 0.15));
        QCOMPARE(rig.engine->snapshot().displays.size(), size_t(2));
        QCOMPARE(rig.engine->snapshot().displays.at(0).id, 1u);
        QCOMPARE(rig.engine->snapshot().displays.at(0).displayDescription,
                 QStringLiteral("External main display · 1920×1080 · ID 1"));
        QVERIFY(rig.engine->hasArmedDisplays());

        // Repeated level changes are computed from the base each time: no drift.
        for (double s : {0.1, 0.7, 0.3, 0.4})
            rig.engine->activateComfort(s, 0.5);
        QCOMPARE(rig.screens.table(1), base1.applyingChannelScales(0.75, 0.4875, 0.4875));

        rig.engine->deactivateComfort();
        QCOMPARE(rig.screens.table(1), base1);
        QCOMPARE(rig.screens.table(2), base2);
        QVERIFY(rig.engine->snapshot().displays.empty());
        QCOMPARE(rig.engine->currentLevel(), ComfortLevel{});
        QCOMPARE(rig.engine->configuration().strength, 0.4);

        // Nothing armed: no maintenance runs and nothing is written.
        const int writes = rig.screens.writesTo(1);
        rig.scheduler.advance(Duration(5000));
        QCOMPARE(rig.screens.writesTo(1), writes);
        QCOMPARE(rig.scheduler.pendingCount(), 0);
    }

    void zeroLevelArmsWithTheBaseUnchanged()
    {
        Rig rig;
        rig.screens.add(monitor(1, 10), baseRamp());
        rig.start();
        rig.engine->activateComfort(0, 0);
        QVERIFY(rig.engine->hasArmedDisplays());
        QCOMPARE(rig.screens.table(1), baseRamp());
    }

    void perDisplayOffsetScalesTheLevelForThatDisplayOnly()
    {
        Rig rig;
        rig.screens.add(monitor(1, 10, true), baseRamp());
        rig.screens.add(monitor(2, 11), baseRamp());
        rig.start();
        auto &store = rig.engine->displayAdjustments();
        store.setEnabled(true);
        store.setAdjustment(DisplayAdjustment(0, 0.5), QStringLiteral("serial:7789:100:10"));
        rig.engine->activateComfort(0.6, 0);
        QCOMPARE(rig.status(1)->strength, 0.8);
        QCOMPARE(rig.status(1)->outputScale, 0.5);
        QCOMPARE(rig.status(2)->strength, 0.6);
        QCOMPARE(rig.status(2)->outputScale, 0.625);

        // Changing the offset rewrites that display at once.
        store.setAdjustment(DisplayAdjustment(0, 0), QStringLiteral("serial:7789:100:10"));
        QCOMPARE(rig.screens.table(1), baseRamp().applyingChannelScales(0.625, 0.625, 0.625));
    }

    void effectRangeIsClampedAndRewritesArmedDisplays()
    {
        Rig rig;
        rig.screens.add(monitor(1, 10), baseRamp());
        rig.start();
        rig.engine->updateEffectRange({-0.1, 0.5, 0.7});
        QCOMPARE(rig.engine->configuration().effectRange, (DisplayEffectRangeSettings{0, 0.5, 0.5}));
        QCOMPARE(rig.screens.writesTo(1), 0);

        rig.engine->activateComfort(0.8, 1);
        rig.engine->updateEffectRange({0.3, 0.3, 0.2});
        QCOMPARE(rig.screens.table(1), baseRamp().applyingChannelScales(0.2, 0.06, 0.06));
    }

    // The engine follows the store's effect range and ownership mode, as the application wires it:
    // the stored values at once, then every publication, each rewriting the armed display at once;
    // once the engine is gone, the store's changes reach nothing.
    void followsTheStoresEffectRangeAndOwnershipMode()
    {
        auto shows = [](const DisplayTransferTable &table, double red, double green, double blue) {
            return table.maximumAbsoluteDifference(baseRamp().applyingChannelScales(red, green, blue)) < 1e-6;
        };
        QuenmiraState state(nullptr);
        state.setEffectRangeGreenRemaining(0.6);
        state.setEffectRangeBlueRemaining(0.2);
        state.setDisplayLUTOwnershipMode(DisplayLUTOwnershipMode::forceReassertion);
        Rig rig;
        rig.screens.add(monitor(1, 10), baseRamp());
        rig.start();
        followDisplayEngineSettings(state, *rig.engine, rig.engine.get());
        QCOMPARE(rig.engine->configuration().effectRange, (DisplayEffectRangeSettings{0.6, 0.2, 0.5}));
        QCOMPARE(rig.engine->ownershipMode(), DisplayLUTOwnershipMode::forceReassertion);
        QCOMPARE(rig.screens.writesTo(1), 0);

        rig.engine->activateComfort(0.4, 1);
        QVERIFY(shows(rig.screens.table(1), 0.75, 0.45, 0.15));
        QCOMPARE(rig.status(1)->lutStatus, LUTStatus::forceReassertion);
        state.setEffectRangeOutputRemaining(0.25);
        QVERIFY(shows(rig.screens.table(1), 0.625, 0.375, 0.125));
        state.resetEffectRangeSettings();
        QVERIFY(shows(rig.screens.table(1), 0.75, 0.225, 0.225));

        QSignalSpy published(rig.engine.get(), &UniformDisplayDimmingController::snapshotChanged);
        state.setDisplayLUTOwnershipMode(DisplayLUTOwnershipMode::cooperative);
        QCOMPARE(published.size(), 1);
        QCOMPARE(rig.engine->snapshot().ownershipMode, DisplayLUTOwnershipMode::cooperative);
        QCOMPARE(rig.status(1)->lutStatus, LUTStatus::owned);

        rig.engine.reset();
        const int writes = rig.screens.writesTo(1);
        state.setEffectRangeGreenRemaining(0.9);
        state.setDisplayLUTOwnershipMode(DisplayLUTOwnershipMode::forceReassertion);
        QCOMPARE(rig.screens.writesTo(1), writes);
    }

    void unsupportedDisplayIsLeftOutWithItsError()
    {
        Rig rig;
        rig.screens.add(monitor(1, 10), baseRamp());
        rig.screens.add(monitor(2, 11), baseRamp());
        rig.screens.unsupported.insert(2);
        rig.start();
        QSignalSpy published(rig.engine.get(), &UniformDisplayDimmingController::snapshotChanged);
        rig.engine->activateComfort(0.4, 0);
        QCOMPARE(rig.engine->snapshot().displays.size(), size_t(1));
        QCOMPARE(rig.engine->snapshot().displays.at(0).id, 1u);
        // The failure is published when arming fails; the next successful write clears it.
        bool reported = false;
        for (const auto &args : published)
            reported |= args.at(0).value<UniformDisplayDimmingSnapshot>().lastError
                        == QStringLiteral("The display does not expose a gamma transfer table.");
        QVERIFY(reported);
    }

    // Restoration: an external table is left in place in cooperative mode, overwritten in force
    // mode; a failed restore keeps the display listed until a later one succeeds.
    void restorationFollowsTheOwnershipMode()
    {
        Rig rig;
        rig.screens.add(monitor(1, 10), baseRamp());
        rig.start();
        rig.engine->activateComfort(0.4, 0);
        const auto external = baseRamp(0.5f);
        rig.screens.tables.insert_or_assign(1, external);
        rig.engine->removeImmediately(1);
        QCOMPARE(rig.screens.table(1), external);
        QVERIFY(!rig.engine->hasArmedDisplays());

        rig.engine->setLUTOwnershipMode(DisplayLUTOwnershipMode::forceReassertion);
        rig.engine->activateComfort(0.4, 0);
        rig.screens.tables.insert_or_assign(1, baseRamp(0.2f));
        rig.screens.failingWrites.insert(1);
        rig.engine->removeImmediately(1);
        QVERIFY(rig.engine->hasArmedDisplays());
        QVERIFY(rig.engine->snapshot().lastError.has_value());
        rig.screens.failingWrites.clear();
        rig.engine->removeImmediately(1);
        QVERIFY(!rig.engine->hasArmedDisplays());
        QCOMPARE(rig.screens.table(1), external); // the base it was armed on

        QSignalSpy published(rig.engine.get(), &UniformDisplayDimmingController::snapshotChanged);
        rig.engine->removeImmediately();
        rig.engine->setLUTOwnershipMode(DisplayLUTOwnershipMode::forceReassertion);
        QCOMPARE(published.count(), 0);
    }

    // Cooperative: another program's table is left alone until it has settled, then adopted as
    // the base; each conflict in a row doubles the wait, 5 s of calm resets it.
    void cooperativeModeRebasesWithBackoff()
    {
        Rig rig;
        rig.screens.add(monitor(1, 10), baseRamp());
        rig.start();
        rig.engine->activateComfort(0.4, 0.5);
        rig.scheduler.advance(Duration(1000));
        QCOMPARE(rig.status(1)->lutStatus, LUTStatus::owned);

        const QList<int> expectedWaits{1000, 2000, 4000, 8000, 16000, 32000, 32000};
        for (int i = 0; i < expectedWaits.size(); ++i) {
            const auto external = baseRamp(0.5f + 0.05f * i);
            rig.screens.tables.insert_or_assign(1, external);
            const int refreshes = rig.status(1)->maintenanceRefreshCount;
            const int writes = rig.screens.writesTo(1);
            QCOMPARE(rig.advanceUntil(1, LUTStatus::waitingForExternalStability), Duration(100));
            const Duration waited = rig.advanceUntil(1, LUTStatus::owned);
            QCOMPARE(waited.count(), qint64(expectedWaits.at(i)));
            QCOMPARE(rig.screens.writesTo(1), writes + 1); // nothing but the rebase
            QCOMPARE(rig.status(1)->maintenanceRefreshCount, refreshes + 1);
            QCOMPARE(rig.status(1)->externalLUTChangeCount, i + 1);
            QCOMPARE(rig.screens.table(1), external.applyingChannelScales(0.75, 0.4875, 0.4875));
        }

        // 5 s undisturbed: the next conflict waits 1 s again, and removal gives back the adopted base.
        rig.scheduler.advance(Duration(5100));
        rig.screens.tables.insert_or_assign(1, baseRamp(0.3f));
        rig.advanceUntil(1, LUTStatus::waitingForExternalStability);
        QCOMPARE(rig.advanceUntil(1, LUTStatus::owned).count(), qint64(1000));
        rig.engine->deactivateComfort();
        QCOMPARE(rig.screens.table(1), baseRamp(0.3f));
    }

    // A tick that meets another program's table and then fails (its rebase is refused, or the
    // base cannot be saved first) leaves the display's record as it was before that tick.
    void failedRebaseLeavesTheRecordAsBeforeTheTick_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("write refused") << QStringLiteral("write");
        QTest::newRow("base not saved") << QStringLiteral("save");
    }

    void failedRebaseLeavesTheRecordAsBeforeTheTick()
    {
        QFETCH(QString, failure);
        QTemporaryDir dir;
        RecordingJournal journal(dir.path() + QStringLiteral("/quenmira"));
        Rig rig;
        rig.screens.add(monitor(1, 10), baseRamp());
        rig.start(&journal);
        rig.engine->activateComfort(0.4, 0);
        rig.scheduler.advance(Duration(1000));
        const int refreshes = rig.status(1)->maintenanceRefreshCount;

        const auto external = baseRamp(0.5f);
        rig.screens.tables.insert_or_assign(1, external);
        QCOMPARE(rig.advanceUntil(1, LUTStatus::waitingForExternalStability), Duration(100));
        rig.scheduler.advance(Duration(800));
        if (failure == QStringLiteral("write"))
            rig.screens.failingWrites.insert(1);
        else
            journal.failing = true;
        QTest::ignoreMessage(QtCriticalMsg,
                             QRegularExpression(QStringLiteral("^Dimming maintenance failed for display ID 1: ")));
        rig.scheduler.advance(Duration(200)); // the second tick is the one that rebases, 1 s after the change

        QVERIFY(rig.engine->snapshot().lastError.has_value());
        QCOMPARE(rig.screens.table(1), external);
        const auto *display = rig.status(1);
        QCOMPARE(display->lutStatus, LUTStatus::waitingForExternalStability);
        QCOMPARE(display->externalLUTChangeCount, 1);
        QCOMPARE(display->maintenanceRefreshCount, refreshes);
        QCOMPARE(display->lastVerifiedAt, rig.scheduler.wallNow().addMSecs(-100)); // the tick before
        // No maintenance until the next refresh: nothing reads the display any more.
        const int reads = rig.screens.readsOf(1);
        rig.scheduler.advance(Duration(3000));
        QCOMPARE(rig.screens.readsOf(1), reads);
    }

    void cooperativeModeWaitsWhileTheTableKeepsChanging()
    {
        Rig rig;
        rig.screens.add(monitor(1, 10), baseRamp());
        rig.start();
        rig.engine->activateComfort(0.4, 0);
        for (int i = 0; i < 10; ++i) {
            rig.screens.tables.insert_or_assign(1, baseRamp(0.3f + 0.05f * i));
            rig.scheduler.advance(Duration(500));
            QCOMPARE(rig.status(1)->lutStatus, LUTStatus::waitingForExternalStability);
        }
        QCOMPARE(rig.status(1)->externalLUTChangeCount, 10);

        // A level change meanwhile updates the scales without writing.
        const auto shown = rig.screens.table(1);
        rig.engine->activateComfort(0.8, 1);
        QCOMPARE(rig.screens.table(1), shown);
        QCOMPARE(rig.status(1)->redChannelScale, 0.5);

        // The other program puts the engine's own table back: owned again, no rebase.
        rig.screens.tables.insert_or_assign(1, baseRamp().applyingChannelScales(0.75, 0.75, 0.75));
        rig.scheduler.advance(Duration(100));
        QCOMPARE(rig.status(1)->lutStatus, LUTStatus::owned);
        QCOMPARE(rig.status(1)->externalLUTChangeCount, 10);
    }

    void verificationToleranceDecidesWhatIsAnotherTable_data()
    {
        QTest::addColumn<float>("offset");
        QTest::addColumn<bool>("external");
        QTest::newRow("within") << 0.0019f << false;
        QTest::newRow("beyond") << 0.0021f << true;
    }
    void verificationToleranceDecidesWhatIsAnotherTable()
    {
        QFETCH(float, offset);
        QFETCH(bool, external);
        Rig rig;
        rig.screens.add(monitor(1, 10), DisplayTransferTable::identity(256));
        rig.start();
        rig.engine->activateComfort(0, 0);
        auto green = rig.screens.table(1).green();
        green[0] += offset;
        rig.screens.tables.insert_or_assign(1, DisplayTransferTable(rig.screens.table(1).red(), green, rig.screens.table(1).blue()));
        rig.scheduler.advance(Duration(100));
        QCOMPARE(rig.status(1)->lutStatus == LUTStatus::waitingForExternalStability, external);
    }

    // Displays armed at different moments are maintained by one wake-up per tick, and each keeps
    // its own cooperative back-off.
    void displaysShareOneMaintenanceWakeUp()
    {
        Rig rig;
        rig.screens.add(monitor(1, 10, true), baseRamp());
        rig.start();
        rig.engine->activateComfort(0.4, 0);
        rig.scheduler.advance(Duration(50));
        rig.screens.add(monitor(2, 11), baseRamp(0.8f));
        rig.engine->activateComfort(0.4, 0); // armed at once, half a tick after the first
        rig.scheduler.advance(Duration(1000));

        const int reads1 = rig.screens.readsOf(1), reads2 = rig.screens.readsOf(2);
        const int writes1 = rig.screens.writesTo(1);
        QCOMPARE(rig.scheduler.advance(Duration(1000)), 10);
        QCOMPARE(rig.screens.readsOf(1), reads1 + 10);
        QCOMPARE(rig.screens.readsOf(2), reads2 + 10);
        QCOMPARE(rig.screens.writesTo(1), writes1); // a table still in place is not written again

        // Conflicts on display 2 double its wait; display 1 keeps owning its table and its first
        // conflict still waits the base time.
        for (int wait : {1000, 2000}) {
            rig.screens.tables.insert_or_assign(2, baseRamp(wait == 1000 ? 0.33f : 0.27f));
            QCOMPARE(rig.advanceUntil(2, LUTStatus::waitingForExternalStability), Duration(100));
            QCOMPARE(rig.advanceUntil(2, LUTStatus::owned).count(), qint64(wait));
            QCOMPARE(rig.status(1)->lutStatus, LUTStatus::owned);
        }
        rig.screens.tables.insert_or_assign(1, baseRamp(0.3f));
        QCOMPARE(rig.advanceUntil(1, LUTStatus::waitingForExternalStability), Duration(100));
        QCOMPARE(rig.advanceUntil(1, LUTStatus::owned).count(), qint64(1000));
        QCOMPARE(rig.scheduler.advance(Duration(1000)), 10);

        rig.engine->deactivateComfort();
        QCOMPARE(rig.scheduler.pendingCount(), 0);
    }

    void forceModeOverwritesAtTheNextTick()
    {
        Rig rig;
        rig.screens.add(monitor(1, 10), baseRamp());
        rig.start();
        rig.engine->setLUTOwnershipMode(DisplayLUTOwnershipMode::forceReassertion);
        rig.engine->activateComfort(0.4, 0);
        const auto mine = rig.screens.table(1);
        QCOMPARE(rig.status(1)->lutStatus, LUTStatus::forceReassertion);
        rig.screens.tables.insert_or_assign(1, baseRamp(0.2f));
        rig.scheduler.advance(Duration(100));
        QCOMPARE(rig.screens.table(1), mine);
        rig.scheduler.advance(Duration(900));
        QCOMPARE(rig.status(1)->maintenanceRefreshCount, 10); // published once a second
        QCOMPARE(rig.status(1)->externalLUTChangeCount, 0);
    }

    void switchingModesComposesOntoWhatIsShown()
    {
        Rig rig;
        rig.screens.add(monitor(1, 10), baseRamp());
        rig.start();
        rig.engine->activateComfort(0.4, 0);
        const auto external = baseRamp(0.6f);
        rig.screens.tables.insert_or_assign(1, external);
        rig.scheduler.advance(Duration(100));
        QCOMPARE(rig.status(1)->lutStatus, LUTStatus::waitingForExternalStability);

        rig.engine->setLUTOwnershipMode(DisplayLUTOwnershipMode::forceReassertion);
        QCOMPARE(rig.screens.table(1), external.applyingChannelScales(0.75, 0.75, 0.75));
        QCOMPARE(rig.status(1)->lutStatus, LUTStatus::forceReassertion);
        QCOMPARE(rig.engine->snapshot().ownershipMode, DisplayLUTOwnershipMode::forceReassertion);

        const int writes = rig.screens.writesTo(1);
        rig.engine->setLUTOwnershipMode(DisplayLUTOwnershipMode::cooperative);
        QCOMPARE(rig.screens.writesTo(1), writes);
        QCOMPARE(rig.status(1)->lutStatus, LUTStatus::owned);
        rig.engine->deactivateComfort();
        QCOMPARE(rig.screens.table(1), external);
    }

    void failedMaintenanceReadStopsTheTaskUntilTheNextRefresh()
    {
        Rig rig;
        rig.screens.add(monitor(1, 10), baseRamp());
        rig.start();
        rig.engine->activateComfort(0.4, 0);
        rig.screens.failingReads.insert(1);
        rig.scheduler.advance(Duration(100));
        QCOMPARE(rig.engine->snapshot().lastError,
                 QStringLiteral("Could not read the display transfer table (X error 3)."));
        QCOMPARE(rig.scheduler.pendingCount(), 0);
        QVERIFY(rig.engine->hasArmedDisplays());

        rig.screens.failingReads.clear();
        rig.engine->activateComfort(0.5, 0);
        QVERIFY(rig.scheduler.pendingCount() > 0);
        QVERIFY(!rig.engine->snapshot().lastError);
    }

    // The journal is looked at every two seconds only while something is dimmed or withheld: once
    // the effect is off, nothing is left to wake the program, however long it runs.
    void afterOffNothingWakes_data()
    {
        QTest::addColumn<bool>("withheld");
        QTest::newRow("dimmed") << false;
        QTest::newRow("one display withheld for want of room in the journal") << true;
    }
    void afterOffNothingWakes()
    {
        QFETCH(bool, withheld);
        QTemporaryDir dir;
        const QString home = dir.path() + QStringLiteral("/state/journal");
        FullDiskJournal journal(BaseTableJournalFolders(RuntimeFolder::openCreatingParents(home), {}, {}),
                                QStringLiteral(":0"));
        if (withheld)
            journal.noRoomFor = {2};
        Rig rig;
        rig.screens.add(monitor(1, 10), baseRamp());
        rig.screens.add(monitor(2, 11), baseRamp(0.8f));
        rig.start(&journal);
        if (withheld)
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Could not dim display ID 2")));
        rig.engine->activateComfort(0.4, 0);
        QCOMPARE(rig.engine->snapshot().withheldDisplayIDs.size(), size_t(withheld ? 1 : 0));
        rig.scheduler.advance(Duration(5000)); // the upkeep and two looks at the journal

        rig.engine->deactivateComfort();
        QCOMPARE(rig.screens.table(1), baseRamp());
        QCOMPARE(rig.scheduler.pendingCount(), 0);
        QCOMPARE(rig.scheduler.advance(Duration(60'000)), 0);
    }

    // While anything is dimmed, the look at the journal every two seconds is made by a tick of the
    // upkeep: nothing else wakes the program, and a folder deleted meanwhile is back within two
    // seconds.
    void theTicksLookAtTheJournal()
    {
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/state/quenmira/journal");
        BaseTableJournal journal(BaseTableJournalFolders::open(path, {}, std::nullopt), QStringLiteral(":0"));
        Rig rig;
        rig.screens.add(monitor(1, 10), baseRamp());
        rig.screens.add(monitor(2, 11), baseRamp(0.8f));
        rig.start(&journal);
        rig.engine->activateComfort(0.4, 0);
        QCOMPARE(rig.scheduler.advance(Duration(10'000)), 100);
        QVERIFY(QDir(dir.path() + QStringLiteral("/state/quenmira")).removeRecursively());
        QCOMPARE(rig.scheduler.advance(Duration(2000)), 20);
        QCOMPARE(QDir(path).entryList(QDir::Files).size(), 4); // each display's base and record
    }

    // A tick reads all its displays in one batch (cooperative) or writes them in one (force);
    // a table the display still shows is not written again. A write that fails (as a batch may
    // report it, with a later batch) ends only that display's maintenance and drops the tick's
    // changes to it.
    void aTickBatchesItsReadsAndWrites()
    {
        Rig rig;
        rig.screens.add(monitor(1, 10, true), baseRamp());
        rig.screens.add(monitor(2, 11), baseRamp(0.8f));
        rig.start();
        QStringList batches;
        std::set<uint32_t> refusing;
        rig.engine->setTableBatches(
            [&](const std::vector<uint32_t> &ids, std::vector<DisplayTransferTableReadResult> &results) {
                QStringList names;
                results.clear();
                for (uint32_t id : ids) {
                    names << QString::number(id);
                    if (refusing.count(id))
                        results.push_back({std::nullopt, DisplayTransferTableError::writeFailed(9)});
                    else
                        results.push_back({rig.screens.table(id), std::nullopt});
                }
                batches << QStringLiteral("read ") + names.join(u',');
            },
            [&](const std::vector<DisplayTransferTableWrite> &writes, std::vector<DisplayTransferTableWriteResult> &results) {
                QStringList names;
                results.clear();
                for (const auto &w : writes) {
                    names << QString::number(w.displayID);
                    rig.screens.tables.insert_or_assign(w.displayID, *w.table);
                    results.push_back(std::nullopt);
                }
                batches << QStringLiteral("write ") + names.join(u',');
            });
        rig.engine->activateComfort(0.4, 0);
        rig.scheduler.advance(Duration(200));
        QCOMPARE(batches, (QStringList{QStringLiteral("read 1,2"), QStringLiteral("read 1,2")}));
        rig.scheduler.advance(Duration(800)); // published once a second
        QCOMPARE(rig.status(2)->maintenanceRefreshCount, 10);

        batches.clear();
        rig.engine->setLUTOwnershipMode(DisplayLUTOwnershipMode::forceReassertion);
        rig.scheduler.advance(Duration(100));
        QCOMPARE(batches, QStringList{QStringLiteral("write 1,2")});
        rig.engine->setLUTOwnershipMode(DisplayLUTOwnershipMode::cooperative);

        batches.clear();
        const int refreshes = rig.status(2)->maintenanceRefreshCount;
        refusing.insert(2);
        QTest::ignoreMessage(QtCriticalMsg, "Dimming maintenance failed for display ID 2: "
                                            "Could not write the display transfer table (X error 9).");
        rig.scheduler.advance(Duration(100));
        QCOMPARE(rig.engine->snapshot().lastError,
                 QStringLiteral("Could not write the display transfer table (X error 9)."));
        QCOMPARE(rig.status(2)->maintenanceRefreshCount, refreshes);
        rig.scheduler.advance(Duration(100));
        QCOMPARE(batches, (QStringList{QStringLiteral("read 1,2"), QStringLiteral("read 1")}));
    }

    // The batch may answer with the tables as they were at the end of the last tick. Before a
    // rebase the display is read again: a table the other program has put there since is waited
    // for in turn, not overwritten.
    void rebaseLooksAgainWhenTheBatchAnsweredFromTheLastTick()
    {
        Rig rig;
        rig.screens.add(monitor(1, 10), baseRamp());
        rig.start();
        std::map<uint32_t, DisplayTransferTable> lastTick;
        rig.engine->setTableBatches(
            [&](const std::vector<uint32_t> &ids, std::vector<DisplayTransferTableReadResult> &results) {
                results.clear();
                for (uint32_t id : ids) {
                    const auto seen = lastTick.find(id);
                    results.push_back({seen != lastTick.end() ? seen->second : rig.screens.table(id), std::nullopt});
                    lastTick.insert_or_assign(id, rig.screens.table(id));
                }
            },
            nullptr);
        rig.engine->activateComfort(0.4, 0);
        rig.scheduler.advance(Duration(1000));

        const auto first = baseRamp(0.5f), second = baseRamp(0.45f);
        rig.screens.tables.insert_or_assign(1, first);
        QCOMPARE(rig.advanceUntil(1, LUTStatus::waitingForExternalStability), Duration(200));
        rig.scheduler.advance(Duration(900)); // the first table has stood for 1 s as the batch sees it
        const int writes = rig.screens.writesTo(1);
        rig.screens.tables.insert_or_assign(1, second);
        rig.scheduler.advance(Duration(100));
        QCOMPARE(rig.screens.writesTo(1), writes);
        QCOMPARE(rig.screens.table(1), second);
        QCOMPARE(rig.status(1)->lutStatus, LUTStatus::waitingForExternalStability);

        QCOMPARE(rig.advanceUntil(1, LUTStatus::owned), Duration(1000));
        QCOMPARE(rig.screens.table(1), second.applyingChannelScales(0.75, 0.75, 0.75));
        QCOMPARE(rig.status(1)->externalLUTChangeCount, 2);
    }

    // Hot-plug: a display that goes away keeps its state under its hardware identity and gets
    // it back when it returns, under any display ID.
    void unpluggedDisplayIsReattachedByHardwareIdentity()
    {
        Rig rig;
        rig.screens.add(monitor(1, 10, true), baseRamp());
        rig.screens.add(monitor(2, 11), baseRamp(0.8f));
        rig.start();
        rig.engine->setLUTOwnershipMode(DisplayLUTOwnershipMode::forceReassertion);
        rig.engine->activateComfort(0.4, 0);

        rig.screens.unplug(2);
        rig.engine->handleScreenParametersChanged();
        rig.scheduler.runDue();
        QCOMPARE(rig.engine->snapshot().displays.size(), size_t(1));
        const int writes = rig.screens.writesTo(2);
        rig.scheduler.advance(Duration(1000));
        QCOMPARE(rig.screens.writesTo(2), writes);

        // Back under another ID; the server reset its table meanwhile.
        rig.screens.add(monitor(7, 11), DisplayTransferTable::identity(256));
        rig.engine->activateComfort(0.8, 0);
        QVERIFY(rig.status(7));
        QCOMPARE(rig.screens.table(7), baseRamp(0.8f).applyingChannelScales(0.5, 0.5, 0.5));
        rig.engine->deactivateComfort();
        QCOMPARE(rig.screens.table(7), baseRamp(0.8f));
    }

    void reattachedDisplayWaitsForAResetTableInCooperativeMode()
    {
        Rig rig;
        rig.screens.add(monitor(1, 10), baseRamp());
        rig.start();
        rig.engine->activateComfort(0.4, 0);
        rig.screens.unplug(1);
        rig.engine->refreshConnectedDisplays(true);
        rig.screens.add(monitor(4, 10), baseRamp(0.7f));
        rig.engine->refreshConnectedDisplays(true);
        QCOMPARE(rig.status(4)->lutStatus, LUTStatus::waitingForExternalStability);
        QCOMPARE(rig.screens.table(4), baseRamp(0.7f));
        QCOMPARE(rig.advanceUntil(4, LUTStatus::owned).count(), qint64(1000));
        QCOMPARE(rig.screens.table(4), baseRamp(0.7f).applyingChannelScales(0.75, 0.75, 0.75));
    }

    void identicalMonitorsReattachOnlyByTheirOldID()
    {
        Rig rig;
        rig.screens.add(monitor(1, 10), baseRamp());
        rig.screens.add(monitor(2, 10), baseRamp(0.8f)); // same hardware identity
        rig.start();
        rig.engine->activateComfort(0.4, 0);
        rig.screens.unplug(1);
        rig.screens.unplug(2);
        rig.engine->refreshConnectedDisplays(true);

        rig.screens.add(monitor(2, 10), rig.screens.table(2));
        rig.engine->refreshConnectedDisplays(false);
        rig.engine->deactivateComfort();
        QCOMPARE(rig.screens.table(2), baseRamp(0.8f)); // its own record, its own base

        rig.engine->activateComfort(0.4, 0);
        rig.screens.add(monitor(3, 10), baseRamp(0.6f));
        rig.engine->refreshConnectedDisplays(false);
        QCOMPARE(rig.screens.table(3), baseRamp(0.6f).applyingChannelScales(0.75, 0.75, 0.75)); // armed afresh
    }

    // A display that comes while the effect is on ramps in over two seconds, 30 frames a second,
    // each due at its deadline from the ramp's start, however long each write takes.
    void newDisplayRampsInOverTwoSeconds_data()
    {
        QTest::addColumn<int>("writeTakes");
        QTest::newRow("instant writes") << 0;
        QTest::newRow("writes of 20 ms") << 20;
    }
    void newDisplayRampsInOverTwoSeconds()
    {
        QFETCH(int, writeTakes);
        Rig rig;
        rig.screens.add(monitor(1, 10), baseRamp());
        rig.start();
        rig.engine->activateComfort(0.8, 1);
        rig.writeTakes = Duration(writeTakes);
        rig.screens.add(monitor(2, 11), baseRamp());
        rig.engine->handleScreenParametersChanged();
        rig.scheduler.runDue();
        QCOMPARE(rig.screens.table(2), baseRamp()); // base first
        const Duration start = rig.scheduler.monotonicNow(); // the ramp starts once the display is armed

        rig.scheduler.advance(Duration(1000));
        QVERIFY(qAbs(rig.status(2)->strength - 0.4) < 0.02);
        rig.writeTakes = Duration(0); // so that the change holds up no frame
        rig.engine->activateComfort(0.8, 1); // the ramp keeps the display
        rig.writeTakes = Duration(writeTakes);
        QVERIFY(rig.status(2)->strength < 0.5);
        rig.scheduler.advance(Duration(1100));
        QCOMPARE(rig.screens.table(2), baseRamp().applyingChannelScales(0.5, 0.15, 0.15));
        // The arming write, then one frame at each deadline; a level change meanwhile writes no
        // frame of its own to the ramping display.
        std::vector<Duration> frames{-Duration(writeTakes)};
        for (int k = 1; k <= 60; ++k)
            frames.push_back(Duration(1000 * k / 30));
        std::vector<Duration> written;
        for (Duration at : rig.screens.writeTimes.at(2))
            written.push_back(at - start);
        QCOMPARE(written, frames);

        // A display first seen by a level change gets the level at once.
        rig.screens.add(monitor(3, 12), baseRamp());
        rig.engine->activateComfort(0.8, 1);
        QCOMPARE(rig.screens.table(3), baseRamp().applyingChannelScales(0.5, 0.15, 0.15));
    }

    void withTheEffectOffNewDisplaysAreOnlyListed()
    {
        Rig rig;
        rig.screens.add(monitor(1, 10), baseRamp());
        rig.start();
        rig.engine->activateComfort(0.4, 0);
        rig.screens.unplug(1);
        rig.engine->refreshConnectedDisplays(true);
        rig.engine->deactivateComfort(); // drops the detached record
        rig.screens.add(monitor(1, 10), baseRamp(0.5f));
        rig.screens.add(monitor(2, 11), baseRamp());
        rig.engine->refreshConnectedDisplays(true);
        QCOMPARE(rig.engine->connectedDisplays().size(), size_t(2));
        QVERIFY(!rig.engine->hasArmedDisplays());
        QCOMPARE(rig.screens.writesTo(2), 0);

        rig.engine->activateComfort(0.4, 0);
        rig.engine->deactivateComfort();
        QCOMPARE(rig.screens.table(1), baseRamp(0.5f)); // armed afresh on what it showed
    }

    // Other hardware on the same connection must not inherit the scaled table as its base.
    void hardwareChangeUnderTheSameIDGivesTheBaseBackFirst()
    {
        Rig rig;
        rig.screens.add(monitor(1, 10), baseRamp());
        rig.start();
        rig.engine->activateComfort(0.8, 1);
        rig.screens.displays = {monitor(1, 99)};
        rig.engine->refreshConnectedDisplays(false);
        QCOMPARE(rig.screens.table(1), baseRamp().applyingChannelScales(0.5, 0.15, 0.15));
        rig.engine->deactivateComfort();
        QCOMPARE(rig.screens.table(1), baseRamp());
    }

    // A run that ended without giving the tables back must not make the next one compound
    // the effect; a table that is not a scaled copy of the saved base is taken as it is.
    void savedBaseSurvivesAnUncleanEnd()
    {
        QTemporaryDir dir;
        BaseTableJournal journal(RuntimeFolder::open(dir.path() + QStringLiteral("/quenmira")));
        Rig rig;
        rig.screens.add(monitor(1, 10), baseRamp());
        rig.screens.add(monitor(2, 11), baseRamp(0.8f));
        rig.start(&journal);
        rig.engine->activateComfort(0.8, 1);
        rig.engine.reset(); // killed: nothing given back

        const auto other = DisplayTransferTable::identity(256);
        rig.screens.tables.insert_or_assign(2, other); // someone else's table meanwhile
        rig.start(&journal);
        QCOMPARE(rig.screens.table(1), baseRamp()); // given back at once, also during the day
        QCOMPARE(rig.screens.table(2), other);
        rig.engine->activateComfort(0.4, 0);
        QCOMPARE(rig.screens.table(1), baseRamp().applyingChannelScales(0.75, 0.75, 0.75));
        QCOMPARE(rig.screens.table(2), other.applyingChannelScales(0.75, 0.75, 0.75));
        rig.engine->applicationWillTerminate();
        QCOMPARE(rig.screens.table(1), baseRamp());
        QCOMPARE(rig.screens.table(2), other);
        QVERIFY(!journal.load(monitor(1, 10)));
        QVERIFY(!journal.load(monitor(2, 11)));
    }

    void displayAwayAtRestartAdoptsItsSavedBaseWhenArmed()
    {
        QTemporaryDir dir;
        BaseTableJournal journal(RuntimeFolder::open(dir.path() + QStringLiteral("/quenmira")));
        Rig rig;
        rig.screens.add(monitor(1, 10), baseRamp());
        rig.start(&journal);
        rig.engine->activateComfort(0.8, 1);
        rig.engine.reset(); // killed

        const auto left = rig.screens.table(1);
        rig.screens.unplug(1);
        rig.start(&journal);
        rig.screens.add(monitor(1, 10), left);
        rig.engine->activateComfort(0.4, 0);
        QCOMPARE(rig.screens.table(1), baseRamp().applyingChannelScales(0.75, 0.75, 0.75));
        rig.engine->deactivateComfort();
        QCOMPARE(rig.screens.table(1), baseRamp());
    }

    // Only a table that is the saved base under a scaling the journal recorded (the last written or
    // the next), within the 16-bit rounding, is this program's leftover. A file of an earlier
    // version, which recorded no scalings, counts a table made of the base with one factor per
    // channel, none above 1 and neither green's nor blue's above red's, as every level makes them.
    void leftoverIsOnlyWhatWasWritten_data()
    {
        QTest::addColumn<bool>("recorded");
        QTest::addColumn<QList<double>>("shown"); // factors of the base's red, green and blue
        QTest::addColumn<int>("offBlue");         // 16-bit steps added to one blue entry
        QTest::addColumn<bool>("expected");
        const QList<double> last{0.75, 0.4875, 0.4875}, next{0.7, 0.42, 0.35};
        QTest::newRow("last written") << true << last << 0 << true;
        QTest::newRow("about to be written") << true << next << 0 << true;
        QTest::newRow("another level") << true << QList<double>{0.5, 0.5, 0.5} << 0 << false;
        QTest::newRow("another program's uniform 0.7") << true << QList<double>{0.7, 0.7, 0.7} << 0 << false;
        QTest::newRow("only blue's factor differs") << true << QList<double>{0.75, 0.4875, 0.48} << 0 << false;
        QTest::newRow("only one blue entry two steps off") << true << last << 2 << false;
        QTest::newRow("earlier file: a warm level") << false << next << 0 << true;
        QTest::newRow("earlier file: uniform") << false << QList<double>{0.7, 0.7, 0.7} << 0 << true;
        QTest::newRow("earlier file: green and blue above red") << false << QList<double>{0.7, 0.78, 0.88} << 0 << false;
        QTest::newRow("earlier file: only blue above red") << false << QList<double>{0.7, 0.7, 0.8} << 0 << false;
        QTest::newRow("earlier file: brighter") << false << QList<double>{1.0, 1.0, 1.1} << 0 << false;
        QTest::newRow("earlier file: only one blue entry two steps off") << false << next << 2 << false;
    }
    void leftoverIsOnlyWhatWasWritten()
    {
        QFETCH(bool, recorded);
        QFETCH(QList<double>, shown);
        QFETCH(int, offBlue);
        QFETCH(bool, expected);
        // As the X server keeps them: 16-bit entries.
        const auto rounded = [](std::vector<float> v) {
            for (float &x : v)
                x = float(std::lround(std::clamp(double(x), 0.0, 1.0) * 65535.0)) / 65535.0f;
            return v;
        };
        const auto base = DisplayTransferTable(rounded(baseRamp(0.8f).red()), rounded(baseRamp(0.8f).green()),
                                               rounded(baseRamp(0.8f).blue()));
        std::vector<float> r(base.red()), g(base.green()), b(base.blue());
        for (size_t i = 0; i < r.size(); ++i) {
            r[i] = float(r[i] * shown[0]);
            g[i] = float(g[i] * shown[1]);
            b[i] = float(b[i] * shown[2]);
        }
        std::vector<float> blue = rounded(b);
        blue[200] += float(offBlue) / 65535.0f;
        const DisplayTransferTable current(rounded(r), rounded(g), blue);
        const std::vector<TableScaling> written{{0.75, 0.4875, 0.4875}, {0.7, 0.42, 0.35}};
        const std::optional<TableScaling> found =
            recorded ? BaseTableJournal::matchingScaling(current, base, written) : BaseTableJournal::levelScaling(current, base);
        QCOMPARE(found.has_value(), expected);
        if (found) {
            QVERIFY(std::fabs(found->red - shown[0]) < 1e-4);
            QVERIFY(std::fabs(found->green - shown[1]) < 1e-4);
            QVERIFY(std::fabs(found->blue - shown[2]) < 1e-4);
        }

        // The same through the files, as the next process reads them.
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/quenmira");
        const QuenmiraDisplay display = monitor(1, 3);
        QVERIFY(BaseTableJournal(RuntimeFolder::open(path), QStringLiteral(":0")).save(display, base, written));
        if (!recorded) {
            // What an earlier version wrote: the same file without the scalings, and no record beside it.
            const QString file = path + QLatin1Char('/') + BaseTableJournal::fileNameFor(QStringLiteral(":0"), 1, display.hardwareIdentity());
            QVERIFY(QFile::remove(path + QLatin1Char('/') + BaseTableJournal::recordNameFor(QFileInfo(file).fileName())));
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
            f.close();
            QVERIFY(o.contains(QStringLiteral("written")));
            o.remove(QStringLiteral("written"));
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(QJsonDocument(o).toJson());
        }
        const BaseTableJournal next(RuntimeFolder::open(path), QStringLiteral(":0"));
        const auto leftover = next.leftoverOn(display, current);
        QCOMPARE(leftover.has_value(), expected);
        if (leftover)
            QCOMPARE(leftover->base, base);
        QVERIFY(!next.leftoverOn(display, base)); // the base itself is nobody's leftover
        QVERIFY(!next.leftoverOn(monitor(2, 3), current));
    }

    // The scalings of later saves of one base live in a record file beside the base's, overwritten
    // in place. A record of an older base (the process ended between writing a new base and its
    // record) leaves the base file's scalings in force; a missing one, another display's and a
    // garbled one count as none, as in a file of an earlier version: any level of the base is this
    // program's.
    void recordBesideTheBaseFile_data()
    {
        QTest::addColumn<bool>("newBase");    // the second save changes the base
        QTest::addColumn<QString>("record");  // what becomes of the record after the second save
        QTest::addColumn<bool>("firstCounts");
        QTest::addColumn<bool>("secondCounts");
        QTest::newRow("same base") << false << QStringLiteral("intact") << false << true;
        QTest::newRow("same base, record gone") << false << QStringLiteral("absent") << true << true;
        QTest::newRow("same base, another display's record") << false << QStringLiteral("other display") << true << true;
        QTest::newRow("same base, record of the first save") << false << QStringLiteral("first") << true << false;
        QTest::newRow("same base, one byte changed") << false << QStringLiteral("flipped") << true << true;
        QTest::newRow("same base, record cut short") << false << QStringLiteral("short") << true << true;
        QTest::newRow("new base") << true << QStringLiteral("intact") << false << true;
        QTest::newRow("new base, record of the old base") << true << QStringLiteral("first") << false << true;
    }
    void recordBesideTheBaseFile()
    {
        QFETCH(bool, newBase);
        QFETCH(QString, record);
        QFETCH(bool, firstCounts);
        QFETCH(bool, secondCounts);
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/quenmira");
        const QuenmiraDisplay display = monitor(1, 3);
        const QString recordFile = path + QLatin1Char('/')
            + BaseTableJournal::recordNameFor(BaseTableJournal::fileNameFor(QStringLiteral(":0"), 1, display.hardwareIdentity()));
        const TableScaling first{0.9, 0.85, 0.8}, second{0.6, 0.5, 0.4};
        const DisplayTransferTable base = newBase ? baseRamp(0.7f) : baseRamp(0.8f);
        QByteArray firstRecord, otherDisplaysRecord;
        {
            // The same base and scaling saved for another display, in a folder of its own.
            QTemporaryDir otherDir;
            const QString otherPath = otherDir.path() + QStringLiteral("/quenmira");
            QVERIFY(BaseTableJournal(RuntimeFolder::open(otherPath), QStringLiteral(":0")).save(monitor(2, 3), base, {second}));
            QFile f(otherPath + QLatin1Char('/')
                    + BaseTableJournal::recordNameFor(BaseTableJournal::fileNameFor(QStringLiteral(":0"), 2, display.hardwareIdentity())));
            QVERIFY(f.open(QIODevice::ReadOnly));
            otherDisplaysRecord = f.readAll();
        }
        {
            BaseTableJournal journal(RuntimeFolder::open(path), QStringLiteral(":0"));
            QVERIFY(journal.save(display, baseRamp(0.8f), {first}));
            QFile f(recordFile);
            QVERIFY(f.open(QIODevice::ReadOnly));
            firstRecord = f.readAll();
            QVERIFY(journal.save(display, base, {second}));
            QCOMPARE(QFileInfo(recordFile).permissions() & 0x0077, QFile::Permissions());
        }
        QFile f(recordFile);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QByteArray content = f.readAll();
        QCOMPARE(content.size(), firstRecord.size()); // one record in place of the other
        if (record == QStringLiteral("first"))
            content = firstRecord;
        else if (record == QStringLiteral("other display"))
            content = otherDisplaysRecord;
        else if (record == QStringLiteral("flipped"))
            content[40] = char(content[40] ^ 0x10);
        else if (record == QStringLiteral("short"))
            content.truncate(30);
        QVERIFY(f.resize(0) && f.seek(0) && f.write(content) == content.size());
        f.close();
        if (record == QStringLiteral("absent"))
            QVERIFY(f.remove());

        const BaseTableJournal next(RuntimeFolder::open(path), QStringLiteral(":0"));
        QCOMPARE(next.load(display), std::optional(base));
        const auto leftover = [&](const TableScaling &s) {
            return next.leftoverOn(display, base.applyingChannelScales(s.red, s.green, s.blue)).has_value();
        };
        QCOMPARE(leftover(first), firstCounts);
        QCOMPARE(leftover(second), secondCounts);
        QVERIFY(!leftover(TableScaling{0.7, 0.78, 0.88})); // never a level

        // Removed with its base; a record left without one goes at the next start.
        BaseTableJournal journal(RuntimeFolder::open(path), QStringLiteral(":0"));
        journal.remove(display);
        QCOMPARE(QDir(path).entryList(QDir::Files | QDir::Hidden), QStringList());
        QVERIFY(journal.save(display, base, {second}));
        QVERIFY(QFile::remove(recordFile.chopped(8) + QStringLiteral(".json")));
        const BaseTableJournal again(RuntimeFolder::open(path), QStringLiteral(":0"));
        QVERIFY(!again.contains(display));
        QCOMPARE(QDir(path).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // After an unclean end, the next start gives a display its base back only when it still shows
    // a table this run wrote, also in the middle of a fade; another program's table since then, on
    // the base or on a table this program had rebased onto, stays, now and at quit.
    void restartTakesBackOnlyWhatThisProgramWrote_data()
    {
        QTest::addColumn<QString>("story");
        QTest::addColumn<bool>("restored");
        QTest::newRow("killed at a level") << QStringLiteral("level") << true;
        QTest::newRow("killed in a fade") << QStringLiteral("fade") << true;
        QTest::newRow("killed, then another program's uniform 0.7") << QStringLiteral("uniform") << false;
        QTest::newRow("rebased onto another program's table, killed, then a uniform 0.7")
            << QStringLiteral("rebased") << false;
    }
    void restartTakesBackOnlyWhatThisProgramWrote()
    {
        QFETCH(QString, story);
        QFETCH(bool, restored);
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/quenmira");
        const auto identity = DisplayTransferTable::identity(256);
        Rig rig;
        rig.screens.add(monitor(1, 10), identity);
        auto journal = std::make_unique<BaseTableJournal>(RuntimeFolder::open(path));
        rig.start(journal.get());
        DisplayTransferTable base = identity;
        if (story == QStringLiteral("fade")) {
            // The daily cycle's frames towards 0.8 and full warmth, killed halfway.
            for (int frame = 1; frame <= 5; ++frame)
                rig.engine->activateComfort(0.08 * frame, 0.1 * frame);
        } else {
            rig.engine->activateComfort(0.4, 0.5);
        }
        if (story == QStringLiteral("rebased")) {
            base = identity.applyingChannelScales(1, 0.9, 0.8);
            rig.screens.tables.insert_or_assign(1, base);
            rig.scheduler.advance(Duration(1200)); // rebased once the table stood still
            QCOMPARE(rig.screens.table(1), base.applyingChannelScales(0.75, 0.4875, 0.4875));
        }
        QVERIFY(rig.screens.table(1) != base);
        rig.engine.reset(); // killed: nothing given back
        if (!restored)
            rig.screens.tables.insert_or_assign(1, identity.applyingChannelScales(0.7, 0.7, 0.7));
        const DisplayTransferTable kept = restored ? base : rig.screens.table(1);

        journal = std::make_unique<BaseTableJournal>(RuntimeFolder::open(path)); // the next process
        rig.start(journal.get());
        QCOMPARE(rig.screens.table(1), kept);
        QVERIFY(!journal->contains(monitor(1, 10)));
        rig.engine->activateComfort(0.4, 0);
        QCOMPARE(rig.screens.table(1), kept.applyingChannelScales(0.75, 0.75, 0.75));
        rig.engine->applicationWillTerminate();
        QCOMPARE(rig.screens.table(1), kept);
    }

    // The files of this X display in a folder where an earlier version kept them are moved into the
    // journal's folder (unless it keeps one for that display already); another display's stay.
    void earlierFoldersGiveUpThisDisplaysFiles_data()
    {
        QTest::addColumn<bool>("alreadyHere");
        QTest::newRow("only in the earlier folder") << false;
        QTest::newRow("here too") << true;
    }
    void earlierFoldersGiveUpThisDisplaysFiles()
    {
        QFETCH(bool, alreadyHere);
        QTemporaryDir dir;
        const QString here = dir.path() + QStringLiteral("/journal"), earlier = dir.path() + QStringLiteral("/runtime");
        const QuenmiraDisplay display = monitor(1, 3);
        const std::vector<TableScaling> written{{0.5, 0.4, 0.3}};
        QVERIFY(BaseTableJournal(RuntimeFolder::open(earlier), QStringLiteral(":0")).save(display, baseRamp(0.9f), written));
        QVERIFY(BaseTableJournal(RuntimeFolder::open(earlier), QStringLiteral(":1")).save(display, baseRamp(0.7f), written));
        if (alreadyHere)
            QVERIFY(BaseTableJournal(RuntimeFolder::open(here), QStringLiteral(":0")).save(display, baseRamp(0.8f), written));
        const DisplayTransferTable expected = alreadyHere ? baseRamp(0.8f) : baseRamp(0.9f);

        std::vector<RuntimeFolder> earlierFolders;
        earlierFolders.push_back(*RuntimeFolder::open(earlier));
        earlierFolders.push_back(*RuntimeFolder::open(here)); // the same folder by another way: left as it is
        BaseTableJournal journal({RuntimeFolder::open(here), std::move(earlierFolders)}, QStringLiteral(":0"));
        QCOMPARE(journal.load(display), std::optional(expected));
        const QString mine = BaseTableJournal::fileNameFor(QStringLiteral(":0"), 1, display.hardwareIdentity());
        const QString other = BaseTableJournal::fileNameFor(QStringLiteral(":1"), 1, display.hardwareIdentity());
        QCOMPARE(QDir(here).entryList({QStringLiteral("base-*.json")}, QDir::Files), QStringList{mine});
        QCOMPARE(QDir(earlier).entryList(QDir::Files), (QStringList{other, BaseTableJournal::recordNameFor(other)}));
        // The records of moved bases went with them.
        QCOMPARE(QDir(here).entryList(QDir::Files), (QStringList{mine, BaseTableJournal::recordNameFor(mine)}));
        // Moved with what was written over it.
        const auto leftover = BaseTableJournal(RuntimeFolder::open(here), QStringLiteral(":0"))
                                  .leftoverOn(display, expected.applyingChannelScales(0.5, 0.4, 0.3));
        QVERIFY(leftover);
        QCOMPARE(leftover->base, expected);
    }

    // A read-only state folder keeps the files the journal could not remove there when it moved to
    // the runtime folder. At the next start, the same base in both places is this program's under
    // any level, whichever place saw the last frame; what is in the runtime folder goes once the
    // state folder holds it so.
    void aBaseInBothFoldersCountsEveryLevel()
    {
        QTemporaryDir dir;
        const QString here = dir.path() + QStringLiteral("/journal"), runtime = dir.path() + QStringLiteral("/runtime");
        const QuenmiraDisplay display = monitor(1, 3);
        QVERIFY(BaseTableJournal(RuntimeFolder::open(here), QStringLiteral(":0")).save(display, baseRamp(), {{0.9, 0.9, 0.9}}));
        QVERIFY(BaseTableJournal(RuntimeFolder::open(runtime), QStringLiteral(":0")).save(display, baseRamp(), {{0.6, 0.5, 0.4}}));
        for (int start = 0; start < 2; ++start) {
            const BaseTableJournal journal({RuntimeFolder::open(here), folders({runtime})}, QStringLiteral(":0"));
            QVERIFY(journal.leftoverOn(display, baseRamp().applyingChannelScales(0.6, 0.5, 0.4)));
            QVERIFY(journal.leftoverOn(display, baseRamp().applyingChannelScales(0.9, 0.9, 0.9)));
            QCOMPARE(QDir(runtime).entryList(QDir::Files), QStringList());
        }
    }

    // The journal's folder is made with its parents; only earlier folders that exist and are
    // private are looked into, and none is created.
    void journalFoldersAreCheckedAndNoneIsMadeForALook()
    {
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/home/.local/state/quenmira/journal");
        const QString missing = dir.path() + QStringLiteral("/run/quenmira");
        const QString shared = dir.path() + QStringLiteral("/shared");
        const QString earlier = dir.path() + QStringLiteral("/cache/quenmira/runtime");
        QVERIFY(QDir().mkpath(shared));
        QVERIFY(QFile::setPermissions(shared, QFile::Permissions::fromInt(0x7777)));
        QVERIFY(RuntimeFolder::openCreatingParents(earlier));
        const BaseTableJournalFolders opened =
            BaseTableJournalFolders::open(path, {missing, shared, earlier, path, earlier}, std::nullopt);
        QVERIFY(opened.folder());
        QCOMPARE(opened.folder()->path(), path);
        QCOMPARE(QFileInfo(path).permissions() & 0x0077, QFile::Permissions());
        QCOMPARE(opened.earlier().size(), size_t(1));
        QCOMPARE(opened.earlier().front().path(), earlier);
        QVERIFY(!QFileInfo::exists(missing));

        // A journal folder that cannot be used gives way to the one given instead.
        QVERIFY(QFile::setPermissions(path, QFile::Permissions::fromInt(0x7777)));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Refusing the folder .* for saved base")));
        const BaseTableJournalFolders instead = BaseTableJournalFolders::open(path, {}, RuntimeFolder::open(earlier));
        QVERIFY(instead.folder());
        QCOMPARE(instead.folder()->path(), earlier);
        QVERIFY(!instead.runtime());
        QVERIFY(instead.earlier().empty());
    }

    void journalFilesRoundTripAndRejectGarbage()
    {
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/quenmira");
        const QuenmiraDisplay display = monitor(1, 3);
        {
            BaseTableJournal journal(RuntimeFolder::open(path), QStringLiteral(":0"));
            QVERIFY(journal.save(display, baseRamp(), {}));
            QCOMPARE(journal.load(display), baseRamp());
            QVERIFY(!journal.load(monitor(2, 3))); // same hardware, another display
        }
        QCOMPARE(BaseTableJournal(RuntimeFolder::open(path), QStringLiteral(":0")).load(display), baseRamp());
        QVERIFY(!BaseTableJournal(RuntimeFolder::open(path), QStringLiteral(":1")).load(display)); // another X display
        QCOMPARE(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

        const QStringList files = QDir(path).entryList({QStringLiteral("base-*.json")}, QDir::Files);
        QCOMPARE(files, QStringList{BaseTableJournal::fileNameFor(QStringLiteral(":0"), 1, display.hardwareIdentity())});
        const QByteArray valid = [&] {
            QFile f(path + QLatin1Char('/') + files.first());
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        const QList<QByteArray> garbage{
            QByteArray("{"),
            QByteArray(valid).replace(R"("displayID":1)", R"("displayID":2)"), // names another file
            QByteArray(R"({"scope":":0","displayID":1,"hardwareIdentity":"serial:7789:100:3","red":[0,2],"green":[0,1],"blue":[0,1]})"),
            QByteArray(R"({"scope":":0","displayID":1,"hardwareIdentity":"serial:7789:100:3","red":[0],"green":[0],"blue":[0]})")};
        for (const QByteArray &bytes : garbage) {
            QFile f(path + QLatin1Char('/') + files.first());
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(bytes);
            f.close();
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Ignoring unreadable saved base")));
            QVERIFY(!BaseTableJournal(RuntimeFolder::open(path), QStringLiteral(":0")).load(display));
        }
        BaseTableJournal journal(RuntimeFolder::open(path), QStringLiteral(":0"));
        QVERIFY(journal.save(display, baseRamp(), {}));
        journal.remove(display);
        QVERIFY(QDir(path).entryList(QDir::Files).isEmpty());
        QVERIFY(!BaseTableJournal(BaseTableJournalFolders()).save(display, baseRamp(), {}));
    }

    // However the process ends, the display's base is on disk before the first scaled table is
    // written onto it: when arming, when rebasing onto another program's table and when a
    // returning display is reattached. Without a saved base, nothing scaled is written.
    void baseIsSavedBeforeTheFirstScaledWrite_data()
    {
        QTest::addColumn<QString>("moment");
        QTest::addColumn<bool>("saveWorks");
        for (const char *moment : {"arming", "rebase", "reattach"}) {
            QTest::addRow("%s", moment) << QString::fromLatin1(moment) << true;
            QTest::addRow("%s, failing save", moment) << QString::fromLatin1(moment) << false;
        }
    }
    void baseIsSavedBeforeTheFirstScaledWrite()
    {
        QFETCH(QString, moment);
        QFETCH(bool, saveWorks);
        QTemporaryDir dir;
        RecordingJournal journal(dir.path() + QStringLiteral("/quenmira"));
        Rig rig;
        rig.events = &journal.events;
        rig.screens.add(monitor(1, 10), baseRamp());
        rig.start(&journal);
        DisplayTransferTable expectedBase = baseRamp();
        uint32_t id = 1;
        std::function<void()> act = [&] { rig.engine->activateComfort(0.4, 0.5); };
        if (moment == QStringLiteral("rebase")) {
            rig.engine->activateComfort(0.4, 0.5);
            expectedBase = baseRamp(0.6f);
            rig.screens.tables.insert_or_assign(1, expectedBase);
            act = [&] { rig.scheduler.advance(Duration(1200)); };
        } else if (moment == QStringLiteral("reattach")) {
            rig.engine->setLUTOwnershipMode(DisplayLUTOwnershipMode::forceReassertion);
            rig.engine->activateComfort(0.4, 0.5);
            rig.screens.unplug(1);
            rig.engine->refreshConnectedDisplays(true);
            rig.screens.add(monitor(7, 10), DisplayTransferTable::identity(256));
            id = 7;
        }
        journal.events.clear();
        journal.failing = !saveWorks;
        if (!saveWorks)
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("The base transfer table could not be saved")));
        act();

        const DisplayTransferTable scaled = expectedBase.applyingChannelScales(0.75, 0.4875, 0.4875);
        const QString write = QStringLiteral("write %1").arg(id);
        if (saveWorks) {
            QVERIFY2(journal.events.size() >= 2, qPrintable(journal.events.join(QLatin1Char(','))));
            QCOMPARE(journal.events.at(0), QStringLiteral("save %1").arg(id));
            QCOMPARE(journal.events.indexOf(write), 1);
            QCOMPARE(journal.load(rig.screens.displays.back()), expectedBase);
            QCOMPARE(rig.screens.table(id), scaled);
        } else {
            QVERIFY2(!journal.events.contains(write), qPrintable(journal.events.join(QLatin1Char(','))));
            QVERIFY(rig.screens.table(id) != scaled);
            QVERIFY(rig.engine->snapshot().lastError.value_or(QString()).contains(QStringLiteral("could not be saved")));
        }
    }

    // Two identical monitors (one hardware identity) keep a base each across a crash.
    void identicalMonitorsKeepTheirOwnBasesAcrossACrash()
    {
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/quenmira");
        Rig rig;
        rig.screens.add(monitor(1, 10, true), baseRamp());
        rig.screens.add(monitor(2, 10), baseRamp(0.8f));
        auto journal = std::make_unique<BaseTableJournal>(RuntimeFolder::open(path));
        rig.start(journal.get());
        rig.engine->activateComfort(0.4, 0);
        rig.engine.reset(); // killed
        journal = std::make_unique<BaseTableJournal>(RuntimeFolder::open(path)); // the next process

        rig.start(journal.get());
        QCOMPARE(rig.screens.table(1), baseRamp());
        QCOMPARE(rig.screens.table(2), baseRamp(0.8f));
        rig.engine->activateComfort(0.4, 0);
        QCOMPARE(rig.screens.table(2), baseRamp(0.8f).applyingChannelScales(0.75, 0.75, 0.75));
        rig.engine->applicationWillTerminate();
        QCOMPARE(rig.screens.table(1), baseRamp());
        QCOMPARE(rig.screens.table(2), baseRamp(0.8f));
    }

    // A display switched off while dimmed keeps its dimmed table; when it comes back after the
    // effect ended it gets its base back, and while the effect is on it shows the current level
    // at once, composed on its own base.
    void displayBackWhileOffGetsItsBaseBack_data()
    {
        QTest::addColumn<bool>("effectOnAtReturn");
        QTest::addColumn<bool>("force");
        QTest::newRow("effect off") << false << false;
        QTest::newRow("effect off, force") << false << true;
        QTest::newRow("effect on again at another level") << true << false;
    }
    void displayBackWhileOffGetsItsBaseBack()
    {
        QFETCH(bool, effectOnAtReturn);
        QFETCH(bool, force);
        const auto mode = force ? DisplayLUTOwnershipMode::forceReassertion : DisplayLUTOwnershipMode::cooperative;
        QTemporaryDir dir;
        BaseTableJournal journal(RuntimeFolder::open(dir.path() + QStringLiteral("/quenmira")));
        Rig rig;
        rig.screens.add(monitor(1, 10, true), baseRamp());
        rig.screens.add(monitor(2, 11), baseRamp(0.8f));
        rig.start(&journal);
        rig.engine->setLUTOwnershipMode(mode);
        rig.engine->activateComfort(0.8, 1);
        const DisplayTransferTable dimmed = rig.screens.table(2);

        rig.screens.unplug(2); // switched off: its CRTC keeps the table
        rig.engine->refreshConnectedDisplays(true);
        rig.engine->deactivateComfort();
        if (effectOnAtReturn)
            rig.engine->activateComfort(0.4, 0);
        QCOMPARE(rig.screens.table(2), dimmed);

        rig.screens.add(monitor(2, 11), dimmed);
        rig.engine->handleScreenParametersChanged();
        rig.scheduler.runDue();
        if (!effectOnAtReturn) {
            QCOMPARE(rig.screens.table(2), baseRamp(0.8f));
            QVERIFY(!journal.load(monitor(2, 11)));
            return;
        }
        QCOMPARE(rig.screens.table(2), baseRamp(0.8f)); // ramps in from its own base
        rig.scheduler.advance(Duration(2100));
        QCOMPARE(rig.status(2)->lutStatus, LUTStatus::owned);
        QCOMPARE(rig.screens.table(2), baseRamp(0.8f).applyingChannelScales(0.75, 0.75, 0.75));
        rig.engine->deactivateComfort();
        QCOMPARE(rig.screens.table(2), baseRamp(0.8f));
    }

    // After other hardware on the same connection got the base back, the record knows the display
    // shows its base: when the first hardware returns, it is dimmed at once, without waiting on a
    // "foreign" table and rebasing.
    void reattachAfterTheWriteBackShowsTheLevelAtOnce()
    {
        QTemporaryDir dir;
        BaseTableJournal journal(RuntimeFolder::open(dir.path() + QStringLiteral("/quenmira")));
        Rig rig;
        rig.screens.add(monitor(1, 10), baseRamp());
        rig.start(&journal);
        rig.engine->activateComfort(0.4, 0);
        rig.screens.displays = {monitor(1, 99)};
        rig.engine->refreshConnectedDisplays(false);
        rig.screens.displays = {monitor(1, 10)};
        rig.engine->refreshConnectedDisplays(false);
        QCOMPARE(rig.status(1)->lutStatus, LUTStatus::owned);
        QCOMPARE(rig.status(1)->externalLUTChangeCount, 0);
        QCOMPARE(rig.screens.table(1), baseRamp().applyingChannelScales(0.75, 0.75, 0.75));
        rig.scheduler.advance(Duration(1500));
        QCOMPARE(rig.status(1)->lutStatus, LUTStatus::owned);
        QCOMPARE(rig.status(1)->externalLUTChangeCount, 0);
        rig.engine->deactivateComfort();
        QCOMPARE(rig.screens.table(1), baseRamp());
    }

    // A display without EDID keeps its identity through a mode change when it has a unit number:
    // it is neither detached nor ramped in again.
    void modeChangeKeepsADisplayWithAUnitNumber_data()
    {
        QTest::addColumn<uint32_t>("unitNumber");
        QTest::addColumn<bool>("keptArmed");
        QTest::newRow("unit number") << 977u << true;
        QTest::newRow("no unit number") << 0u << false;
    }
    void modeChangeKeepsADisplayWithAUnitNumber()
    {
        QFETCH(uint32_t, unitNumber);
        QFETCH(bool, keptArmed);
        QuenmiraDisplay display = monitor(1, 0);
        display.unitNumber = unitNumber;
        Rig rig;
        rig.screens.add(display, baseRamp());
        rig.start();
        rig.engine->activateComfort(0.8, 1);
        const QDateTime armedAt = rig.status(1)->protectionReadyAt;
        rig.scheduler.advance(Duration(1000));

        display.pixelWidth = 1280;
        display.pixelHeight = 720;
        rig.screens.displays = {display};
        rig.engine->handleScreenParametersChanged();
        rig.scheduler.runDue();
        QCOMPARE(rig.status(1)->protectionReadyAt == armedAt, keptArmed);
        // Kept: the level stays; taken as new hardware: it starts again from its base.
        QCOMPARE(rig.screens.table(1) == baseRamp().applyingChannelScales(0.5, 0.15, 0.15), keptArmed);
    }

    // A full or read-only state folder does not stop dimming: the journal moves to the runtime folder,
    // and the next start finds it there. Only when no folder has room is
    // nothing dimmed, and the engine says so instead of showing a level.
    void aFullStateFolderStillDims_data()
    {
        QTest::addColumn<bool>("fullFromTheStart");
        QTest::addColumn<bool>("runtimeFull");
        QTest::newRow("full from the start") << true << false;
        QTest::newRow("full while dimmed") << false << false;
        QTest::newRow("no folder has room") << true << true;
    }
    void aFullStateFolderStillDims()
    {
        QFETCH(bool, fullFromTheStart);
        QFETCH(bool, runtimeFull);
        QTemporaryDir dir;
        const QString home = dir.path() + QStringLiteral("/state/journal"), runtime = dir.path() + QStringLiteral("/runtime");
        QVERIFY(RuntimeFolder::openCreatingParents(home) && RuntimeFolder::open(runtime));
        auto journal = std::make_unique<FullDiskJournal>(BaseTableJournalFolders(RuntimeFolder::open(home), {}, RuntimeFolder::open(runtime)),
                                                            QStringLiteral(":0"));
        Rig rig;
        rig.screens.add(monitor(1, 10), baseRamp());
        rig.screens.add(monitor(2, 11), baseRamp(0.8f));
        rig.start(journal.get());
        if (fullFromTheStart)
            journal->full = {home};
        if (runtimeFull)
            journal->full << runtime;
        rig.engine->activateComfort(0.4, 0);
        double strength = 0.4, warmth = 0;
        if (!fullFromTheStart) {
            journal->full = {home};
            strength = 0.6, warmth = 0.5;
            rig.engine->activateComfort(strength, warmth); // the next frame
        }

        if (runtimeFull) {
            QCOMPARE(rig.screens.table(1), baseRamp());
            QCOMPARE(rig.screens.table(2), baseRamp(0.8f));
            QVERIFY(rig.engine->isDimmingWithheld());
            QCOMPARE(rig.engine->currentLevel(), ComfortLevel{});
            const QString withheld = rig.engine->snapshot().dimmingWithheld.value_or(QString());
            QVERIFY2(withheld.contains(home) && withheld.contains(runtime)
                         && withheld.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))),
                     qPrintable(withheld));
            // Room again: the next level dims, and nothing is withheld any more.
            journal->full.clear();
            rig.engine->activateComfort(0.4, 0);
            QCOMPARE(rig.screens.table(1), atLevel(baseRamp(), 0.4, 0));
            QVERIFY(!rig.engine->isDimmingWithheld());
            QVERIFY(!rig.engine->snapshot().dimmingWithheld);
            // Switched off while withheld, nothing is withheld either.
            journal->full = {home, runtime};
            rig.engine->deactivateComfort();
            rig.engine->activateComfort(0.4, 0);
            QVERIFY(rig.engine->snapshot().dimmingWithheld);
            rig.engine->deactivateComfort();
            QVERIFY(!rig.engine->snapshot().dimmingWithheld);
            return;
        }
        QCOMPARE(rig.screens.table(1), atLevel(baseRamp(), strength, warmth));
        QCOMPARE(rig.screens.table(2), atLevel(baseRamp(0.8f), strength, warmth));
        QVERIFY(!rig.engine->isDimmingWithheld());
        QCOMPARE(rig.engine->currentLevel(), (ComfortLevel{strength, warmth}));
        QCOMPARE(journal->folder()->path(), runtime);
        QCOMPARE(QDir(home).entryList(QDir::Files | QDir::Hidden), QStringList()); // nothing stale left behind

        rig.engine.reset(); // killed: nothing given back
        journal = std::make_unique<FullDiskJournal>(BaseTableJournalFolders(RuntimeFolder::open(home), folders({runtime}), RuntimeFolder::open(runtime)),
                                                            QStringLiteral(":0"));
        rig.start(journal.get());
        QCOMPARE(rig.screens.table(1), baseRamp());
        QCOMPARE(rig.screens.table(2), baseRamp(0.8f));
    }

    // Journal trouble while dimmed or between a kill and the restart never ends with a display
    // dimmed twice: a folder deleted while Quenmira runs is made again at the next frame; a folder
    // only made 0755 is read and made private again. One others could have written into, one of
    // another user, or a link in its place is never read.
    void journalFolderTroubleStillGivesTheBaseBack_data()
    {
        QTest::addColumn<QString>("trouble");
        QTest::addColumn<bool>("trusted");
        QTest::newRow("folder deleted while dimmed") << QStringLiteral("deleted") << true;
        QTest::newRow("folder deleted on a steady night") << QStringLiteral("deleted, steady") << true;
        QTest::newRow("folder made 0755 after the kill") << QStringLiteral("0755") << true;
        QTest::newRow("folder made 0775 after the kill") << QStringLiteral("0775") << false;
        QTest::newRow("folder replaced by a link after the kill") << QStringLiteral("link") << false;
        QTest::newRow("folder given to another user after the kill") << QStringLiteral("owner") << false;
    }
    void journalFolderTroubleStillGivesTheBaseBack()
    {
        QFETCH(QString, trouble);
        QFETCH(bool, trusted);
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/state/quenmira/journal");
        Rig rig;
        rig.screens.add(monitor(1, 10), baseRamp());
        auto journal = std::make_unique<BaseTableJournal>(BaseTableJournalFolders::open(path, {}, std::nullopt),
                                                          QStringLiteral(":0"));
        rig.start(journal.get());
        rig.engine->activateComfort(0.4, 0);
        if (trouble == QStringLiteral("deleted")) {
            QVERIFY(QDir(path).removeRecursively());
            rig.engine->activateComfort(0.6, 0.5); // the next frame
            QVERIFY(QFileInfo(path).isDir());
        } else if (trouble == QStringLiteral("deleted, steady")) {
            // No frame follows: the level stays for hours. Noticed within seconds all the same.
            rig.scheduler.advance(Duration(1000));
            QVERIFY(QDir(dir.path() + QStringLiteral("/state/quenmira")).removeRecursively());
            rig.scheduler.advance(Duration(3000));
            QVERIFY(QFileInfo(path).isDir());
            QCOMPARE(QDir(path).entryList(QDir::Files).size(), 2); // the base and its record
        }
        const DisplayTransferTable left = rig.screens.table(1);
        rig.engine.reset(); // killed: nothing given back
        journal.reset();

        const QByteArray native = QFile::encodeName(path);
        if (trouble == QStringLiteral("0755") || trouble == QStringLiteral("0775")) {
            QCOMPARE(::chmod(native.constData(), trouble == QStringLiteral("0755") ? 0755 : 0775), 0);
        } else if (trouble == QStringLiteral("link")) {
            QVERIFY(QDir().rename(path, path + QStringLiteral(".real")));
            QVERIFY(QFile::link(path + QStringLiteral(".real"), path));
        } else if (trouble == QStringLiteral("owner") && ::chown(native.constData(), 65534, 65534) != 0) {
            QSKIP("Only root can give a folder to another user");
        }
        if (!trusted)
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Refusing the folder .* for saved base")));
        BaseTableJournalFolders opened = BaseTableJournalFolders::open(path, {}, std::nullopt);
        QCOMPARE(opened.folder().has_value(), trusted);
        journal = std::make_unique<BaseTableJournal>(std::move(opened), QStringLiteral(":0"));
        rig.start(journal.get());
        QCOMPARE(rig.screens.table(1), trusted ? baseRamp() : left);
        if (trusted)
            QCOMPARE(QFileInfo(path).permissions() & 0x0777, QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    }

    // The record holds the scaling the display shows and the one being written: whichever a kill
    // leaves on the display, the next start gives the base back.
    void aKillAfterAnyRecordedWriteGivesTheBaseBack_data()
    {
        QTest::addColumn<QString>("story");
        QTest::newRow("a fade frame whose write fails") << QStringLiteral("failed frame");
        QTest::newRow("a display taken over by a refresh") << QStringLiteral("taken over");
        QTest::newRow("a display reattached by a refresh") << QStringLiteral("reattached");
        QTest::newRow("a display back still dimmed whose reattaching write fails") << QStringLiteral("reattach failed");
    }
    void aKillAfterAnyRecordedWriteGivesTheBaseBack()
    {
        QFETCH(QString, story);
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/quenmira");
        auto journal = std::make_unique<BaseTableJournal>(RuntimeFolder::open(path));
        Rig rig;
        rig.screens.add(monitor(1, 10), baseRamp());
        rig.start(journal.get());
        uint32_t id = 1;
        DisplayTransferTable dimmed = atLevel(baseRamp(), 0.4, 0);
        if (story == QStringLiteral("failed frame")) {
            rig.engine->activateComfort(0.4, 0);
            rig.screens.failingWrites = {1};
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Could not update display ID 1")));
            rig.engine->activateComfort(0.6, 0.5);
            rig.screens.failingWrites.clear();
        } else if (story == QStringLiteral("taken over")) {
            rig.engine->activateComfort(0.6, 0.5);
            rig.screens.add(monitor(2, 11), baseRamp(0.8f));
            rig.engine->refreshConnectedDisplays(false);
            id = 2;
            dimmed = atLevel(baseRamp(0.8f), 0.6, 0.5);
        } else if (story == QStringLiteral("reattached")) {
            rig.engine->setLUTOwnershipMode(DisplayLUTOwnershipMode::forceReassertion);
            rig.engine->activateComfort(0.4, 0);
            rig.screens.unplug(1);
            rig.engine->refreshConnectedDisplays(true);
            rig.engine->activateComfort(0.6, 0.5); // while it is away
            rig.screens.add(monitor(7, 10), DisplayTransferTable::identity(256));
            rig.engine->refreshConnectedDisplays(false);
            id = 7;
            dimmed = atLevel(baseRamp(), 0.6, 0.5);
        } else {
            // Back under another ID, still showing the table written before it went away; neither
            // the reattaching write nor the arming after it reaches the display.
            rig.engine->activateComfort(0.4, 0);
            rig.screens.unplug(1);
            rig.engine->refreshConnectedDisplays(true);
            rig.engine->activateComfort(0.6, 0.5); // while it is away
            rig.screens.add(monitor(7, 10), dimmed);
            rig.screens.failingWrites = {7};
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Could not reattach display ID 7")));
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Could not dim display ID 7")));
            rig.engine->refreshConnectedDisplays(false);
            rig.screens.failingWrites.clear();
            id = 7;
        }
        QCOMPARE(rig.screens.table(id), dimmed);
        rig.engine.reset(); // killed: nothing given back

        journal = std::make_unique<BaseTableJournal>(RuntimeFolder::open(path)); // the next process
        rig.start(journal.get());
        QCOMPARE(rig.screens.table(id), id == 2 ? baseRamp(0.8f) : baseRamp());
        if (id == 2)
            QCOMPARE(rig.screens.table(1), baseRamp());
    }

    // With journal room for one display only, that display dims and the other stays undimmed,
    // named in the snapshot; the level reported is the one the dimmed display shows. The failure
    // of the one costs the other nothing: its frames go on, and a kill then restart gives it its
    // base back. With room again, the undimmed one is tried again within seconds and ramps in.
    void journalRoomForOneDisplayDimsThatOne_data()
    {
        QTest::addColumn<uint32_t>("withheld");
        QTest::addColumn<bool>("stateFolderFull");
        QTest::newRow("no room for the first display") << 1u << false;
        QTest::newRow("no room for the second display") << 2u << false;
        QTest::newRow("state folder full, spare room for the first only") << 2u << true;
        QTest::newRow("state folder full, spare room for the second only") << 1u << true;
    }
    void journalRoomForOneDisplayDimsThatOne()
    {
        QFETCH(uint32_t, withheld);
        QFETCH(bool, stateFolderFull);
        const uint32_t dims = withheld == 1 ? 2 : 1;
        const std::map<uint32_t, DisplayTransferTable> bases{{1, baseRamp()}, {2, baseRamp(0.8f)}};
        QTemporaryDir dir;
        const QString home = dir.path() + QStringLiteral("/state/journal"), runtime = dir.path() + QStringLiteral("/runtime");
        QVERIFY(RuntimeFolder::openCreatingParents(home) && RuntimeFolder::open(runtime));
        auto journal = std::make_unique<FullDiskJournal>(BaseTableJournalFolders(RuntimeFolder::open(home), {}, RuntimeFolder::open(runtime)),
                                                            QStringLiteral(":0"));
        journal->noRoomFor = {withheld};
        if (stateFolderFull)
            journal->full = {home};
        Rig rig;
        rig.screens.add(monitor(1, 10), bases.at(1));
        rig.screens.add(monitor(2, 11), bases.at(2));
        rig.start(journal.get());
        QTest::ignoreMessage(QtCriticalMsg,
                             QRegularExpression(QStringLiteral("^Could not dim display ID %1").arg(withheld)));
        rig.engine->activateComfort(0.4, 0);

        QCOMPARE(rig.screens.table(dims), atLevel(bases.at(dims), 0.4, 0));
        QCOMPARE(rig.screens.table(withheld), bases.at(withheld));
        QCOMPARE(rig.engine->snapshot().displays.size(), size_t(1));
        QVERIFY(rig.status(dims));
        QCOMPARE(rig.engine->snapshot().withheldDisplayIDs, std::vector<uint32_t>{withheld});
        const QString told = rig.engine->snapshot().dimmingWithheld.value_or(QString());
        QVERIFY2(told.startsWith(QStringLiteral("Not dimmed: ")) && told.contains(monitor(withheld, 0).description())
                     && !told.contains(monitor(dims, 0).description()),
                 qPrintable(told));
        QVERIFY(!rig.engine->isDimmingWithheld());
        QCOMPARE(rig.engine->currentLevel(), (ComfortLevel{0.4, 0}));
        // The dimmed display's record stays the file it has open, written in place at each frame.
        const QString record = journal->folder()->path() + QLatin1Char('/')
                               + BaseTableJournal::recordNameFor(
                                   BaseTableJournal::fileNameFor(QStringLiteral(":0"), dims, monitorIdentity(dims)));
        const QString held = dir.path() + QStringLiteral("/held"); // a second name of that file
        QCOMPARE(::link(QFile::encodeName(record).constData(), QFile::encodeName(held).constData()), 0);
        const auto contentOf = [](const QString &path) {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };

        // The next frames, the withheld display's quiet attempts among them.
        rig.engine->activateComfort(0.6, 0.5);
        rig.scheduler.advance(Duration(5000));
        QVERIFY(!contentOf(record).isEmpty());
        QCOMPARE(contentOf(held), contentOf(record));
        QCOMPARE(rig.screens.table(dims), atLevel(bases.at(dims), 0.6, 0.5));
        QCOMPARE(rig.screens.table(withheld), bases.at(withheld));
        QCOMPARE(rig.engine->snapshot().withheldDisplayIDs, std::vector<uint32_t>{withheld});

        // Room again: dimmed within seconds, without a change of level.
        journal->noRoomFor.clear();
        rig.scheduler.advance(Duration(2000));
        QVERIFY(rig.status(withheld));
        rig.scheduler.advance(Duration(2100)); // the ramp-in
        QCOMPARE(rig.screens.table(withheld), atLevel(bases.at(withheld), 0.6, 0.5));
        QVERIFY(!rig.engine->snapshot().dimmingWithheld);
        QVERIFY(rig.engine->snapshot().withheldDisplayIDs.empty());

        rig.engine.reset(); // killed: nothing given back
        journal = std::make_unique<FullDiskJournal>(BaseTableJournalFolders(RuntimeFolder::open(home), folders({runtime}), RuntimeFolder::open(runtime)),
                                                            QStringLiteral(":0"));
        rig.start(journal.get());
        QCOMPARE(rig.screens.table(1), bases.at(1));
        QCOMPARE(rig.screens.table(2), bases.at(2));
    }

    // A save that fails and finds no folder for every entry leaves each folder as the next start
    // should find it: the journal's folder, which has room for the others only, holds their files
    // again (those removed meanwhile written anew) and nothing of the new display's; the runtime
    // folder, which has room for some files only, holds nothing, not even a part of an entry.
    void aMoveThatFailsLeavesEveryFolderSound_data()
    {
        QTest::addColumn<bool>("othersRemoved"); // the others' files removed from the journal's folder
        QTest::addColumn<bool>("runtimeTakesSome"); // else the runtime folder is full
        QTest::newRow("the journal's folder has room for the others only") << true << false;
        QTest::newRow("the runtime folder has room for some files only") << false << true;
    }
    void aMoveThatFailsLeavesEveryFolderSound()
    {
        QFETCH(bool, othersRemoved);
        QFETCH(bool, runtimeTakesSome);
        QTemporaryDir dir;
        const QString home = dir.path() + QStringLiteral("/state/journal"), runtime = dir.path() + QStringLiteral("/runtime");
        QVERIFY(RuntimeFolder::openCreatingParents(home) && RuntimeFolder::open(runtime));
        const auto files = [](const QString &folder) { return QDir(folder).entryList(QDir::Files | QDir::Hidden); };
        {
            FullDiskJournal journal(BaseTableJournalFolders(RuntimeFolder::open(home), {}, RuntimeFolder::open(runtime)),
                                    QStringLiteral(":0"));
            const TableScaling scaling{0.8, 0.7, 0.6};
            QVERIFY(journal.save(monitor(1, 10), baseRamp(), {scaling}));
            QVERIFY(journal.save(monitor(3, 12), baseRamp(0.7f), {scaling}));
            const QStringList others = files(home);
            QVERIFY(!others.isEmpty());
            if (othersRemoved)
                for (const QString &name : others)
                    QVERIFY(QFile::remove(home + QLatin1Char('/') + name));
            if (runtimeTakesSome) {
                journal.full = {home};
                journal.noRecordRoomFor = {2};
            } else {
                journal.full = {runtime};
                journal.noRoomFor = {2};
            }
            QVERIFY(!journal.save(monitor(2, 11), baseRamp(0.8f), {scaling}));
            QCOMPARE(files(home), others);
            QCOMPARE(files(runtime), QStringList());
        }
        BaseTableJournal next(BaseTableJournalFolders(RuntimeFolder::open(home), folders({runtime}), RuntimeFolder::open(runtime)),
                              QStringLiteral(":0"));
        QCOMPARE(next.load(monitor(1, 10)), baseRamp());
        QCOMPARE(next.load(monitor(3, 12)), baseRamp(0.7f));
        QVERIFY(!next.load(monitor(2, 11)));
    }

    // A display withheld for want of journal room stops being named once that is no longer why it
    // is undimmed: unplugged, or tried again with room and failing on its table.
    void aDisplayNoLongerWithheldForTheJournalIsNoLongerNamed_data()
    {
        QTest::addColumn<bool>("unplugged");
        QTest::newRow("unplugged") << true;
        QTest::newRow("its table cannot be written") << false;
    }
    void aDisplayNoLongerWithheldForTheJournalIsNoLongerNamed()
    {
        QFETCH(bool, unplugged);
        QTemporaryDir dir;
        const QString home = dir.path() + QStringLiteral("/state/journal"), runtime = dir.path() + QStringLiteral("/runtime");
        auto journal = std::make_unique<FullDiskJournal>(BaseTableJournalFolders(RuntimeFolder::openCreatingParents(home), {}, RuntimeFolder::open(runtime)),
                                                            QStringLiteral(":0"));
        journal->noRoomFor = {2};
        Rig rig;
        rig.screens.add(monitor(1, 10), baseRamp());
        rig.screens.add(monitor(2, 11), baseRamp(0.8f));
        rig.start(journal.get());
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Could not dim display ID 2")));
        rig.engine->activateComfort(0.4, 0);
        QCOMPARE(rig.engine->snapshot().withheldDisplayIDs, std::vector<uint32_t>{2});

        if (unplugged) {
            rig.screens.unplug(2);
            rig.engine->refreshConnectedDisplays(true);
        } else {
            journal->noRoomFor.clear();
            rig.screens.failingWrites = {2};
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Could not dim display ID 2")));
            rig.scheduler.advance(Duration(2000)); // the next attempt
            QCOMPARE(rig.screens.table(2), baseRamp(0.8f));
            QVERIFY(rig.engine->snapshot().lastError);
        }
        QVERIFY(rig.status(1));
        QCOMPARE(rig.engine->snapshot().withheldDisplayIDs, std::vector<uint32_t>{});
        QCOMPARE(rig.engine->snapshot().dimmingWithheld, std::nullopt);
    }

    // A display withheld for ten minutes, while the levels of a fade, refreshes and the engine's own
    // attempts come and go, is logged when it becomes withheld and not again; dimmed again, it is
    // logged once more.
    void aWithheldDisplayIsLoggedOnce()
    {
        static QStringList *logged = nullptr;
        QStringList lines;
        logged = &lines;
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
            if (logged)
                *logged << text;
        });
        const auto restore = qScopeGuard([previous] {
            qInstallMessageHandler(previous);
            logged = nullptr;
        });

        QTemporaryDir dir;
        const QString home = dir.path() + QStringLiteral("/state/journal"), runtime = dir.path() + QStringLiteral("/runtime");
        auto journal = std::make_unique<FullDiskJournal>(BaseTableJournalFolders(RuntimeFolder::openCreatingParents(home), {}, RuntimeFolder::open(runtime)),
                                                            QStringLiteral(":0"));
        journal->noRoomFor = {1};
        Rig rig;
        rig.screens.add(monitor(1, 10), baseRamp());
        rig.start(journal.get());
        lines.clear();
        for (int second = 0; second < 600; ++second) {
            rig.engine->activateComfort(0.4 + 0.2 * std::sin(second / 60.0), 0.3);
            if (second % 60 == 0)
                rig.engine->refreshAfterSystemEvent();
            if (second % 300 == 0)
                rig.engine->handleScreenParametersChanged();
            rig.scheduler.advance(Duration(1000));
        }
        QCOMPARE(rig.screens.table(1), baseRamp());
        QVERIFY(rig.engine->isDimmingWithheld());
        QVERIFY2(!lines.isEmpty() && lines.size() <= 2, qPrintable(lines.join(QLatin1Char('\n'))));

        lines.clear();
        journal->noRoomFor.clear();
        rig.scheduler.advance(Duration(5000));
        QVERIFY(rig.status(1));
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().contains(QStringLiteral("display ID 1")), qPrintable(lines.first()));
    }
};

QTEST_GUILESS_MAIN(TestUniformDisplayDimmingController)
#include "tst_UniformDisplayDimmingController.moc"
