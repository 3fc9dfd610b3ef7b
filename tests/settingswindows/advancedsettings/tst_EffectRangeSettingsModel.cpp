#include "settingswindows/advancedsettings/EffectRangeSettingsModel.h"

#include "settingswindows/dailycyclebridge/PageBridgeRig.h"
#include "core/StateTestSupport.h"
#include "dailycycle/CycleOnFakeEngine.h"
#include "learningviews/LearningHistoryModel.h"
#include "settingswindows/advancedsettings/AmbientLightSettingsModel.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace quenmira;
using namespace std::chrono_literals;
using Limit = EffectRangeSettingsModel::Limit;
using Scope = EffectRangeSettingsModel::PreviewScope;

Q_DECLARE_METATYPE(Limit)
Q_DECLARE_METATYPE(Scope)

namespace {

// The store and daily cycle of the app, on a recording engine and virtual time, with the page's model.
struct Rig {
    test::CycleOnFakeEngine app;
    std::unique_ptr<EffectRangeSettingsModel> model;
    QStringList statuses; // every status line the page would have drawn

    explicit Rig(UserDefaults *defaults = nullptr) : app(ComfortMode::manual, false, defaults)
    {
        model = std::make_unique<EffectRangeSettingsModel>(app.state, app.cycle, app.scheduler);
        QObject::connect(model.get(), &EffectRangeSettingsModel::changed, model.get(),
                         [this] { statuses.append(model->previewStatus()); });
    }
};

const QString kIdleWarmth =
    QStringLiteral("Shows Warmth 100% without dimming. Preview stops automatically after 30 seconds.");

QString previewing(int seconds)
{
    return QStringLiteral("Previewing on all displays · Stops in 0:%1 · Press Esc to stop")
        .arg(seconds, 2, 10, QLatin1Char('0'));
}

} // namespace

class TestEffectRangeSettingsModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The preview from the button to its own end: 30 one-second steps after the last restart, each
    // change made meanwhile starting them again; 0:01 is followed by the idle text, never 0:00.
    void thePreviewCountsDownAndEndsByItself()
    {
        Rig rig;
        EffectRangeSettingsModel &m = *rig.model;
        QCOMPARE(m.previewStatus(), kIdleWarmth);
        QCOMPARE(m.previewButtonTitle(), QStringLiteral("Preview on All Displays"));

        m.togglePreview();
        QVERIFY(m.isPreviewing());
        QCOMPARE(rig.app.shownLevel(), (ComfortLevel{0, 1}));
        QCOMPARE(m.previewStatus(), previewing(30));
        QCOMPARE(m.previewButtonTitle(), QStringLiteral("Stop Preview"));

        rig.app.scheduler.advance(21s);
        QCOMPARE(m.previewStatus(), previewing(9));

        // A slider step, a drag start and the defaults each start the 30 seconds again.
        m.setValue(Limit::greenRemaining, 0.2);
        QCOMPARE(m.previewSecondsRemaining(), 30);
        rig.app.scheduler.advance(5s);
        m.beginDrag();
        QCOMPARE(m.previewSecondsRemaining(), 30);
        rig.app.scheduler.advance(5s);
        m.restoreDefaults();
        QCOMPARE(m.previewStatus(), previewing(30));

        rig.app.scheduler.advance(29s);
        QVERIFY(m.isPreviewing());
        QCOMPARE(m.previewStatus(), previewing(1));
        QCOMPARE(rig.app.shownLevel(), (ComfortLevel{0, 1}));

        rig.app.scheduler.advance(1s);
        QVERIFY(!m.isPreviewing());
        QCOMPARE(m.previewStatus(), kIdleWarmth);
        QCOMPARE(m.previewButtonTitle(), QStringLiteral("Preview on All Displays"));
        QVERIFY(!rig.app.cycle.previewLevel());
        rig.app.scheduler.advance(2100ms); // the fade back to the schedule
        QCOMPARE(rig.app.shownLevel(), rig.app.cycle.snapshot().targetLevel);
        QVERIFY(rig.app.shownLevel() != (ComfortLevel{0, 1}));
        QVERIFY(!rig.statuses.contains(previewing(0)));
        QVERIFY(rig.statuses.contains(previewing(1)));
    }

    void aScopeChangeShowsItsLevelOnlyWhilePreviewing()
    {
        Rig rig;
        EffectRangeSettingsModel &m = *rig.model;
        const ComfortLevel scheduled = rig.app.shownLevel();

        m.setPreviewScope(Scope::dimming);
        QVERIFY(!rig.app.cycle.previewLevel());
        QCOMPARE(rig.app.shownLevel(), scheduled);
        QCOMPARE(m.previewStatus(),
                 QStringLiteral("Shows Dimming 100% without added warmth. Preview stops automatically after 30 seconds."));

        m.togglePreview();
        QCOMPARE(rig.app.shownLevel(), (ComfortLevel{0.8, 0}));
        rig.app.scheduler.advance(12s);
        m.setPreviewScope(Scope::together);
        QCOMPARE(rig.app.shownLevel(), (ComfortLevel{0.8, 1}));
        QCOMPARE(m.previewStatus(), previewing(30));

        // The scope stays when the preview ends.
        m.togglePreview();
        QCOMPARE(m.previewScope(), Scope::together);
        QCOMPARE(m.previewStatus(),
                 QStringLiteral("Shows both 100% limits together. Preview stops automatically after 30 seconds."));
    }

    // Every way a preview ends clears the preview this page set, and only that one: when the
    // learning session (or any other caller) set a preview meanwhile, it stays on the displays.
    void endingThePreviewClearsOnlyItsOwn_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<bool>("replacedMeanwhile");
        for (const char *ending : {"countdown", "button", "escape", "page closed"}) {
            QTest::addRow("%s", ending) << QString::fromLatin1(ending) << false;
            QTest::addRow("%s after another preview", ending) << QString::fromLatin1(ending) << true;
        }
    }
    void endingThePreviewClearsOnlyItsOwn()
    {
        QFETCH(QString, ending);
        QFETCH(bool, replacedMeanwhile);
        Rig rig;
        rig.model->togglePreview();
        rig.app.scheduler.advance(3s);
        const ComfortLevel other{0.25, 0.4};
        if (replacedMeanwhile)
            rig.app.cycle.setPreviewLevel(other);

        if (ending == QLatin1String("countdown"))
            rig.app.scheduler.advance(27s);
        else if (ending == QLatin1String("button"))
            rig.model->togglePreview();
        else if (ending == QLatin1String("escape"))
            rig.model->stopPreview();
        else
            rig.model.reset();

        if (rig.model) {
            QVERIFY(!rig.model->isPreviewing());
            QCOMPARE(rig.model->previewSecondsRemaining(), 30);
        }
        if (replacedMeanwhile) {
            QCOMPARE(rig.app.cycle.previewLevel(), std::optional<ComfortLevel>(other));
            QCOMPARE(rig.app.shownLevel(), other);
        } else {
            QVERIFY(!rig.app.cycle.previewLevel());
        }
        // Nothing of the countdown is left to run.
        if (rig.model) {
            rig.app.scheduler.advance(40s);
            QVERIFY(!rig.model->isPreviewing());
        }
    }

    // A running range preview outlives everyone else ending theirs: the calibration sheet (opened
    // and closed, or previewing from before and then edited, closed or gone), the daily-cycle page
    // (its maximum preview released, an undo, its window closing), the learning session and the
    // Learning page's refresh. Its own countdown still ends it.
    void aRunningPreviewOutlivesTheOthersEndingTheirs_data()
    {
        QTest::addColumn<QString>("other");
        for (const char *other :
             {"sheet opened and closed", "sheet previewed before, then Done", "sheet previewed before, then gone",
              "sheet previewed before, then edited", "page window closes", "page previewed before, then closes",
              "page releases its maximum preview", "page undoes a learning example", "page clears a correction",
              "learning session cancelled by a settings change", "learning page refreshes"})
            QTest::newRow(other) << QString::fromLatin1(other);
    }
    void aRunningPreviewOutlivesTheOthersEndingTheirs()
    {
        QFETCH(QString, other);
        test::PageBridgeRig page(ComfortMode::automatic, true);
        page.makeReady();
        EffectRangeSettingsModel range(*page.state, page.cycle, page.scheduler);
        auto sheet = std::make_unique<AmbientLightCalibrationModel>(*page.state, page.cycle);
        LearningHistoryModel learning(*page.state, page.cycle, page.scheduler.clock(), QTimeZone::utc(),
                                      [] { return false; });
        const bool before = other.contains(QStringLiteral("previewed before"));
        if (before && other.startsWith(QStringLiteral("sheet")))
            sheet->togglePreview();
        if ((before && other.startsWith(QStringLiteral("page"))) || other.contains(QStringLiteral("maximum")))
            page.post(QByteArray(R"({"type":"previewMax","enabled":true,"warmth":0.4,"dimming":0.2})"));

        range.togglePreview();
        page.scheduler.advance(3s);
        const ComfortLevel ranged{0, 1};
        QCOMPARE(page.cycle.previewLevel(), std::optional<ComfortLevel>(ranged));

        if (other == QLatin1String("sheet opened and closed")) {
            sheet->stopPreview();
            sheet.reset();
        } else if (other == QLatin1String("sheet previewed before, then Done")) {
            sheet->stopPreview();
        } else if (other == QLatin1String("sheet previewed before, then gone")) {
            sheet.reset();
        } else if (other == QLatin1String("sheet previewed before, then edited")) {
            sheet->setExtra(AmbientLightCalibrationModel::Extra::dimming, 0.3);
            QVERIFY(sheet->isPreviewing());
            sheet->stopPreview();
        } else if (other.startsWith(QStringLiteral("page")) && other.endsWith(QStringLiteral("closes"))) {
            page.coordinator->shutdown();
        } else if (other == QLatin1String("page releases its maximum preview")) {
            page.post(QByteArray(R"({"type":"previewMax","enabled":false})"));
        } else if (other == QLatin1String("page undoes a learning example")) {
            page.post(QByteArray(R"({"type":"undoLearningExample"})"));
        } else if (other == QLatin1String("page clears a correction")) {
            page.post(QByteArray(R"({"type":"clearLearningPreview"})"));
        } else if (other == QLatin1String("learning session cancelled by a settings change")) {
            page.state->setAutomaticWarmthNightStrength(0.4);
        } else if (other == QLatin1String("learning page refreshes")) {
            learning.changeLearning([] {});
        }

        QVERIFY(range.isPreviewing());
        QCOMPARE(page.cycle.previewLevel(), std::optional<ComfortLevel>(ranged));
        QCOMPARE(page.cycle.previewOwner(), &range);
        QCOMPARE(page.engine.currentLevel(), ranged);
        QCOMPARE(range.previewStatus(), previewing(27));
        // Its own end still comes.
        page.scheduler.advance(27s);
        QVERIFY(!range.isPreviewing());
        QVERIFY(!page.cycle.previewLevel());
    }

    // While idle, Escape, leaving the page, a drag and the defaults start nothing and end no one
    // else's preview.
    void anIdlePageLeavesThePreviewSlotAlone()
    {
        Rig rig;
        const ComfortLevel other{0.3, 0.3};
        rig.app.cycle.setPreviewLevel(other);
        rig.model->stopPreview();
        rig.model->beginDrag();
        rig.model->restoreDefaults();
        rig.model->setValue(Limit::blueRemaining, 0.4);
        QVERIFY(!rig.model->isPreviewing());
        rig.model.reset();
        QCOMPARE(rig.app.cycle.previewLevel(), std::optional<ComfortLevel>(other));
    }

    // Each slider stores its value clamped by the store and pushes the whole stored range to the
    // daily cycle (hence to the engine) in the same call.
    void eachSliderStoresAndPushesTheRange_data()
    {
        QTest::addColumn<Limit>("limit");
        QTest::addColumn<double>("given");
        QTest::addColumn<double>("stored");
        QTest::newRow("green 0.45") << Limit::greenRemaining << 0.45 << 0.45;
        QTest::newRow("green at the bottom") << Limit::greenRemaining << 0.0 << 0.0;
        QTest::newRow("green below 0") << Limit::greenRemaining << -0.2 << 0.0;
        QTest::newRow("green above 1") << Limit::greenRemaining << 1.4 << 1.0;
        QTest::newRow("blue 0.01") << Limit::blueRemaining << 0.01 << 0.01;
        QTest::newRow("blue at the top") << Limit::blueRemaining << 1.0 << 1.0;
        QTest::newRow("output 0.37") << Limit::outputRemaining << 0.37 << 0.37;
        QTest::newRow("output past 50%") << Limit::outputRemaining << 0.8 << 0.5;
        QTest::newRow("output not a number") << Limit::outputRemaining << std::nan("") << 0.5;
    }
    void eachSliderStoresAndPushesTheRange()
    {
        QFETCH(Limit, limit);
        QFETCH(double, given);
        QFETCH(double, stored);
        Rig rig;
        EffectRangeSettingsModel &m = *rig.model;
        const int pushes = rig.app.engine.rangeUpdates;
        const DisplayEffectRangeSettings before = rig.app.state.effectRangeSettings();
        m.setValue(limit, given);
        QCOMPARE(m.value(limit), stored);
        // A changed range reaches the engine once; one the store kept as it was does not.
        QCOMPARE(rig.app.engine.rangeUpdates, pushes + (rig.app.state.effectRangeSettings() == before ? 0 : 1));
        QCOMPARE(rig.app.engine.range, rig.app.state.effectRangeSettings());
        // The other two limits keep their defaults.
        for (Limit other : EffectRangeSettingsModel::allLimits())
            if (other != limit)
                QCOMPARE(m.value(other), other == Limit::outputRemaining ? 0.5 : 0.3);
        QCOMPARE(EffectRangeSettingsModel::percentText(m.value(limit), QLocale::c()),
                 QString::number(std::lround(stored * 100)) + QLatin1Char('%'));
    }

    void restoringTheDefaultsRemovesTheKeysAndPushes()
    {
        testing::StateFixture fixture; // in memory: the keys are what matters here
        Rig rig(fixture.defaults.get());
        EffectRangeSettingsModel &m = *rig.model;
        m.setValue(Limit::greenRemaining, 0.1);
        m.setValue(Limit::outputRemaining, 0.2);
        QVERIFY(fixture.defaults->contains(QStringLiteral("display.effectRange.greenRemaining")));

        QSignalSpy published(&rig.app.state, &QuenmiraState::effectRangeSettingsChanged);
        m.restoreDefaults();
        QCOMPARE(rig.app.state.effectRangeSettings(), DisplayEffectRangeSettings{});
        QCOMPARE(rig.app.engine.range, DisplayEffectRangeSettings{});
        for (const char *key : {"greenRemaining", "blueRemaining", "outputRemaining"})
            QVERIFY(!fixture.defaults->contains(QStringLiteral("display.effectRange.") + QLatin1String(key)));
        QCOMPARE(EffectRangeSettingsModel::percentText(m.value(Limit::greenRemaining), QLocale::c()), QStringLiteral("30%"));
        QCOMPARE(EffectRangeSettingsModel::percentText(m.value(Limit::outputRemaining), QLocale::c()), QStringLiteral("50%"));

        // Already at the defaults: published and pushed all the same.
        const int pushes = rig.app.engine.rangeUpdates;
        m.restoreDefaults();
        QCOMPARE(published.size(), 2);
        QCOMPARE(rig.app.engine.rangeUpdates, pushes + 1);
    }

    // A drag of 100 steps over a second publishes and pushes every step at once, but writes the
    // settings file only a few times; the last value is on disk once the interval has passed.
    void aDragWritesTheFileOnlyAFewTimes()
    {
        testing::StateFixture fixture({}, testing::Storage::disk);
        Rig rig(fixture.defaults.get());
        fixture.defaults->setSaveInterval(&rig.app.scheduler, 250ms);
        EffectRangeSettingsModel &m = *rig.model;
        const int saves = fixture.defaults->saveCount();
        const int pushes = rig.app.engine.rangeUpdates;
        m.togglePreview();
        for (int step = 99; step >= 0; --step) {
            rig.app.scheduler.advance(10ms);
            m.setValue(Limit::blueRemaining, step / 100.0);
            QCOMPARE(rig.app.engine.range.blueRemainingAtFullWarmth, step / 100.0);
        }
        QCOMPARE(rig.app.engine.rangeUpdates, pushes + 100);
        QCOMPARE(m.previewSecondsRemaining(), 30);
        QVERIFY2(fixture.defaults->saveCount() - saves <= 6, qPrintable(QString::number(fixture.defaults->saveCount() - saves)));

        rig.app.scheduler.advance(250ms);
        std::unique_ptr<UserDefaults> keep;
        const auto reloaded = fixture.reloaded(&keep);
        QCOMPARE(reloaded->effectRangeSettings().blueRemainingAtFullWarmth, 0.0);
    }
};

QTEST_GUILESS_MAIN(TestEffectRangeSettingsModel)
#include "tst_EffectRangeSettingsModel.moc"
