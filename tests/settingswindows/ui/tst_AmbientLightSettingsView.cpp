/*
 * Drives the Ambient Light tab and its calibration sheet as a user would, with clicks, keys and
 * slider moves, and checks the outcome both in the widgets and in the settings store and daily
 * cycle behind them. Sensor readings are fed in through the rig, so no hardware is involved.
 * Changes travel both ways: a control must write to the store, and a value set directly in the
 * store must show up in the control. The sheet can also start a preview in the daily cycle, and
 * each way of leaving the sheet tried here has to end it.
 */
#include "settingswindows/AmbientRig.h"
#include "settingswindows/ui/AdvancedSettingsView.h"
#include "settingswindows/ui/AmbientLightSettingsView.h"
#include "widgets/SettingsControls.h"
#include "widgets/ToggleSwitch.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <cmath>

using namespace quenmira;
using test::AmbientRig;
using LuxThreshold = AmbientLightCalibrationModel::LuxThreshold;
using Extra = AmbientLightCalibrationModel::Extra;

namespace {

const AmbientLightSensorReading kBuiltIn{QStringLiteral("als:built-in"), QStringLiteral("Built-in display sensor"), 2.5};
const AmbientLightSensorReading kUsb{QStringLiteral("als:usb"), QStringLiteral("USB light sensor"), 14.0};

// The tab in its window, so the calibration sheet has a window to be modal to.
struct Tab {
    // Declared before the window because the window is built from pointers into it. Members are
    // destroyed in reverse order, so the rig also outlives the window that uses it.
    AmbientRig rig;
    AdvancedSettingsView window{objects()};
    AmbientLightSettingsView *page = nullptr;

    Tab()
    {
        window.select(AdvancedSettingsSection::ambientLight);
        page = qobject_cast<AmbientLightSettingsView *>(window.currentPage());
        // A child widget of a hidden window reports isVisible() as false, so without this the
        // checks that something is visible would fail and those that it is hidden would prove
        // nothing.
        window.show();
    }

    // Runs while the window member is being initialised, when the rig exists but page is not yet
    // set, so it may touch only the rig.
    AdvancedSettingsObjects objects()
    {
        AdvancedSettingsObjects o;
        o.state = &rig.state;
        o.dailyCycleController = &rig.cycle;
        o.settingsFlow = &rig.flow;
        return o;
    }

    QString value(const QString &row) const { return page->valueLabel(row)->text(); }
};

} // namespace

