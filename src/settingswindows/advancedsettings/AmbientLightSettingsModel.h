#pragma once

#include "core/AmbientLightSettings.h"
#include "core/ComfortLevel.h"
#include "dailycycle/AmbientLightSnapshot.h"

#include <QLocale>
#include <QObject>

#include <functional>
#include <optional>

namespace quenmira {

class QuenmiraState;
class DailyCycleController;
class DailyCycleSettingsFlow;

// Fractions as the locale writes percentages, without fraction digits ("50%" in English).
QString localePercent(double fraction, const QLocale &locale = QLocale());

// The Ambient Light tab without its widgets. Every write calls the store's setter through the
// settings flow with the animated policy: the daily cycle fades to the store's (clamped) settings.
class AmbientLightSettingsModel : public QObject
{
    Q_OBJECT
public:
    AmbientLightSettingsModel(QuenmiraState &state, DailyCycleController &dailyCycleController,
                              DailyCycleSettingsFlow &settingsFlow, QObject *parent = nullptr);

    static constexpr double minimumPollingInterval = 2;
    static constexpr double maximumPollingInterval = 60;

    // The Status row's text of a status.
    static QString statusText(AmbientLightStatus status);
    // "Starts below 20 lux · Full below 1.0 lux".
    static QString calibrationSummary(const AmbientLightSettings &settings);
    // "Waiting for a sensor reading." without a smoothed reading, else how much of the maximum
    // adjustment the reading uses ("Current reading uses 50% of the maximum adjustment.").
    static QString currentAdjustmentSummary(const AmbientLightSettings &settings,
                                            const AmbientLightSnapshot &snapshot, const QLocale &locale = QLocale());
    // The whole seconds of the interval (fraction dropped) and " seconds".
    static QString pollingIntervalLabel(double seconds);

    const AmbientLightSettings &settings() const;
    const AmbientLightSnapshot &snapshot() const;

    bool isEnabled() const;
    void setEnabled(bool enabled);
    double pollingIntervalSeconds() const;
    void setPollingIntervalSeconds(double seconds);
    bool isSensorEnabled(const QString &sensorId) const;
    void setSensorEnabled(const QString &sensorId, bool enabled);
    // Every ambient setting back to its default (stored keys removed).
    void restoreDefaults();

    // When no light sensor can be read (there is no sensor system, or it reports no sensor), a
    // notice above the status card's rows says what is missing and what still works.
    // The switch keeps the stored setting either way. `sensorStatus` is the status every window
    // shows (DailyCycleController::ambientLightSensorStatus), `readings` the sensors of the last read.
    struct MissingSensorNotice {
        QString title;
        QString detail;
        bool operator==(const MissingSensorNotice &) const = default;
    };
    static std::optional<MissingSensorNotice> missingSensorNotice(AmbientLightStatus sensorStatus,
                                                                  const QList<AmbientLightSensorReading> &readings);
    // The notice for this computer now.
    std::optional<MissingSensorNotice> missingSensorNotice() const;

    // The rows of the status card, in the words of Diagnostics.
    QString statusRowText() const; // the status text of the sensor status
    QString usingText() const;   // the selected sensor's name, or "No active sensor"
    QString readingText() const; // the smoothed lux, or the sensor status's text while there is none
    // The time of the last usable reading in the locale's short time, when there is one.
    std::optional<QString> lastReadingText(const QLocale &locale = QLocale()) const;
    bool isUsed(const AmbientLightSensorReading &reading) const;

    // View state: the calibration sheet is shown.
    bool isShowingCalibration() const { return m_isShowingCalibration; }
    void setShowingCalibration(bool showing);

Q_SIGNALS:
    // The settings or the snapshot changed: redraw.
    void changed();

private:
    // Runs the store write; the daily cycle fades to what the store then holds.
    void change(const std::function<void()> &write);

    QuenmiraState &m_state;
    DailyCycleController &m_dailyCycleController;
    DailyCycleSettingsFlow &m_settingsFlow;
    bool m_isShowingCalibration = false;
};

// The calibration sheet without its widgets: the two light thresholds on logarithmic sliders, the
// two maximum extras, the current reading and its influence, and a preview of the strongest
// effect. Every write calls the store's setter, which the daily cycle takes at once, and re-sends a
// running preview.
class AmbientLightCalibrationModel : public QObject
{
    Q_OBJECT
public:
    enum class LuxThreshold { adaptationStart, fullEffect };
    enum class Extra { dimming, warmth };

    // Slider positions are decimal logarithms of lux: −1…3, that is 0.1 to 1000 lux.
    static constexpr double minimumSliderPosition = -1;
    static constexpr double maximumSliderPosition = 3;
    static constexpr double maximumExtra = 0.5;

    // log10 of the lux, floored at 0.1 lux (−1) so zero or negative values have a position.
    static double sliderPosition(double lux);
    // 10 to the power of the position, not snapped to any step.
    static double lux(double sliderPosition);
    // The level with the full extras on top of base, clamped to 0…0.8 and 0…1.
    static ComfortLevel maximumPreviewLevel(const ComfortLevel &base, const AmbientLightSettings &settings);

    AmbientLightCalibrationModel(QuenmiraState &state, DailyCycleController &dailyCycleController,
                                 QObject *parent = nullptr);
    // Leaving the sheet ends its preview.
    ~AmbientLightCalibrationModel() override;

    const AmbientLightSettings &settings() const;
    double threshold(LuxThreshold threshold) const;
    void setThreshold(LuxThreshold threshold, double lux);
    double extra(Extra extra) const;
    void setExtra(Extra extra, double value);

    // "No reading" or the smoothed lux ("4.5 lux").
    QString currentLuxLabel() const;
    // "Waiting", or "50% · +5% dimming · +5% warmth" from the current settings.
    QString currentInfluenceLabel(const QLocale &locale = QLocale()) const;
    bool hasCurrentReading() const;
    // Writes the smoothed reading into the threshold through its setter; nothing without a reading.
    void useCurrent(LuxThreshold threshold);
    // The four calibration values back to their defaults in one change, whatever they held; the
    // switch, the interval and the sensor choice stay.
    void resetCalibration();

    bool isPreviewing() const { return m_isPreviewing; }
    // "Preview Maximum" / "Stop Preview".
    void togglePreview();
    void stopPreview();
    ComfortLevel maximumPreviewLevel() const;

Q_SIGNALS:
    void changed();

private:
    void applySettings();

    QuenmiraState &m_state;
    DailyCycleController &m_dailyCycleController;
    bool m_isPreviewing = false;
};

} // namespace quenmira
