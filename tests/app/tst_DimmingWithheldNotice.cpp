#include "app/DimmingWithheldNotice.h"
#include "display/BaseTableJournal.h"
#include "display/UniformDisplayDimmingController.h"
#include "foundation/UserDefaults.h"
#include "support/VirtualTime.h"

#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

using namespace quenmira;

namespace {

// A journal on a real folder whose writes fail, as on a full disk, while `full` is set: all of
// them, or with onlyFor set, those of these displays' files.
class Journal : public BaseTableJournal
{
public:
    using BaseTableJournal::BaseTableJournal;
    bool full = true;
    std::vector<QuenmiraDisplay> onlyFor;

protected:
    bool writeInto(const RuntimeFolder &, const QString &fileName, const std::function<bool(QString *)> &write,
                   QString *why) override
    {
        const bool noRoom = onlyFor.empty() || std::any_of(onlyFor.begin(), onlyFor.end(), [&](const auto &d) {
            const QString name = fileNameFor(QString(), d.id, d.hardwareIdentity());
            return fileName == name || fileName == recordNameFor(name);
        });
        if (!full || !noRoom)
            return write(why);
        if (why)
            *why = QStringLiteral("No space left on device");
        return false;
    }
};

} // namespace

// The one notification that tells the user that nothing is dimmed for want of a journal folder.
class TestDimmingWithheldNotice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Every failed arming is also logged; the log is not what these tests look at.
        QLoggingCategory::setFilterRules(QStringLiteral("UniformDisplayDimming.critical=false\n"
                                                        "UniformDisplayDimming.warning=false"));
    }

    // Told once, however often the engine tries again; told again only after a display was dimmed
    // in between.
    void toldOnceUntilDimmingWorkedAgain()
    {
        QTemporaryDir dir;
        Journal journal(RuntimeFolder::open(dir.path() + QStringLiteral("/quenmira")));
        QuenmiraDisplay display;
        display.id = 1;
        display.serialNumber = 5;
        DisplayTransferTable table = DisplayTransferTable::identity(256);
        VirtualScheduler scheduler;
        UserDefaults defaults;
        UniformDisplayDimmingController engine(
            {}, [&] { return std::vector<QuenmiraDisplay>{display}; },
            [&](uint32_t) -> DisplayTransferTableReadResult { return {table, std::nullopt}; },
            [&](const DisplayTransferTable &t, uint32_t) -> DisplayTransferTableWriteResult {
                table = t;
                return std::nullopt;
            },
            scheduler, scheduler.clock(), &defaults, &journal);
        QStringList told;
        DimmingWithheldNotice notice(engine, [&](const QString &summary, const QString &text) {
            told << summary + QStringLiteral(" / ") + text;
        });
        QVERIFY(told.isEmpty());

        engine.activateComfort(0.4, 0);
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().startsWith(QStringLiteral("Quenmira cannot dim the screen / Nothing is dimmed: ")),
                 qPrintable(told.first()));
        QVERIFY2(told.first().contains(QStringLiteral("No space left on device")), qPrintable(told.first()));
        engine.activateComfort(0.5, 0.2);
        engine.refreshConnectedDisplays(true);
        engine.deactivateComfort();
        engine.activateComfort(0.5, 0.2);
        QCOMPARE(told.size(), 1);
        QCOMPARE(table, DisplayTransferTable::identity(256));

        journal.full = false;
        engine.activateComfort(0.4, 0);
        QVERIFY(table != DisplayTransferTable::identity(256));
        QCOMPARE(told.size(), 1);
        engine.deactivateComfort();
        journal.full = true;
        engine.activateComfort(0.4, 0);
        QCOMPARE(told.size(), 2);
    }

    // With room for one display's journal only, the other display is named, once, while the first
    // dims and its frames go on; told again only after it was dimmed in between.
    void aDisplayWithoutRoomIsNamedOnceWhileTheOtherDims()
    {
        QTemporaryDir dir;
        Journal journal(RuntimeFolder::open(dir.path() + QStringLiteral("/quenmira")));
        std::vector<QuenmiraDisplay> displays(2);
        std::map<uint32_t, DisplayTransferTable> tables;
        for (uint32_t id : {1u, 2u}) {
            displays[id - 1].id = id;
            displays[id - 1].serialNumber = id + 4;
            tables.insert_or_assign(id, DisplayTransferTable::identity(256));
        }
        journal.onlyFor = {displays[1]};
        VirtualScheduler scheduler;
        UserDefaults defaults;
        UniformDisplayDimmingController engine(
            {}, [&] { return displays; },
            [&](uint32_t id) -> DisplayTransferTableReadResult { return {tables.at(id), std::nullopt}; },
            [&](const DisplayTransferTable &t, uint32_t id) -> DisplayTransferTableWriteResult {
                tables.insert_or_assign(id, t);
                return std::nullopt;
            },
            scheduler, scheduler.clock(), &defaults, &journal);
        QStringList told;
        DimmingWithheldNotice notice(engine, [&](const QString &summary, const QString &text) {
            told << summary + QStringLiteral(" / ") + text;
        });

        engine.activateComfort(0.4, 0);
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().contains(QStringLiteral("Not dimmed: ") + displays[1].description())
                     && !told.first().contains(displays[0].description()),
                 qPrintable(told.first()));
        QVERIFY(tables.at(1) != DisplayTransferTable::identity(256));
        QCOMPARE(tables.at(2), DisplayTransferTable::identity(256));
        for (int frame = 0; frame < 30; ++frame) {
            engine.activateComfort(0.4 + frame / 100.0, 0.1);
            scheduler.advance(Duration(500));
        }
        engine.refreshConnectedDisplays(true);
        QCOMPARE(told.size(), 1);

        journal.full = false; // the other display dims, and is news when withheld again
        scheduler.advance(Duration(4000));
        QVERIFY(tables.at(2) != DisplayTransferTable::identity(256));
        engine.deactivateComfort();
        journal.full = true;
        engine.activateComfort(0.4, 0);
        QCOMPARE(told.size(), 2);
    }

    // Displays withheld in one pass (switched on, plugged in together) are told in one notification;
    // a display withheld later is told once more, whatever its ID beside those told before.
    void displaysWithheldInOnePassAreOneNotification()
    {
        QTemporaryDir dir;
        Journal journal(RuntimeFolder::open(dir.path() + QStringLiteral("/quenmira")));
        std::vector<QuenmiraDisplay> all(6);
        std::map<uint32_t, DisplayTransferTable> tables;
        for (uint32_t id = 1; id <= all.size(); ++id) {
            all[id - 1].id = id;
            all[id - 1].serialNumber = id + 4;
            tables.insert_or_assign(id, DisplayTransferTable::identity(256));
        }
        journal.onlyFor = {all[0], all[1], all[3], all[4], all[5]}; // room for display 3 only
        std::vector<QuenmiraDisplay> connected{all[4], all[5]};
        VirtualScheduler scheduler;
        UserDefaults defaults;
        UniformDisplayDimmingController engine(
            {}, [&] { return connected; },
            [&](uint32_t id) -> DisplayTransferTableReadResult { return {tables.at(id), std::nullopt}; },
            [&](const DisplayTransferTable &t, uint32_t id) -> DisplayTransferTableWriteResult {
                tables.insert_or_assign(id, t);
                return std::nullopt;
            },
            scheduler, scheduler.clock(), &defaults, &journal);
        QStringList told;
        DimmingWithheldNotice notice(engine, [&](const QString &, const QString &text) { told << text; });

        engine.activateComfort(0.4, 0); // 5 and 6, withheld as it is switched on
        QCOMPARE(told.size(), 1);
        connected.push_back(all[2]); // 3 dims
        engine.refreshConnectedDisplays(true);
        scheduler.advance(Duration(5000));
        QVERIFY(tables.at(3) != DisplayTransferTable::identity(256));
        QCOMPARE(told.size(), 1);

        connected.push_back(all[0]); // 1 and 4, plugged in together
        connected.push_back(all[3]);
        engine.refreshConnectedDisplays(true);
        QCOMPARE(told.size(), 2);
        QVERIFY2(told.last().contains(all[0].description()) && told.last().contains(all[3].description()),
                 qPrintable(told.last()));

        connected.push_back(all[1]); // 2: a lower ID than those told, and news
        engine.refreshConnectedDisplays(true);
        QCOMPARE(told.size(), 3);
        QVERIFY2(told.last().contains(all[1].description()), qPrintable(told.last()));
        scheduler.advance(Duration(10000)); // the engine trying again is no news
        QCOMPARE(told.size(), 3);
    }
};

QTEST_GUILESS_MAIN(TestDimmingWithheldNotice)
#include "tst_DimmingWithheldNotice.moc"