// Every slot builds its own Tab, so settings changed in one test do not reach the next.
class TestAmbientLightSettingsView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void showsTheSensorsLive()
    {
        Tab tab;
        QVERIFY(tab.page);
        QVERIFY(tab.page->waitingForSensorsLabel()->isVisible());
        QCOMPARE(tab.value(QStringLiteral("Using")), QStringLiteral("No active sensor"));
        QVERIFY(!tab.page->valueLabel(QStringLiteral("Last reading"))->isVisible());
        QCOMPARE(tab.page->currentAdjustmentLabel()->text(), QStringLiteral("Waiting for a sensor reading."));

        // The checks below do not wait, so the page has to be up to date by the time this call
        // returns.
        tab.rig.answer({kBuiltIn, kUsb});
        QVERIFY(!tab.page->waitingForSensorsLabel()->isVisible());
        QCOMPARE(tab.value(QStringLiteral("Using")), kUsb.name);
        QCOMPARE(tab.value(QStringLiteral("Reading")), QStringLiteral("14 lux"));
        QCOMPARE(tab.value(QStringLiteral("Status")), QStringLiteral("Available"));
        QVERIFY(tab.page->valueLabel(QStringLiteral("Last reading"))->isVisible());
        QCheckBox *usb = tab.page->sensorCheckBox(kUsb.id);
        QVERIFY(usb && usb->isChecked());
        QCOMPARE(usb->accessibleName(), kUsb.name);

        // Unchecking the used sensor moves to the other one.
        usb->setFocus();
        QTest::keyClick(usb, Qt::Key_Space);
        QVERIFY(tab.rig.state.ambientLightSettings().disabledSensorIDs.contains(kUsb.id));
        QCOMPARE(tab.value(QStringLiteral("Using")), kBuiltIn.name);
        QVERIFY(!usb->isChecked());
        QCOMPARE(tab.page->sensorCheckBox(kUsb.id), usb); // same row, the focus stays
    }

    void switchStepperAndRestore()
    {
        Tab tab;
        ToggleSwitch *on = tab.page->enabledSwitch();
        QVERIFY(on->isChecked());
        QCOMPARE(on->accessibleName(), QStringLiteral("Adapt to ambient light"));
        QTest::mouseClick(on, Qt::LeftButton);
        QVERIFY(!tab.rig.state.ambientLightSettings().isEnabled);
        // The cycle holds settings of its own to check, and they must follow the store at once.
        QVERIFY(!tab.rig.cycle.ambientLightSettings().isEnabled);

        LabeledStepper *polling = tab.page->pollingStepper();
        QCOMPARE(polling->text(), QStringLiteral("5 seconds"));
        // At one second a step, five steps down from 5 would reach 0; the stored interval stops at
        // 2.
        for (int i = 0; i < 5; ++i)
            polling->stepBy(-1);
        QCOMPARE(tab.rig.state.ambientLightSettings().pollingIntervalSeconds, 2.0);
        QCOMPARE(polling->text(), QStringLiteral("2 seconds"));
        // Set in the store, not through the stepper. The label drops the fraction, so 7.5 reads 7,
        // not 8.
        tab.rig.state.setAmbientLightPollingIntervalSeconds(7.5);
        QCOMPARE(polling->text(), QStringLiteral("7 seconds"));

        QTest::mouseClick(tab.page->restoreDefaultsButton(), Qt::LeftButton);
        QCOMPARE(tab.rig.state.ambientLightSettings(), AmbientLightSettings::defaults());
        QVERIFY(on->isChecked());
        QCOMPARE(polling->text(), QStringLiteral("5 seconds"));
    }

    void calibrationSheetPreviewsAndEndsTheOnEscape()
    {
        Tab tab;
        // About 4.47 lux, the geometric mean of the 1 and 20 lux thresholds and so midway between
        // them on a logarithmic scale. The sheet shows it as 4.5.
        tab.rig.answerLux(std::sqrt(20.0));
        QCOMPARE(tab.page->calibrationSummaryLabel()->text(), QStringLiteral("Starts below 20 lux \u00b7 Full below 1.0 lux"));
        QTest::mouseClick(tab.page->calibrateButton(), Qt::LeftButton);
        AmbientLightCalibrationView *sheet = tab.page->calibrationSheet();
        QVERIFY(sheet);
        QVERIFY(sheet->isVisible());
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        QVERIFY(tab.page->model().isShowingCalibration());
        QCOMPARE(sheet->currentLuxLabel()->text(), QStringLiteral("4.5 lux"));
        QVERIFY(sheet->useCurrentButton(LuxThreshold::fullEffect)->isEnabled());

        // A slider writes lux through the setter: the full level stops 0.1 lux below the start.
        sheet->luxSlider(LuxThreshold::fullEffect)->setValue(AmbientLightCalibrationView::luxSliderResolution * 2);
        // The slider position is log10 of the lux times the resolution, so twice the resolution
        // asks for 100 lux. With the start at 20, the store keeps 19.9.
        QCOMPARE(tab.rig.state.ambientLightSettings().fullEffectLux, 19.9);
        QCOMPARE(sheet->luxValueLabel(LuxThreshold::fullEffect)->text(), QStringLiteral("20 lux"));
        sheet->extraSlider(Extra::dimming)->setValue(25);
        QCOMPARE(tab.rig.state.ambientLightSettings().maximumExtraDimming, 0.25);
        QCOMPARE(sheet->extraValueLabel(Extra::dimming)->text(), localePercent(0.25));

        QCOMPARE(sheet->previewButton()->text(), QStringLiteral("Preview Maximum"));
        QTest::mouseClick(sheet->previewButton(), Qt::LeftButton);
        QCOMPARE(sheet->previewButton()->text(), QStringLiteral("Stop Preview"));
        QVERIFY(tab.rig.cycle.previewLevel());

        // The sheet is deleted after Escape, which would leave the plain pointer dangling; a
        // QPointer turns null instead. The deletion may come later through the event loop, hence
        // the waiting check, while the preview must already be over when the key click returns.
        QPointer<AmbientLightCalibrationView> watched = sheet;
        QTest::keyClick(sheet, Qt::Key_Escape);
        QVERIFY(!tab.rig.cycle.previewLevel());
        QVERIFY(!tab.page->model().isShowingCalibration());
        QTRY_VERIFY(!watched);
        // Changes are kept.
        QCOMPARE(tab.rig.state.ambientLightSettings().maximumExtraDimming, 0.25);
    }

    void doneAndResetOnTheSheet()
    {
        Tab tab;
        tab.page->showCalibration();
        AmbientLightCalibrationView *sheet = tab.page->calibrationSheet();
        QVERIFY(!sheet->useCurrentButton(LuxThreshold::adaptationStart)->isEnabled()); // no reading
        QCOMPARE(sheet->currentInfluenceLabel()->text(), QStringLiteral("Waiting"));
        // Both values asked for lie below the default full level of 1.0. If the reset restored
        // that level while the start was still 0.5, the 0.1 lux gap would hold it at 0.4.
        tab.rig.state.setAmbientLightAdaptationStartLux(0.5);
        tab.rig.state.setAmbientLightFullEffectLux(0.2);
        QTest::mouseClick(sheet->resetButton(), Qt::LeftButton);
        QCOMPARE(tab.rig.state.ambientLightSettings().fullEffectLux, 1.0);
        QCOMPARE(tab.rig.state.ambientLightSettings().adaptationStartLux, 20.0);
        QCOMPARE(sheet->luxSlider(LuxThreshold::adaptationStart)->value(),
                 int(std::lround(std::log10(20.0) * AmbientLightCalibrationView::luxSliderResolution)));

        QTest::mouseClick(sheet->previewButton(), Qt::LeftButton);
        QVERIFY(tab.rig.cycle.previewLevel());
        QVERIFY(sheet->doneButton()->isDefault());
        QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
        QVERIFY(!tab.rig.cycle.previewLevel());
        QVERIFY(!tab.page->model().isShowingCalibration());
    }

    void leavingTheTabWithTheSheetOpenEndsThePreview()
    {
        Tab tab;
        tab.page->showCalibration();
        QTest::mouseClick(tab.page->calibrationSheet()->previewButton(), Qt::LeftButton);
        QVERIFY(tab.rig.cycle.previewLevel());
        // The sheet is still open here. The preview lives in the cycle, which outlasts the page,
        // so it would stay on if leaving the tab did not end it.
        tab.window.select(AdvancedSettingsSection::automatic);
        QVERIFY(!tab.rig.cycle.previewLevel());
    }
};

// Widgets need a QApplication, which the guiless variant of this macro does not create.
QTEST_MAIN(TestAmbientLightSettingsView)
#include "tst_AmbientLightSettingsView.moc"
