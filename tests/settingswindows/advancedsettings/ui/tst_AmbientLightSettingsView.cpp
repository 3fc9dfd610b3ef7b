/*
 * Checks the ambient light page inside a real settings window, on a rig whose sensor provider and
 * scheduler are driven by hand. A test feeds a provider result, lets the rig's scheduler advance,
 * then reads the labels, the stored settings and the daily cycle, which must all agree. Input also
 * goes the other way, from clicks and keys through the page to the state and on to the cycle. The
 * calibration sheet adds a preview held by the cycle, which has to end however the sheet is left.
 */
#include "settingswindows/advancedsettings/AmbientRig.h"
#include "settingswindows/advancedsettings/DiagnosticsModel.h"
#include "settingswindows/advancedsettings/ui/AdvancedSettingsView.h"
#include "settingswindows/advancedsettings/ui/AmbientLightSettingsView.h"
#include "widgets/SettingsControls.h"
#include "widgets/ToggleSwitch.h"

#include <QCheckBox>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTest>

#include <cmath>

using namespace quenmira;
using test::AmbientRig;
using LuxThreshold = AmbientLightCalibrationModel::LuxThreshold;
using Extra = AmbientLightCalibrationModel::Extra;

namespace {

// The two levels are far apart so that a test can tell from the Reading row which sensor is in
// use. With both present the USB one, at 14 lux, is expected to win over the 2.5 lux of the
// built-in one.
const AmbientLightSensorReading kBuiltIn{QStringLiteral("als:built-in"), QStringLiteral("Built-in display sensor"), 2.5};
const AmbientLightSensorReading kUsb{QStringLiteral("als:usb"), QStringLiteral("USB light sensor"), 14.0};

// The tab in its window, so the calibration sheet has a window to be modal to.
struct Tab {
    // Has to stay declared before the window: objects() hands out pointers into the rig while the
    // window is being constructed, and members are destroyed in reverse order, so the rig also
    // outlives the window that uses them.
    AmbientRig rig;
    AdvancedSettingsView window{objects()};
    AmbientLightSettingsView *page = nullptr;

    Tab()
    {
        // The tab is selected before its page is looked up, since the cast gives null for another
        // tab's page. The pointer is fetched just this once, so a test that changes tab must not
        // go on using it.
        window.select(AdvancedSettingsSection::ambientLight);
        page = qobject_cast<AmbientLightSettingsView *>(window.currentPage());
        // Needed for the isVisible() checks: Qt reports a widget as visible only when its window
        // has been shown too.
        window.show();
    }

    AdvancedSettingsObjects objects()
    {
        AdvancedSettingsObjects o;
        o.state = &rig.state;
        o.dailyCycleController = &rig.cycle;
        o.settingsFlow = &rig.flow;
        return o;
    }

    // Gives the text even when the label is hidden, so visibility has to be checked separately.
    // The row name must be one the page has, because the label is used without a null check.
    QString value(const QString &row) const { return page->valueLabel(row)->text(); }

    // What the diagnostics report says on a line ("Ambient sensor" gives what follows ": ").
    QString diagnostics(const QString &line)
    {
        // Built anew on each call, so the report describes the rig as it is at that moment and can
        // be compared before and after a change.
        const DiagnosticsModel model(rig.state, rig.cycle, nullptr, nullptr, {});
        // The first matching line wins, and the colon and space are skipped along with the name:
        // "Ambient sensor: Inactive" gives "Inactive". A name the report lacks gives an empty
        // string, which fails a comparison with a real status.
        for (const QString &text : model.report().split(QLatin1Char('\n')))
            if (text.startsWith(line + QStringLiteral(": ")))
                return text.mid(line.size() + 2);
        return {};
    }

    // Answers every read waiting (also one the cycle no longer waits for) and lets it settle.
    void answerAll(const AmbientLightProviderResult &result)
    {
        rig.scheduler.advance(std::chrono::milliseconds(1));
        // The loop has no body because answer() does the work and returns false once no read is
        // left. One answer might go to an abandoned read and leave the current one waiting.
        while (rig.provider->answer(result)) {
        }
        rig.scheduler.advance(std::chrono::milliseconds(2100));
    }
};

} // namespace

