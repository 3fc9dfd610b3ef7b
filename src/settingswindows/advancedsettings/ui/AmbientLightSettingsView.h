#pragma once

#include "settingswindows/advancedsettings/AmbientLightSettingsModel.h"
#include "widgets/AdvancedSettingsStyle.h"

#include <QDialog>
#include <QHash>
#include <QPointer>

class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QSlider;
class QVBoxLayout;

namespace quenmira {

class ElidedLabel;
class LabeledStepper;
class ToggleSwitch;
class AmbientLightCalibrationView;

// The Ambient Light tab: the adaptation switch, what the sensors report and which one is used (or
// that there is no sensor to read), the sensors that count, the calibration with its sheet, how often the sensors are read, and Restore
// Defaults. A thin widget over AmbientLightSettingsModel; it follows the readings live.
class AmbientLightSettingsView : public AdvancedSettingsScrollPage
{
    Q_OBJECT
public:
    AmbientLightSettingsView(QuenmiraState &state, DailyCycleController &dailyCycleController,
                             DailyCycleSettingsFlow &settingsFlow, QWidget *parent = nullptr);
    ~AmbientLightSettingsView() override;

    AmbientLightSettingsModel &model() { return m_model; }

    // Parts, for tests and screenshots.
    ToggleSwitch *enabledSwitch() const { return m_enabled; }
    LabeledStepper *pollingStepper() const { return m_polling; }
    QCheckBox *sensorCheckBox(const QString &sensorId) const;
    QLabel *valueLabel(const QString &row) const; // "Using", "Reading", "Status", "Last reading"
    QLabel *calibrationSummaryLabel() const { return m_calibrationSummary; }
    QLabel *currentAdjustmentLabel() const { return m_currentAdjustment; }
    QLabel *waitingForSensorsLabel() const { return m_waitingForSensors; }
    // The notice shown instead of the rows and the sensor list while no sensor can be read.
    QWidget *missingSensorNotice() const { return m_missingSensor; }
    QLabel *missingSensorTitleLabel() const { return m_missingSensorTitle; }
    QWidget *sensorDetails() const { return m_sensorDetails; }
    QPushButton *calibrateButton() const { return m_calibrate; }
    QPushButton *restoreDefaultsButton() const { return m_restoreDefaults; }
    AmbientLightCalibrationView *calibrationSheet() const { return m_sheet; }

    // What "Calibrate…" does: shows the calibration sheet, window-modal.
    void showCalibration();

private:
    struct SensorRow {
        QWidget *row = nullptr;
        QCheckBox *check = nullptr;
        ElidedLabel *name = nullptr;
        QLabel *used = nullptr;
        QLabel *reading = nullptr;
    };

    void refresh();
    void refreshSensors();
    QWidget *buildStatusCard();

    AmbientLightSettingsModel m_model;
    QuenmiraState &m_state;
    DailyCycleController &m_dailyCycleController;
    ToggleSwitch *m_enabled = nullptr;
    QWidget *m_missingSensor = nullptr;
    QLabel *m_missingSensorTitle = nullptr;
    QLabel *m_missingSensorDetail = nullptr;
    QWidget *m_sensorDetails = nullptr;
    QHash<QString, QLabel *> m_values;
    QWidget *m_lastReadingRow = nullptr;
    QVBoxLayout *m_sensorList = nullptr;
    QLabel *m_waitingForSensors = nullptr;
    QList<QString> m_sensorOrder;
    QHash<QString, SensorRow> m_sensorRows;
    QLabel *m_calibrationSummary = nullptr;
    QLabel *m_currentAdjustment = nullptr;
    QPushButton *m_calibrate = nullptr;
    LabeledStepper *m_polling = nullptr;
    QPushButton *m_restoreDefaults = nullptr;
    QPointer<AmbientLightCalibrationView> m_sheet;
};

// The calibration sheet: a window-modal dialog over the Ambient Light tab. Changes apply at once;
// there is no Cancel. Closing it in any way (Done, Escape, the window's close) ends its preview.
class AmbientLightCalibrationView : public QDialog
{
    Q_OBJECT
public:
    using LuxThreshold = AmbientLightCalibrationModel::LuxThreshold;
    using Extra = AmbientLightCalibrationModel::Extra;

    AmbientLightCalibrationView(QuenmiraState &state, DailyCycleController &dailyCycleController,
                                QWidget *parent = nullptr);
    ~AmbientLightCalibrationView() override;

    AmbientLightCalibrationModel &model() { return m_model; }

    // Slider ticks per decade of lux (the slider is continuous to the eye).
    static constexpr int luxSliderResolution = 1000;
    // The sheet's width where the screen has room for it.
    static constexpr int sheetWidth = 690;

    QSlider *luxSlider(LuxThreshold threshold) const { return m_luxSliders.value(threshold); }
    QLabel *luxValueLabel(LuxThreshold threshold) const { return m_luxLabels.value(threshold); }
    QPushButton *useCurrentButton(LuxThreshold threshold) const { return m_useCurrent.value(threshold); }
    QSlider *extraSlider(Extra extra) const { return m_extraSliders.value(extra); }
    QLabel *extraValueLabel(Extra extra) const { return m_extraLabels.value(extra); }
    QLabel *currentLuxLabel() const { return m_currentLux; }
    QLabel *currentInfluenceLabel() const { return m_currentInfluence; }
    QPushButton *previewButton() const { return m_preview; }
    QPushButton *resetButton() const { return m_reset; }
    QPushButton *doneButton() const { return m_done; }
    // The scroll area around the cards, above the buttons.
    QScrollArea *contentArea() const { return m_scroll; }

    void done(int result) override;
    void setVisible(bool visible) override;

private:
    void refresh();
    QWidget *buildLuxRow(LuxThreshold threshold, const QString &title, const QString &explanation);
    QWidget *buildPercentageRow(Extra extra, const QString &title, const QString &explanation);

    AmbientLightCalibrationModel m_model;
    QHash<LuxThreshold, QSlider *> m_luxSliders;
    QHash<LuxThreshold, QLabel *> m_luxLabels;
    QHash<LuxThreshold, QPushButton *> m_useCurrent;
    QHash<Extra, QSlider *> m_extraSliders;
    QHash<Extra, QLabel *> m_extraLabels;
    QLabel *m_currentLux = nullptr;
    QLabel *m_currentInfluence = nullptr;
    QPushButton *m_preview = nullptr;
    QPushButton *m_reset = nullptr;
    QPushButton *m_done = nullptr;
    QWidget *m_content = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_buttons = nullptr;
};

} // namespace quenmira
