/*
 * Checks two models of the ambient light settings, one behind the settings tab and one behind the
 * calibration sheet, against a real state, settings flow and daily cycle. A write through a model
 * lands in the state, the flow hands it to the cycle, and the cycle sets the level on a recording
 * engine, so the tests can compare all three places. Time is virtual and stands still until a test
 * advances it, which lets a check separate what happens at once from what needs a fade. Sensor
 * values come from the rig's answer calls, and these need a read to be waiting. The text and
 * number helpers are tested from data tables, mostly without a rig.
 */
#include "core/QuenmiraStateKeys.h"
#include "settingswindows/advancedsettings/AmbientLightSettingsModel.h"
#include "settingswindows/advancedsettings/AmbientRig.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>

using namespace quenmira;
using test::AmbientRig;
using LuxThreshold = AmbientLightCalibrationModel::LuxThreshold;
using Extra = AmbientLightCalibrationModel::Extra;

// Lets addColumn and QFETCH carry the enum through Qt's meta-type system. The macro specialises a
// global template, so it stands outside the namespaces and takes the fully qualified name.
Q_DECLARE_METATYPE(quenmira::AmbientLightStatus)

namespace {

// A fixed locale keeps percentages and times in the expected strings independent of the machine
// that runs the tests.
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);

// The other fields keep their defaults, so a summary built from this snapshot can vary with the
// smoothed value alone. An empty optional stands for no reading yet.
AmbientLightSnapshot withSmoothedLux(std::optional<double> lux)
{
    AmbientLightSnapshot snapshot;
    snapshot.smoothedLux = lux;
    return snapshot;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data fills the table for the
// slot of the same name, which then runs once per row. The strings given to addColumn must match
// the variable names in QFETCH. Tests that need a rig build their own, so no setting or reading
// carries over from one to the next.
class TestAmbientLightSettingsModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The texts are compared exactly, so a change of wording in the model has to be made here too.
    // Holding and stale are separate rows because one keeps using the last reading and the other
    // does not.
    void statusTexts_data()
    {
        QTest::addColumn<AmbientLightStatus>("status");
        QTest::addColumn<QString>("text");
        QTest::newRow("inactive") << AmbientLightStatus::inactive << "Inactive";
        QTest::newRow("waiting") << AmbientLightStatus::waiting << "Waiting for a reading";
        QTest::newRow("available") << AmbientLightStatus::available << "Available";
        QTest::newRow("holding") << AmbientLightStatus::holdingLastValue << "Holding the last reading";
        QTest::newRow("stale") << AmbientLightStatus::stale << "Last sensor reading is too old to use";
        QTest::newRow("no sensors") << AmbientLightStatus::noEnabledSensors << "No sensors selected";
        QTest::newRow("unavailable") << AmbientLightStatus::unavailable << "No reading available";
        QTest::newRow("unsupported") << AmbientLightStatus::unsupported << "Not supported on this computer";
    }
    void statusTexts()
    {
        QFETCH(AmbientLightStatus, status);
        QFETCH(QString, text);
        QCOMPARE(AmbientLightSettingsModel::statusText(status), text);
    }

    // Only a computer without any sensor to read gets the notice; sensors that give no usable
    // reading still show as rows, and so does the wait for the first read.
    void missingSensorNotice_data()
    {
        QTest::addColumn<AmbientLightStatus>("status");
        QTest::addColumn<bool>("sensors");
        // An empty title means that no notice is expected for the row.
        QTest::addColumn<QString>("title");
        QTest::newRow("no sensor system") << AmbientLightStatus::unsupported << false
                                          << "No light sensor on this computer";
        // This row and the next have the same status and differ in the sensor list alone, so the
        // status by itself can't decide whether the notice appears.
        QTest::newRow("no sensor in the system") << AmbientLightStatus::unavailable << false << "No light sensor found";
        QTest::newRow("sensors without a reading") << AmbientLightStatus::unavailable << true << "";
        QTest::newRow("first read pending") << AmbientLightStatus::waiting << false << "";
        QTest::newRow("switched off") << AmbientLightStatus::inactive << false << "";
        QTest::newRow("available") << AmbientLightStatus::available << true << "";
    }
    void missingSensorNotice()
    {
        QFETCH(AmbientLightStatus, status);
        QFETCH(bool, sensors);
        QFETCH(QString, title);
        QList<AmbientLightSensorReading> readings;
        // The sensor is listed without a lux value: being in the list is what counts for the
        // notice, not having a reading.
        if (sensors)
            readings = {{QStringLiteral("als:a"), QStringLiteral("Sensor A"), std::nullopt}};
        const auto notice = AmbientLightSettingsModel::missingSensorNotice(status, readings);
        // Compared before the notice is opened, so a notice that is missing or not wanted fails
        // here. Without this check, a missing notice would skip the block below and pass.
        QCOMPARE(notice.has_value(), !title.isEmpty());
        if (notice) {
            QCOMPARE(notice->title, title);
            // What still works, and that the choice is kept.
            QVERIFY(notice->detail.contains(QStringLiteral("Automatic mode still follows your schedule")));
            QVERIFY(notice->detail.contains(QStringLiteral("setting is kept")));
        }
    }

    void summaries_data()
    {
        QTest::addColumn<double>("full");
        QTest::addColumn<double>("start");
        QTest::addColumn<std::optional<double>>("smoothed");
        QTest::addColumn<QString>("calibration");
        QTest::addColumn<QString>("adjustment");
        const QString defaults = QStringLiteral("Starts below 20 lux \u00b7 Full below 1.0 lux");
        QTest::newRow("no reading") << 1.0 << 20.0 << std::optional<double>() << defaults
                                    << "Waiting for a sensor reading.";
        // The share runs along the logarithm of lux between the two thresholds. The square root of
        // 20 is about 4.47, halfway between 1 and 20 on that scale, hence 50%; a scale linear in
        // lux would give about 82%.
        QTest::newRow("geometric mean") << 1.0 << 20.0 << std::optional(std::sqrt(20.0)) << defaults
                                        << "Current reading uses 50% of the maximum adjustment.";
        QTest::newRow("at full") << 1.0 << 20.0 << std::optional(1.0) << defaults
                                 << "Current reading uses 100% of the maximum adjustment.";
        // Zero has no finite logarithm, so the share has to be capped at 100% for readings below
        // the full threshold.
        QTest::newRow("darker than full") << 1.0 << 20.0 << std::optional(0.0) << defaults
                                          << "Current reading uses 100% of the maximum adjustment.";
        QTest::newRow("at start") << 1.0 << 20.0 << std::optional(20.0) << defaults
                                  << "Current reading uses 0% of the maximum adjustment.";
        // Different thresholds show that the text follows the settings: 0.5 keeps one decimal, 150
        // has none, and a reading equal to the start still gives 0%.
        QTest::newRow("other thresholds") << 0.5 << 150.0 << std::optional(150.0)
                                          << "Starts below 150 lux \u00b7 Full below 0.5 lux"
                                          << "Current reading uses 0% of the maximum adjustment.";
    }
    void summaries()
    {
        QFETCH(double, full);
        QFETCH(double, start);
        QFETCH(std::optional<double>, smoothed);
        QFETCH(QString, calibration);
        QFETCH(QString, adjustment);
        AmbientLightSettings settings;
        settings.fullEffectLux = full;
        settings.adaptationStartLux = start;
        QCOMPARE(AmbientLightSettingsModel::calibrationSummary(settings), calibration);
        QCOMPARE(AmbientLightSettingsModel::currentAdjustmentSummary(settings, withSmoothedLux(smoothed), kEnglish),
                 adjustment);
    }

    void pollingLabelDropsTheFraction()
    {
        QCOMPARE(AmbientLightSettingsModel::pollingIntervalLabel(5), QStringLiteral("5 seconds"));
        // 7.5 tells cutting off from rounding, which would give 8.
        QCOMPARE(AmbientLightSettingsModel::pollingIntervalLabel(7.5), QStringLiteral("7 seconds"));
        QCOMPARE(AmbientLightSettingsModel::pollingIntervalLabel(60), QStringLiteral("60 seconds"));
    }

    // The tab pushes with the animated policy: a change of the level fades.
    void switchingOffFadesTheExtrasAway()
    {
        AmbientRig rig;
        // 0.5 lux lies below the default full threshold of 1.0, and the rig waits for the level to
        // settle, so the fade under test starts from a resting level.
        rig.answerLux(0.5); // full extras
        AmbientLightSettingsModel model(rig.state, rig.cycle, rig.flow);
        const ComfortLevel adapted = rig.engine.currentLevel();
        model.setEnabled(false);
        QVERIFY(!rig.state.ambientLightSettings().isEnabled);
        QVERIFY(!rig.cycle.ambientLightSettings().isEnabled);
        QVERIFY(rig.cycle.snapshot().isComfortTransitionActive);
        QCOMPARE(rig.engine.currentLevel(), adapted); // not yet moved
        // Moves virtual time by the same 2100 ms that the rig uses to settle, after which the fade
        // has reached its target.
        rig.scheduler.advance(std::chrono::milliseconds(2100));
        QCOMPARE(rig.engine.currentLevel(), rig.cycle.snapshot().targetLevel);
        // Holds because the dark reading had added extra dimming; without it there would be no
        // drop in strength to see.
        QVERIFY(rig.engine.currentLevel().strength < adapted.strength);
    }

    void everyWriteHandsTheStoredSettingsOn()
    {
        AmbientRig rig;
        AmbientLightSettingsModel model(rig.state, rig.cycle, rig.flow);
        model.setEnabled(false);
        QCOMPARE(rig.cycle.ambientLightSettings(), rig.state.ambientLightSettings());

        // Intervals outside 2 to 60 seconds are moved to the nearer bound: 1 becomes 2 and 75
        // becomes 60.
        model.setPollingIntervalSeconds(1);
        QCOMPARE(model.pollingIntervalSeconds(), 2.0);
        model.setPollingIntervalSeconds(75);
        QCOMPARE(model.pollingIntervalSeconds(), 60.0);
        QCOMPARE(rig.cycle.ambientLightSettings().pollingIntervalSeconds, 60.0);

        // No reading in this test names this sensor. The choice is kept by ID, so it works for a
        // sensor that isn't present, and checking the box again takes the ID out of the set.
        const QString id = QStringLiteral("als:gone");
        model.setSensorEnabled(id, false);
        QVERIFY(!model.isSensorEnabled(id));
        QVERIFY(rig.cycle.ambientLightSettings().disabledSensorIDs.contains(id));
        model.setSensorEnabled(id, true);
        QVERIFY(model.isSensorEnabled(id));
        QVERIFY(rig.cycle.ambientLightSettings().disabledSensorIDs.isEmpty());
    }

    void uncheckedSensorIsNotUsedAndStaysUncheckedUntilRestore()
    {
        // Disk storage, because the end of this test looks at which keys remain stored.
        AmbientRig rig(testing::Storage::disk);
        AmbientLightSettingsModel model(rig.state, rig.cycle, rig.flow);
        const AmbientLightSensorReading a{QStringLiteral("als:a"), QStringLiteral("Sensor A"), 3.0};
        const AmbientLightSensorReading b{QStringLiteral("als:b"), QStringLiteral("Sensor B"), 12.0};
        rig.answer({a, b});
        QCOMPARE(model.usingText(), QStringLiteral("Sensor B")); // the brightest
        QVERIFY(model.isUsed(b));
        QVERIFY(!model.isUsed(a));

        // No time passes and no new reading arrives before the next check, so the choice of sensor
        // has to be made again from the readings already held: without B at 12 lux, A at 3 lux is
        // used.
        model.setSensorEnabled(b.id, false);
        QCOMPARE(model.usingText(), QStringLiteral("Sensor A"));
        QVERIFY(model.isUsed(a));
        // Sensor B is gone; its box stays unchecked in the store.
        rig.scheduler.advance(std::chrono::seconds(5));
        // An answer needs a waiting read, which is why the clock was moved on by 5 seconds first.
        rig.answer({a});
        QVERIFY(!model.isSensorEnabled(b.id));

        // Together with the unchecked sensor B, these changes touch the four settings whose keys
        // are checked below, so the restore has something to remove for each.
        model.setEnabled(false);
        model.setPollingIntervalSeconds(30);
        rig.state.setAmbientLightFullEffectLux(0.3);
        // Attached after the changes above, so the signals it records come from the restore.
        QSignalSpy redraws(&model, &AmbientLightSettingsModel::changed);
        const auto effect = rig.fixture.run([&] { model.restoreDefaults(); });
        QCOMPARE(rig.state.ambientLightSettings(), AmbientLightSettings::defaults());
        QCOMPARE(rig.cycle.ambientLightSettings(), AmbientLightSettings::defaults());
        QVERIFY(!redraws.isEmpty());
        const QVariantMap stored = rig.fixture.stored();
        for (const QString &key : {StateKeys::ambientLightEnabled, StateKeys::ambientLightPollingIntervalSeconds,
                                   StateKeys::ambientLightFullEffectLux, StateKeys::ambientLightDisabledSensorIDs}) {
            QVERIFY2(effect.changedKeys.contains(key), qPrintable(key));
            // Restored defaults are kept as missing keys rather than as written default values.
            QVERIFY2(!stored.contains(key), qPrintable(key));
        }
    }

    void rowsWithoutSensorsOrReading()
    {
        AmbientRig rig;
        AmbientLightSettingsModel model(rig.state, rig.cycle, rig.flow);
        QCOMPARE(model.usingText(), QStringLiteral("No active sensor"));
        QVERIFY(!model.lastReadingText());
        // The rig turns an empty list into an unavailable result, which differs from a read that
        // is still pending.
        rig.answer({});
        QCOMPARE(model.snapshot().status, AmbientLightStatus::unavailable);
        QCOMPARE(model.readingText(), QStringLiteral("No reading available"));
        rig.scheduler.advance(std::chrono::seconds(5));
        rig.answerLux(4.0);
        QCOMPARE(model.readingText(), QStringLiteral("4.0 lux"));
        // The expected text is built from the cycle's own timestamp in local time, so the test
        // passes in any time zone.
        QCOMPARE(model.lastReadingText(kEnglish), kEnglish.toString(rig.cycle.ambientLightSnapshot().lastUpdatedAt->toLocalTime().time(),
                                                                     QLocale::ShortFormat));
        // The pattern finds two digits between colons, as in 23:00:07, so it fails if seconds are
        // shown.
        QVERIFY(!model.lastReadingText(QLocale::c())->contains(QRegularExpression(QStringLiteral(":\\d\\d:"))));
    }

    // --- calibration ---

    void sliderPositionsAreLogarithmsOfLux_data()
    {
        // Positions are base 10 logarithms: -1 is 0.1 lux, 3 is 1000 lux and 20 lux sits at about
        // 1.3. Each row is checked in both directions.
        QTest::addColumn<double>("position");
        QTest::addColumn<double>("lux");
        QTest::newRow("lowest") << -1.0 << 0.1;
        // QCOMPARE allows a small relative error for doubles, but next to zero that leaves no
        // room. This row passes because the logarithm of 1 is exactly 0.
        QTest::newRow("one lux") << 0.0 << 1.0;
        QTest::newRow("twenty") << std::log10(20.0) << 20.0;
        QTest::newRow("highest") << 3.0 << 1000.0;
    }
    void sliderPositionsAreLogarithmsOfLux()
    {
        QFETCH(double, position);
        QFETCH(double, lux);
        QCOMPARE(AmbientLightCalibrationModel::lux(position), lux);
        QCOMPARE(AmbientLightCalibrationModel::sliderPosition(lux), position);
    }

    void darkValuesSitAtTheLowEnd()
    {
        // The logarithm of zero is minus infinity and that of a negative number is NaN. NaN also
        // fails ordinary comparisons, so a plain clamp would let it through to the slider.
        for (double lux : {0.1, 0.05, 0.0, -3.0, std::numeric_limits<double>::quiet_NaN()})
            QCOMPARE(AmbientLightCalibrationModel::sliderPosition(lux), -1.0);
    }

    void luxLabels_data()
    {
        QTest::addColumn<double>("lux");
        QTest::addColumn<QString>("label");
        QTest::newRow("0.1") << 0.1 << "0.1 lux";
        // The unrounded value decides the number of decimals: 9.96 is below ten, so it keeps one
        // decimal and reads 10.0 rather than 10.
        QTest::newRow("9.96 rounds up to ten") << 9.96 << "10.0 lux";
        QTest::newRow("20") << 20.0 << "20 lux";
        QTest::newRow("highest full level") << 999.9 << "1000 lux";
    }
    void luxLabels()
    {
        QFETCH(double, lux);
        QFETCH(QString, label);
        QCOMPARE(formatLux(lux), label);
    }

    void influenceFollowsTheReading_data()
    {
        QTest::addColumn<std::optional<double>>("reading");
        QTest::addColumn<QString>("lux");
        QTest::addColumn<QString>("influence");
        QTest::newRow("none") << std::optional<double>() << "No reading" << "Waiting";
        // The label scales the maximum extras by the share: 50% of the default 0.1 gives +5% for
        // both dimming and warmth. The reading of about 4.47 is shown as 4.5.
        QTest::newRow("geometric mean") << std::optional(std::sqrt(20.0)) << "4.5 lux"
                                        << "50% \u00b7 +5% dimming \u00b7 +5% warmth";
        QTest::newRow("dark") << std::optional(0.8) << "0.8 lux" << "100% \u00b7 +10% dimming \u00b7 +10% warmth";
        QTest::newRow("bright") << std::optional(25.0) << "25 lux" << "0% \u00b7 +0% dimming \u00b7 +0% warmth";
    }
    void influenceFollowsTheReading()
    {
        QFETCH(std::optional<double>, reading);
        QFETCH(QString, lux);
        QFETCH(QString, influence);
        AmbientRig rig;
        if (reading)
            rig.answerLux(*reading);
        // Created after the reading, so the labels must come from what the cycle already holds and
        // not from a later change signal.
        AmbientLightCalibrationModel model(rig.state, rig.cycle);
        QCOMPARE(model.hasCurrentReading(), reading.has_value());
        QCOMPARE(model.currentLuxLabel(), lux);
        QCOMPARE(model.currentInfluenceLabel(kEnglish), influence);
    }

    void useCurrentGoesThroughTheSetters_data()
    {
        // The enum travels as an int and is cast back in the test, so the table needs no meta-type
        // for it.
        QTest::addColumn<int>("threshold");
        QTest::addColumn<double>("reading");
        QTest::addColumn<double>("stored");
        // The thresholds stay at least 0.1 lux apart, and the one being set gives way. With the
        // start at 20, a reading of 30 is stored as 19.9; with the full level at 1.0, a start of
        // 0.5 becomes 1.1.
        QTest::newRow("full level above the start") << int(LuxThreshold::fullEffect) << 30.0 << 19.9;
        QTest::newRow("start below the full level") << int(LuxThreshold::adaptationStart) << 0.5 << 1.1;
        QTest::newRow("start above 1000 lux") << int(LuxThreshold::adaptationStart) << 1500.0 << 1000.0;
        QTest::newRow("full level in range") << int(LuxThreshold::fullEffect) << 3.0 << 3.0;
    }
    void useCurrentGoesThroughTheSetters()
    {
        QFETCH(int, threshold);
        QFETCH(double, reading);
        QFETCH(double, stored);
        AmbientRig rig;
        AmbientLightCalibrationModel model(rig.state, rig.cycle);
        const auto which = LuxThreshold(threshold);
        model.useCurrent(which); // no reading yet: nothing
        QCOMPARE(rig.state.ambientLightSettings(), AmbientLightSettings::defaults());
        rig.answerLux(reading);
        model.useCurrent(which);
        QCOMPARE(model.threshold(which), stored);
        QCOMPARE(rig.cycle.ambientLightSettings(), rig.state.ambientLightSettings());
    }

    // Whatever the thresholds held, Reset ends at the defaults (a plain start-then-full order of the
    // threshold setters would stop at 500.1 lux for the first row), in one change.
    void resetReachesTheDefaultsFromAnyValues_data()
    {
        QTest::addColumn<double>("full");
        QTest::addColumn<double>("start");
        QTest::newRow("both above the defaults") << 500.0 << 800.0;
        QTest::newRow("both below the defaults") << 0.2 << 0.5;
        QTest::newRow("full above the default start") << 30.0 << 40.0;
        QTest::newRow("extremes") << 999.9 << 1000.0;
    }
    void resetReachesTheDefaultsFromAnyValues()
    {
        QFETCH(double, full);
        QFETCH(double, start);
        AmbientRig rig;
        AmbientLightCalibrationModel model(rig.state, rig.cycle);
        // The start is set twice because each setter limits its value by the other threshold. For
        // 0.2 and 0.5, the first call ends at 1.1 since the full level is still 1.0; once that is
        // 0.2, the last call can store 0.5. Setting the full level first would fail for 30 and 40,
        // as the start would still be 20.
        rig.state.setAmbientLightAdaptationStartLux(start);
        rig.state.setAmbientLightFullEffectLux(full);
        rig.state.setAmbientLightAdaptationStartLux(start);
        // Confirms the starting values, since a limited setter would otherwise leave the reset
        // with an easier case than the row describes.
        QCOMPARE(rig.state.ambientLightSettings().fullEffectLux, full);
        QCOMPARE(rig.state.ambientLightSettings().adaptationStartLux, start);
        rig.state.setAmbientLightMaximumExtraDimming(0.4);
        rig.state.setAmbientLightMaximumExtraWarmth(0.3);
        // These two settings are not part of the calibration and are changed so that a reset
        // reaching too far can be noticed.
        rig.state.setAmbientLightEnabled(false);
        rig.state.setAmbientLightPollingIntervalSeconds(20);

        // Attached after the setup, so the count covers the reset alone. A reset made of separate
        // setter calls could publish intermediate values and more than one signal.
        QSignalSpy published(&rig.state, &QuenmiraState::ambientLightSettingsChanged);
        model.resetCalibration();
        QCOMPARE(published.size(), 1);
        const AmbientLightSettings &s = rig.state.ambientLightSettings();
        QCOMPARE(s.fullEffectLux, 1.0);
        QCOMPARE(s.adaptationStartLux, 20.0);
        QCOMPARE(s.maximumExtraDimming, 0.1);
        QCOMPARE(s.maximumExtraWarmth, 0.1);
        // The tab's own settings stay.
        QVERIFY(!s.isEnabled);
        QCOMPARE(s.pollingIntervalSeconds, 20.0);
        // The calibration model is given no flow, so it is the rig's flow, following the state,
        // that brings the cycle up to date.
        QCOMPARE(rig.cycle.ambientLightSettings(), s);
    }

    void previewLevel_data()
    {
        QTest::addColumn<ComfortLevel>("base");
        QTest::addColumn<ComfortLevel>("preview");
        // Strength is capped at 0.8 and warmth at 1.0. With the default extras of 0.1, 0.75 would
        // become 0.85 and 0.95 would become 1.05, so both caps apply.
        QTest::newRow("clamped at the top") << ComfortLevel{0.75, 0.95} << ComfortLevel{0.8, 1.0};
        QTest::newRow("extras added") << ComfortLevel{0.3, 0.5} << ComfortLevel{0.4, 0.6};
    }
    void previewLevel()
    {
        QFETCH(ComfortLevel, base);
        QFETCH(ComfortLevel, preview);
        const ComfortLevel level = AmbientLightCalibrationModel::maximumPreviewLevel(base, AmbientLightSettings{});
        // Compared field by field so that QCOMPARE's tolerance for doubles absorbs rounding in
        // sums such as 0.3 + 0.1.
        QCOMPARE(level.strength, preview.strength);
        QCOMPARE(level.warmth, preview.warmth);
    }

    void previewFollowsTheExtrasAndEndsWithTheSheet()
    {
        AmbientRig rig;
        rig.answerLux(50); // bright: no extras in force
        // Held by pointer so that the test can destroy the model while a preview is running.
        auto model = std::make_unique<AmbientLightCalibrationModel>(rig.state, rig.cycle);
        const ComfortLevel base = rig.cycle.ambientLightSnapshot().baseLevel;

        // Not previewing: a change only reaches the adapted level, no preview appears.
        model->setExtra(Extra::dimming, 0.2);
        QVERIFY(!rig.cycle.previewLevel());

        model->togglePreview();
        QVERIFY(model->isPreviewing());
        // The preview adds the full extras to the base level whatever the light is. At 50 lux,
        // above the start of 20, the adapted level would have none.
        QCOMPARE(rig.cycle.previewLevel(), std::optional(AmbientLightCalibrationModel::maximumPreviewLevel(
                                               base, rig.state.ambientLightSettings())));
        QCOMPARE(rig.engine.currentLevel(), *rig.cycle.previewLevel()); // shown at once

        // While previewing, a changed extra must reach both the preview and the engine without
        // time passing. The cap of 0.8 applies here as well.
        model->setExtra(Extra::dimming, 0.3);
        QCOMPARE(rig.cycle.previewLevel()->strength, std::min(0.8, base.strength + 0.3));
        QCOMPARE(rig.engine.currentLevel(), *rig.cycle.previewLevel());

        model->togglePreview();
        QVERIFY(!rig.cycle.previewLevel());

        // A sheet that goes away while previewing hands the displays back.
        model->togglePreview();
        QVERIFY(rig.cycle.previewLevel());
        // Destroying the model has to end the preview; otherwise the cycle would keep showing a
        // level that no open sheet controls.
        model.reset();
        QVERIFY(!rig.cycle.previewLevel());
    }

    void calibrationWritesApplyImmediately()
    {
        AmbientRig rig;
        // Puts the extras fully in force, so a higher maximum warmth changes the level itself and
        // not just the setting.
        rig.answerLux(0.5);
        AmbientLightCalibrationModel model(rig.state, rig.cycle);
        const ComfortLevel before = rig.engine.currentLevel();
        model.setExtra(Extra::warmth, 0.3);
        // Unlike a change made in the tab, this one starts no fade: the engine is at the target
        // before virtual time moves.
        QVERIFY(!rig.cycle.snapshot().isComfortTransitionActive);
        QCOMPARE(rig.engine.currentLevel(), rig.cycle.snapshot().targetLevel);
        QVERIFY(rig.engine.currentLevel().warmth > before.warmth);
    }
};

// Runs the tests on a QCoreApplication, so no display is needed. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestAmbientLightSettingsModel)
#include "tst_AmbientLightSettingsModel.moc"