// Qt Test runs each private slot as a test, and one with a _data twin once per row of it. Each run
// builds its own Tab, so settings, readings and previews do not carry over from one to the next.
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

        tab.rig.answer({kBuiltIn, kUsb});
        QVERIFY(!tab.page->waitingForSensorsLabel()->isVisible());
        // Both sensors are enabled at first, so this shows the page's own choice, before the check
        // box is used to exclude it.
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

    // A computer without a light sensor: the notice says what is missing and what still works,
    // beside the rows, the sensor list and the current-adjustment line, whose texts are those of
    // Diagnostics. The switch keeps the stored setting, and a sensor that turns up takes the notice
    // away.
    void withoutASensorTheRowsStayBesideTheNotice_data()
    {
        QTest::addColumn<bool>("manual");       // learned by the start-up probe in Manual mode
        QTest::addColumn<bool>("sensorSystem"); // a sensor system that finds no sensor; else none
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("status");
        const QString noSystem = QStringLiteral("No light sensor on this computer");
        const QString unsupported = QStringLiteral("Not supported on this computer");
        QTest::newRow("automatic, no sensor system") << false << false << noSystem << unsupported;
        QTest::newRow("manual, no sensor system") << true << false << noSystem << unsupported;
        QTest::newRow("automatic, no sensor found") << false << true << QStringLiteral("No light sensor found")
                                                    << QStringLiteral("No reading available");
    }
    void withoutASensorTheRowsStayBesideTheNotice()
    {
        QFETCH(bool, manual);
        QFETCH(bool, sensorSystem);
        QFETCH(QString, title);
        QFETCH(QString, status);
        Tab tab;
        if (manual) {
            // The mode changes first, so that the probe is made in Manual. The read already begun
            // in Automatic may still be waiting then, which is why answerAll() answers until
            // nothing is left.
            tab.rig.state.setComfortMode(ComfortMode::manual);
            tab.rig.cycle.probeAmbientLightSensor();
        }
        tab.answerAll(sensorSystem ? AmbientLightProviderResult::unavailable()
                                   : AmbientLightProviderResult::unsupported());

        QVERIFY(tab.page->missingSensorNotice()->isVisible());
        QCOMPARE(tab.page->missingSensorTitleLabel()->text(), title);
        for (const QString &row : {QStringLiteral("Using"), QStringLiteral("Reading"), QStringLiteral("Status")})
            QVERIFY2(tab.page->valueLabel(row)->isVisible(), qPrintable(row));
        QCOMPARE(tab.value(QStringLiteral("Using")), QStringLiteral("No active sensor"));
        QCOMPARE(tab.value(QStringLiteral("Reading")), status);
        QCOMPARE(tab.value(QStringLiteral("Status")), status);
        // The page and the report are held to the same literal, so a change of wording in just one
        // of them fails here.
        QCOMPARE(tab.diagnostics(QStringLiteral("Ambient environment")), status);
        QCOMPARE(tab.diagnostics(QStringLiteral("Ambient sensor")), status);
        QVERIFY(!tab.page->valueLabel(QStringLiteral("Last reading"))->isVisible());
        QVERIFY(tab.page->waitingForSensorsLabel()->isVisible());
        QVERIFY(tab.page->currentAdjustmentLabel()->isVisible());
        QCOMPARE(tab.page->currentAdjustmentLabel()->text(), QStringLiteral("Waiting for a sensor reading."));
        // A missing sensor neither unchecks nor disables the switch: the user's choice is kept for
        // when a sensor turns up.
        QVERIFY(tab.page->enabledSwitch()->isChecked());
        QVERIFY(tab.page->enabledSwitch()->isEnabled());
        QVERIFY(tab.rig.state.ambientLightSettings().isEnabled);
        if (manual)
            return;

        // Switching off and on again looks again; now a sensor answers.
        QTest::mouseClick(tab.page->enabledSwitch(), Qt::LeftButton);
        // The second click puts the setting back to on, so what differs afterwards comes from the
        // new look for sensors and not from a changed setting.
        QTest::mouseClick(tab.page->enabledSwitch(), Qt::LeftButton);
        tab.rig.answer({kUsb});
        QVERIFY(!tab.page->missingSensorNotice()->isVisible());
        QCOMPARE(tab.value(QStringLiteral("Using")), kUsb.name);
        QCOMPARE(tab.value(QStringLiteral("Status")), QStringLiteral("Available"));
        QVERIFY(!tab.page->waitingForSensorsLabel()->isVisible());
    }

    // A sensor that answered stops in Automatic mode (its sensor system goes away, or it gives no
    // reading), then the user picks Manual, where nothing is read: the Status and Reading rows
    // still say what Diagnostics says.
    void rowsAgreeWithDiagnosticsWhenTheSensorStopsBeforeManual_data()
    {
        QTest::addColumn<bool>("systemGone"); // else the sensor gives no reading
        QTest::addColumn<QString>("status");
        QTest::newRow("sensor system gone") << true << QStringLiteral("Not supported on this computer");
        QTest::newRow("no reading") << false << QStringLiteral("Inactive");
    }
    void rowsAgreeWithDiagnosticsWhenTheSensorStopsBeforeManual()
    {
        QFETCH(bool, systemGone);
        QFETCH(QString, status);
        Tab tab;
        tab.rig.answer({kUsb});
        QCOMPARE(tab.value(QStringLiteral("Status")), QStringLiteral("Available"));
        // Five seconds is the default polling interval, so the next read is due by now and can be
        // answered with the failure.
        tab.rig.scheduler.advance(std::chrono::seconds(5)); // the next read
        tab.answerAll(systemGone ? AmbientLightProviderResult::unsupported() : AmbientLightProviderResult::unavailable());
        QCOMPARE(tab.value(QStringLiteral("Status")), tab.diagnostics(QStringLiteral("Ambient sensor")));

        tab.rig.state.setComfortMode(ComfortMode::manual);
        tab.rig.scheduler.advance(std::chrono::milliseconds(10));
        // The snapshot is inactive for both rows of data, yet the first expects "Not supported on
        // this computer". The text therefore cannot come from this status alone: that the sensor
        // system is gone has to be remembered across the change of mode.
        QCOMPARE(tab.rig.cycle.ambientLightSnapshot().status, AmbientLightStatus::inactive);
        QCOMPARE(tab.value(QStringLiteral("Status")), status);
        QCOMPARE(tab.diagnostics(QStringLiteral("Ambient sensor")), status);
        QCOMPARE(tab.value(QStringLiteral("Reading")), tab.diagnostics(QStringLiteral("Ambient environment")));
    }

    // At the window's default size every part of the page can be reached: the last button is
    // inside the page, or the page scrolls to it.
    void restoreDefaultsCanBeReached_data()
    {
        QTest::addColumn<bool>("sensors");
        QTest::newRow("two sensors") << true;
        QTest::newRow("no sensor") << false;
    }
    void restoreDefaultsCanBeReached()
    {
        QFETCH(bool, sensors);
        Tab tab;
        if (sensors) {
            tab.rig.answer({kBuiltIn, kUsb});
        } else {
            tab.rig.scheduler.advance(std::chrono::milliseconds(1));
            tab.rig.provider->answer(AmbientLightProviderResult::unsupported());
            tab.rig.scheduler.advance(std::chrono::milliseconds(2100));
        }
        tab.window.resize(AdvancedSettingsView::defaultSize());
        // The page's height settles over a few layout passes (the scroll bar narrows the text).
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        QScrollBar *bar = tab.page->verticalScrollBar();
        // When everything fits there is no scroll range and this changes nothing, so the same
        // check covers a page that scrolls and one that does not.
        bar->setValue(bar->maximum());
        QPushButton *restore = tab.page->restoreDefaultsButton();
        // Put in viewport coordinates, where the whole button must fit. In a viewport 400 px high,
        // rows 0 to 399, a 30 px button at 370 ends at 399 and passes, while at 371 it fails.
        const QRect shown(restore->mapTo(tab.page->viewport(), QPoint(0, 0)), restore->size());
        QVERIFY2(tab.page->viewport()->rect().contains(shown),
                 qPrintable(QStringLiteral("button %1..%2, viewport %3").arg(shown.top()).arg(shown.bottom())
                                .arg(tab.page->viewport()->height())));
    }

    // With a desktop font large enough to wrap the explanations, the sheet grows to show them:
    // no wrapped text gets less height than it needs.
    void theSheetFitsItsWrappedText()
    {
        const QFont before = QApplication::font();
        QFont large = before;
        large.setPointSizeF(12);
        // Set before the Tab is built, so that the sheet is laid out with the large font from the
        // start. The inner block destroys the Tab before the old font is put back.
        QApplication::setFont(large);
        {
            Tab tab;
            tab.page->showCalibration();
            QCoreApplication::processEvents();
            QDialog *sheet = tab.page->calibrationSheet();
            int wrapped = 0;
            for (QLabel *label : sheet->findChildren<QLabel *>()) {
                if (!label->wordWrap() || !label->isVisible())
                    continue;
                ++wrapped;
                // For a wrapped label the needed height depends on its width: text that takes
                // three lines of 18 px at the present width needs 54 px, and a label of 36 px
                // would cut off the last line.
                QVERIFY2(label->height() >= label->heightForWidth(label->width()), qPrintable(label->text()));
            }
            // Keeps the loop from passing because it found no wrapped label to measure.
            QVERIFY(wrapped >= 4);
            sheet->close();
        }
        QApplication::setFont(before);
    }

    void switchStepperAndRestore()
    {
        Tab tab;
        ToggleSwitch *on = tab.page->enabledSwitch();
        QVERIFY(on->isChecked());
        QCOMPARE(on->accessibleName(), QStringLiteral("Adapt to ambient light"));
        QTest::mouseClick(on, Qt::LeftButton);
        QVERIFY(!tab.rig.state.ambientLightSettings().isEnabled);
        // The cycle has its own view of the settings, so the click must reach it as well as the
        // stored state.
        QVERIFY(!tab.rig.cycle.ambientLightSettings().isEnabled);

        LabeledStepper *polling = tab.page->pollingStepper();
        QCOMPARE(polling->text(), QStringLiteral("5 seconds"));
        // Five steps down from 5 seconds must stop at 2, the lower end, instead of running on
        // towards 0.
        for (int i = 0; i < 5; ++i)
            polling->stepBy(-1);
        QCOMPARE(tab.rig.state.ambientLightSettings().pollingIntervalSeconds, 2.0);
        QCOMPARE(polling->text(), QStringLiteral("2 seconds"));
        // A value set outside the page reaches the stepper too. The label drops the fraction, so
        // 7.5 reads "7 seconds" and not 8.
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
        // About 4.47 lux, halfway between the default levels of 1 and 20 lux on a logarithmic
        // scale. The sheet shows it as "4.5 lux".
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
        // The slider is logarithmic: its position is log10(lux) times the resolution, so twice the
        // resolution asks for 100 lux. With the start at 20 lux the setter stores 20 - 0.1 = 19.9,
        // which the label rounds to "20 lux".
        QCOMPARE(tab.rig.state.ambientLightSettings().fullEffectLux, 19.9);
        QCOMPARE(sheet->luxValueLabel(LuxThreshold::fullEffect)->text(), QStringLiteral("20 lux"));
        sheet->extraSlider(Extra::dimming)->setValue(25);
        QCOMPARE(tab.rig.state.ambientLightSettings().maximumExtraDimming, 0.25);
        QCOMPARE(sheet->extraValueLabel(Extra::dimming)->text(), localePercent(0.25));

        QCOMPARE(sheet->previewButton()->text(), QStringLiteral("Preview Maximum"));
        QTest::mouseClick(sheet->previewButton(), Qt::LeftButton);
        QCOMPARE(sheet->previewButton()->text(), QStringLiteral("Stop Preview"));
        QVERIFY(tab.rig.cycle.previewLevel());

        // A QPointer turns null when its object is deleted, which the raw pointer would not show.
        // The preview must have ended as soon as Escape is handled, while the deletion may come
        // later from the event loop, hence the retrying check.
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
        // Both levels go below the default full level of 1.0 lux, which makes the order of the
        // reset matter. Writing the full level first, with the start still at 0.5, would hold it
        // at 0.4, 0.1 below the start, and not at 1.0.
        tab.rig.state.setAmbientLightAdaptationStartLux(0.5);
        tab.rig.state.setAmbientLightFullEffectLux(0.2);
        QTest::mouseClick(sheet->resetButton(), Qt::LeftButton);
        QCOMPARE(tab.rig.state.ambientLightSettings().fullEffectLux, 1.0);
        QCOMPARE(tab.rig.state.ambientLightSettings().adaptationStartLux, 20.0);
        // The slider has to follow the reset as well. log10(20) is about 1.301, so a resolution of
        // 100, for example, would put it at 130.
        QCOMPARE(sheet->luxSlider(LuxThreshold::adaptationStart)->value(),
                 int(std::lround(std::log10(20.0) * AmbientLightCalibrationView::luxSliderResolution)));

        // A preview is started so that Done has one to end; closing the sheet alone would not show
        // that.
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
        // Neither Done nor Escape is used here: the change of tab itself must end the preview, and
        // before select() returns, since no events are processed before the check.
        tab.window.select(AdvancedSettingsSection::automatic);
        QVERIFY(!tab.rig.cycle.previewLevel());
    }
};

// Supplies a main() that creates the application object the widgets need. The moc include after it
// is required because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestAmbientLightSettingsView)
#include "tst_AmbientLightSettingsView.moc"
