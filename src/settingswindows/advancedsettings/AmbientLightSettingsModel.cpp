/*
 * Supplies the Ambient Light tab and its calibration sheet with texts, values and writes. Neither
 * model keeps a copy of the settings or the reading: both fetch them from the state and the daily
 * cycle controller on each call, and forward those objects' change signals as changed(). The tab's
 * writes run through change() under the settings flow's animated policy. The sheet's writes go
 * straight to the state and then through applySettings(), which also refreshes a running preview.
 * That preview is registered under the sheet's own address, so it has to be cleared before the
 * sheet is gone.
 */
#include "settingswindows/advancedsettings/AmbientLightSettingsModel.h"

#include "core/QuenmiraState.h"
#include "dailycycle/DailyCycleController.h"
#include "dailycycle/DailyCycleSettingsFlow.h"

#include <algorithm>
#include <cmath>

namespace quenmira {

QString localePercent(double fraction, const QLocale &locale)
{
    const double percent = fraction * 100;
    // Converting NaN or infinity to an integer is undefined, so both are shown as zero percent.
    // Finite values round half away from zero: 0.125 becomes 13%.
    if (!std::isfinite(percent))
        return locale.toString(0) + locale.percent();
    return locale.toString(qint64(std::round(percent))) + locale.percent();
}

// --- Ambient Light tab ---

AmbientLightSettingsModel::AmbientLightSettingsModel(QuenmiraState &state, DailyCycleController &dailyCycleController,
                                                     DailyCycleSettingsFlow &settingsFlow, QObject *parent)
    : QObject(parent), m_state(state), m_dailyCycleController(dailyCycleController), m_settingsFlow(settingsFlow)
{
    connect(&m_state, &QuenmiraState::ambientLightSettingsChanged, this, &AmbientLightSettingsModel::changed);
    connect(&m_dailyCycleController, &DailyCycleController::ambientLightSnapshotChanged, this,
            &AmbientLightSettingsModel::changed);
}

QString AmbientLightSettingsModel::statusText(AmbientLightStatus status)
{
    return environmentText(status);
}

QString AmbientLightSettingsModel::calibrationSummary(const AmbientLightSettings &settings)
{
    return QStringLiteral("Starts below ") + formatLux(settings.adaptationStartLux) + QStringLiteral(" \u00b7 Full below ")
        + formatLux(settings.fullEffectLux);
}

QString AmbientLightSettingsModel::currentAdjustmentSummary(const AmbientLightSettings &settings,
                                                            const AmbientLightSnapshot &snapshot, const QLocale &locale)
{
    if (!snapshot.smoothedLux)
        return QStringLiteral("Waiting for a sensor reading.");
    const double factor = AmbientLightAdjustment::darknessFactor(*snapshot.smoothedLux, settings);
    return QStringLiteral("Current reading uses ") + localePercent(factor, locale)
        + QStringLiteral(" of the maximum adjustment.");
}

QString AmbientLightSettingsModel::pollingIntervalLabel(double seconds)
{
    // Truncates, so 2.9 reads "2 seconds". A non-finite value counts as 0, because its conversion
    // to an integer would be undefined.
    const long long whole = std::isfinite(seconds) ? static_cast<long long>(std::trunc(seconds)) : 0;
    return QString::asprintf("%lld", whole) + QStringLiteral(" seconds");
}

std::optional<AmbientLightSettingsModel::MissingSensorNotice>
AmbientLightSettingsModel::missingSensorNotice(AmbientLightStatus sensorStatus,
                                               const QList<AmbientLightSensorReading> &readings)
{
    // One reading is enough to suppress the notice, whatever the status says.
    if (!readings.isEmpty())
        return std::nullopt;
    const QString stillWorks = QStringLiteral("Automatic mode still follows your schedule without it, and this "
                                              "setting is kept for when a sensor is available.");
    switch (sensorStatus) {
    case AmbientLightStatus::unsupported:
        return MissingSensorNotice{QStringLiteral("No light sensor on this computer"),
                                   QStringLiteral("Quenmira found no ambient light sensor it can read. ") + stillWorks};
    case AmbientLightStatus::unavailable:
        return MissingSensorNotice{QStringLiteral("No light sensor found"),
                                   QStringLiteral("Quenmira keeps looking while this setting is on. ") + stillWorks};
    // An empty list alone does not show that a sensor is missing, so the other statuses give no
    // notice.
    default:
        return std::nullopt;
    }
}

std::optional<AmbientLightSettingsModel::MissingSensorNotice> AmbientLightSettingsModel::missingSensorNotice() const
{
    return missingSensorNotice(m_dailyCycleController.ambientLightSensorStatus(), snapshot().sensorReadings);
}

QString AmbientLightSettingsModel::statusRowText() const
{
    return statusText(m_dailyCycleController.ambientLightSensorStatus());
}

const AmbientLightSettings &AmbientLightSettingsModel::settings() const
{
    return m_state.ambientLightSettings();
}

const AmbientLightSnapshot &AmbientLightSettingsModel::snapshot() const
{
    return m_dailyCycleController.ambientLightSnapshot();
}

bool AmbientLightSettingsModel::isEnabled() const
{
    return settings().isEnabled;
}

void AmbientLightSettingsModel::setEnabled(bool enabled)
{
    change([&] { m_state.setAmbientLightEnabled(enabled); });
}

double AmbientLightSettingsModel::pollingIntervalSeconds() const
{
    return settings().pollingIntervalSeconds;
}

void AmbientLightSettingsModel::setPollingIntervalSeconds(double seconds)
{
    change([&] { m_state.setAmbientLightPollingIntervalSeconds(seconds); });
}

bool AmbientLightSettingsModel::isSensorEnabled(const QString &sensorId) const
{
    // The settings store the sensors that are switched off, so a sensor not met before counts as
    // enabled.
    return !settings().disabledSensorIDs.contains(sensorId);
}

void AmbientLightSettingsModel::setSensorEnabled(const QString &sensorId, bool enabled)
{
    change([&] { m_state.setAmbientLightSensorEnabled(sensorId, enabled); });
}

void AmbientLightSettingsModel::restoreDefaults()
{
    change([&] { m_state.resetAmbientLightSettings(); });
}

void AmbientLightSettingsModel::change(const std::function<void()> &write)
{
    // The callers' lambdas capture their arguments by reference, so the write has to run before
    // withPolicy() returns. The signal follows even when the stored value did not change, which
    // lets a view return to what the store really holds. Listeners must accept more than one
    // changed() for a write, since the state's own signal is forwarded too.
    m_settingsFlow.withPolicy(DailyCycleUpdatePolicy::animated, write);
    Q_EMIT changed();
}

QString AmbientLightSettingsModel::usingText() const
{
    return snapshot().sourceName.value_or(QStringLiteral("No active sensor"));
}

QString AmbientLightSettingsModel::readingText() const
{
    // The sensor status as Diagnostics takes it: a computer known to have no sensor says so in
    // Manual mode too, where nothing is read and the snapshot says inactive.
    const std::optional<double> &lux = snapshot().smoothedLux;
    // A reading of zero lux is still a reading and is shown as such; only an absent one falls back
    // to the status.
    return lux ? formatLux(*lux) : statusRowText();
}

std::optional<QString> AmbientLightSettingsModel::lastReadingText(const QLocale &locale) const
{
    if (!snapshot().lastUpdatedAt)
        return std::nullopt;
    // The locale's short time; the C locale's has seconds, which a time of day here does not need.
    QString format = locale.timeFormat(QLocale::ShortFormat);
    // Turns a format such as "HH:mm:ss" into "HH:mm"; a format without ":ss" stays as it is.
    format.remove(QStringLiteral(":ss"));
    return locale.toString(snapshot().lastUpdatedAt->toLocalTime().time(), format);
}

bool AmbientLightSettingsModel::isUsed(const AmbientLightSensorReading &reading) const
{
    // With no sensor selected, no reading counts as used.
    return snapshot().selectedSensorID && *snapshot().selectedSensorID == reading.id;
}

void AmbientLightSettingsModel::setShowingCalibration(bool showing)
{
    // Setting the same value again emits nothing, so a view that writes its state back from
    // changed() does not loop.
    if (m_isShowingCalibration == showing)
        return;
    m_isShowingCalibration = showing;
    Q_EMIT changed();
}

// --- Calibration sheet ---

double AmbientLightCalibrationModel::sliderPosition(double lux)
{
    // The logarithm of zero is minus infinity, hence the floor. Only the low end is bounded: 10000
    // lux gives 4, which is beyond maximumSliderPosition.
    if (!(lux > 0.1)) // also NaN
        return minimumSliderPosition;
    return std::log10(lux);
}

double AmbientLightCalibrationModel::lux(double position)
{
    // The inverse of sliderPosition() above its floor: position 2 gives 100 lux. At or below 0.1
    // lux the round trip gives 0.1, not the original value.
    return std::pow(10.0, position);
}

ComfortLevel AmbientLightCalibrationModel::maximumPreviewLevel(const ComfortLevel &base,
                                                               const AmbientLightSettings &settings)
{
    // The sum can leave the valid range, as a base strength of 0.6 with 0.5 extra gives 1.1, so
    // the clamp comes after the addition.
    return ComfortLevel{base.strength + settings.maximumExtraDimming, base.warmth + settings.maximumExtraWarmth}.clamped();
}

AmbientLightCalibrationModel::AmbientLightCalibrationModel(QuenmiraState &state,
                                                           DailyCycleController &dailyCycleController, QObject *parent)
    : QObject(parent), m_state(state), m_dailyCycleController(dailyCycleController)
{
    connect(&m_state, &QuenmiraState::ambientLightSettingsChanged, this, &AmbientLightCalibrationModel::changed);
    connect(&m_dailyCycleController, &DailyCycleController::ambientLightSnapshotChanged, this,
            &AmbientLightCalibrationModel::changed);
}

AmbientLightCalibrationModel::~AmbientLightCalibrationModel()
{
    // Without this the controller would go on holding a preview whose owner no longer exists.
    // stopPreview() is not used because it would also emit changed() during destruction.
    if (m_isPreviewing)
        m_dailyCycleController.clearPreview(this);
}

const AmbientLightSettings &AmbientLightCalibrationModel::settings() const
{
    return m_state.ambientLightSettings();
}

double AmbientLightCalibrationModel::threshold(LuxThreshold threshold) const
{
    return threshold == LuxThreshold::adaptationStart ? settings().adaptationStartLux : settings().fullEffectLux;
}

void AmbientLightCalibrationModel::setThreshold(LuxThreshold threshold, double lux)
{
    if (threshold == LuxThreshold::adaptationStart)
        m_state.setAmbientLightAdaptationStartLux(lux);
    else
        m_state.setAmbientLightFullEffectLux(lux);
    // Comes after the write, because the refreshed preview is computed from the settings the state
    // holds by then.
    applySettings();
}

double AmbientLightCalibrationModel::extra(Extra extra) const
{
    return extra == Extra::dimming ? settings().maximumExtraDimming : settings().maximumExtraWarmth;
}

void AmbientLightCalibrationModel::setExtra(Extra extra, double value)
{
    if (extra == Extra::dimming)
        m_state.setAmbientLightMaximumExtraDimming(value);
    else
        m_state.setAmbientLightMaximumExtraWarmth(value);
    applySettings();
}

bool AmbientLightCalibrationModel::hasCurrentReading() const
{
    return m_dailyCycleController.ambientLightSnapshot().smoothedLux.has_value();
}

QString AmbientLightCalibrationModel::currentLuxLabel() const
{
    const auto &lux = m_dailyCycleController.ambientLightSnapshot().smoothedLux;
    return lux ? formatLux(*lux) : QStringLiteral("No reading");
}

QString AmbientLightCalibrationModel::currentInfluenceLabel(const QLocale &locale) const
{
    const auto &lux = m_dailyCycleController.ambientLightSnapshot().smoothedLux;
    if (!lux)
        return QStringLiteral("Waiting");
    const AmbientLightSettings &s = settings();
    // The factor scales both maximum extras: 0.4 with a maximum extra dimming of 0.3 shows "+12%
    // dimming". Each figure is rounded on its own.
    const double d = AmbientLightAdjustment::darknessFactor(*lux, s);
    return localePercent(d, locale) + QStringLiteral(" \u00b7 +") + localePercent(d * s.maximumExtraDimming, locale)
        + QStringLiteral(" dimming \u00b7 +") + localePercent(d * s.maximumExtraWarmth, locale)
        + QStringLiteral(" warmth");
}

void AmbientLightCalibrationModel::useCurrent(LuxThreshold threshold)
{
    const auto lux = m_dailyCycleController.ambientLightSnapshot().smoothedLux;
    // Goes through setThreshold(), so a running preview and the labels are updated as they are for
    // a slider change.
    if (lux)
        setThreshold(threshold, *lux);
}

void AmbientLightCalibrationModel::resetCalibration()
{
    m_state.resetAmbientLightCalibration();
    applySettings();
}

ComfortLevel AmbientLightCalibrationModel::maximumPreviewLevel() const
{
    // Computed anew on each call. A snapshot with another base level only emits changed(); a
    // running preview takes the new base the next time applySettings() sends it.
    return maximumPreviewLevel(m_dailyCycleController.ambientLightSnapshot().baseLevel, settings());
}

void AmbientLightCalibrationModel::togglePreview()
{
    if (m_isPreviewing) {
        stopPreview();
        return;
    }
    // Set before the controller is called, so that anything reacting to the new preview already
    // finds isPreviewing() true.
    m_isPreviewing = true;
    m_dailyCycleController.setPreviewLevel(maximumPreviewLevel(), this);
    Q_EMIT changed();
}

void AmbientLightCalibrationModel::stopPreview()
{
    if (!m_isPreviewing)
        return;
    // Records that the sheet asked for a preview, not that its preview is still the one shown. It
    // is cleared even when another owner has taken over.
    m_isPreviewing = false;
    // Only the sheet's own preview ends; a newer one of someone else (the Effect Range countdown, a
    // pending learning correction) stays.
    m_dailyCycleController.clearPreview(this);
    Q_EMIT changed();
}

// While previewing there are three cases: with no preview shown, the sheet's is set again; its own
// is updated; another owner's is left alone.
void AmbientLightCalibrationModel::applySettings()
{
    // The daily cycle took the settings from the store already. The running preview follows the
    // new extras, unless someone else has shown a preview since.
    if (m_isPreviewing
        && (!m_dailyCycleController.previewLevel() || m_dailyCycleController.previewOwner() == this))
        m_dailyCycleController.setPreviewLevel(maximumPreviewLevel(), this);
    // Emitted whether or not a preview was sent, since the labels depend on the settings as well.
    Q_EMIT changed();
}

} // namespace quenmira
