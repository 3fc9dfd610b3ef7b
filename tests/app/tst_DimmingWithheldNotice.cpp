#include "app/DimmingWithheldNotice.h"
#include "display/BaseTableJournal.h"
#include "display/UniformDisplayDimmingController.h"
#include "foundation/UserDefaults.h"
#include "support/VirtualTime.h"

#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTest>

using namespace quenmira;

namespace {

// A journal on a real folder whose writes fail, as on a full disk, while `full` is set.
class Journal : public BaseTableJournal
{
public:
    using BaseTableJournal::BaseTableJournal;
    bool full = true;

protected:
    bool writeInto(const RuntimeFolder &, const std::function<bool(QString *)> &write, QString *why) override
    {
        if (!full)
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
};

QTEST_GUILESS_MAIN(TestDimmingWithheldNotice)
#include "tst_DimmingWithheldNotice.moc"
