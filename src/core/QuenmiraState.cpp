#include "core/QuenmiraState.h"

#include "core/QuenmiraStateKeys.h"
#include "foundation/Json.h"
#include "foundation/Logging.h"
#include "foundation/UserDefaults.h"

#include <initializer_list>

namespace quenmira {

namespace K = StateKeys;

namespace {

// Reading a key. A key is present when the store holds any value for it; where older keys stand in
// for a current one, the first present key of the chain is the one read, so a present key always
// hides the keys after it. The value is then read with the store's conversions for the type
// (numbers and Booleans read as each other, numeric strings as numbers, Boolean words as
// Booleans). A present value that converts to nothing (a list under a number key, a word that is
// no number) gives the row's default, like an absent key except that it still hides the older keys
// after it.
std::optional<QString> firstPresentKey(const UserDefaults &d, std::initializer_list<QString> keys)
{
    for (const QString &key : keys)
        if (d.contains(key))
            return key;
    return std::nullopt;
}

std::optional<qint64> readInteger(const UserDefaults &d, std::initializer_list<QString> keys)
{
    const auto key = firstPresentKey(d, keys);
    return key ? d.convertedIntegerValue(*key) : std::nullopt;
}

std::optional<double> readDouble(const UserDefaults &d, std::initializer_list<QString> keys)
{
    const auto key = firstPresentKey(d, keys);
    return key ? d.convertedDoubleValue(*key) : std::nullopt;
}

std::optional<QString> readString(const UserDefaults &d, std::initializer_list<QString> keys)
{
    const auto key = firstPresentKey(d, keys);
    return key ? d.stringValue(*key) : std::nullopt;
}

int clampInt(qint64 v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : static_cast<int>(v));
}

} // namespace

QuenmiraState::QuenmiraState(UserDefaults *userDefaults, QObject *parent)
    : QObject(parent)
    , m_defaults(userDefaults)
{
    if (m_defaults)
        load();
}

QuenmiraState::~QuenmiraState() = default;

void QuenmiraState::load()
{
    const UserDefaults &d = *m_defaults;

    m_isEnabled = d.convertedBoolValue(K::appIsEnabled).value_or(false);
    m_isLearningEnabled = d.convertedBoolValue(K::learningEnabled).value_or(false);
    m_hasCompletedLearningOnboarding = d.convertedBoolValue(K::learningOnboardingCompleted).value_or(false);

    // JSON values that do not decode leave the value before loading in place.
    if (const auto data = d.dataValue(K::learningExamples))
        if (auto examples = LearningExample::decodeList(*data))
            m_learningExamples = std::move(*examples);

    if (const auto data = d.dataValue(K::excludedApplications)) {
        if (const auto applications = ExcludedApplication::decodeList(*data)) {
            QList<ExcludedApplication> unique;
            QSet<QString> seen;
            for (const ExcludedApplication &a : *applications) {
                if (seen.contains(a.bundleIdentifier()))
                    continue;
                seen.insert(a.bundleIdentifier());
                unique.append(a);
            }
            m_excludedApplications = std::move(unique);
        }
    }

    if (const auto data = d.dataValue(K::learningModelConfiguration))
        if (const auto configuration = LearningModelConfiguration::decode(*data))
            m_learningModelConfiguration = *configuration; // normalised by decoding

    AmbientLightSettings ambient = AmbientLightSettings::defaults();
    if (const auto v = d.convertedBoolValue(K::ambientLightEnabled))
        ambient.isEnabled = *v;
    if (const auto v = d.convertedDoubleValue(K::ambientLightMaximumExtraDimming))
        ambient.maximumExtraDimming = *v;
    if (const auto v = d.convertedDoubleValue(K::ambientLightMaximumExtraWarmth))
        ambient.maximumExtraWarmth = *v;
    if (const auto v = d.convertedDoubleValue(K::ambientLightPollingIntervalSeconds))
        ambient.pollingIntervalSeconds = *v;
    if (const auto v = d.convertedDoubleValue(K::ambientLightFullEffectLux))
        ambient.fullEffectLux = *v;
    if (const auto v = d.convertedDoubleValue(K::ambientLightAdaptationStartLux))
        ambient.adaptationStartLux = *v;
    if (const auto v = d.stringArrayValue(K::ambientLightDisabledSensorIDs))
        ambient.disabledSensorIDs = QSet<QString>(v->begin(), v->end());
    ambient.normalize();
    m_ambientLightSettings = ambient;

    m_effectRangeSettings = DisplayEffectRangeSettings{
        d.convertedDoubleValue(K::effectRangeGreenRemaining).value_or(0.3),
        d.convertedDoubleValue(K::effectRangeBlueRemaining).value_or(0.3),
        d.convertedDoubleValue(K::effectRangeOutputRemaining).value_or(0.5),
    }.clamped();

    ContentProtectionSettings protection;
    if (const auto raw = readString(d, {K::protectionActivationSensitivity, K::prototypeActivationSensitivity}))
        protection.activationSensitivity = activationSensitivityFromRawString(*raw).value_or(ActivationSensitivity::balanced);
    protection.overlayOpacity =
        clampFinite(readDouble(d, {K::protectionOverlayOpacity, K::prototypeOverlayOpacity}).value_or(0.4), 0, 0.8, 0.4);
    protection.warmth = clampFinite(d.convertedDoubleValue(K::protectionWarmth).value_or(0), 0, 1, 0);
    if (const auto raw = readString(d, {K::protectionActivationSpeed, K::prototypeActivationSpeed}))
        protection.activationSpeed = activationSpeedFromRawString(*raw).value_or(ActivationSpeed::balanced);
    m_protectionSettings = protection;

    loadDailyCycleSettings();

    // Solar location, all or nothing.
    if (d.contains(K::solarLatitude) && d.contains(K::solarLongitude)) {
        const auto latitude = d.convertedDoubleValue(K::solarLatitude);
        const auto longitude = d.convertedDoubleValue(K::solarLongitude);
        const auto coordinates = latitude && longitude ? SolarCoordinates::make(*latitude, *longitude) : std::nullopt;
        const auto rawSource = d.stringValue(K::solarSource);
        const auto source = rawSource ? solarLocationSourceFromRawValue(*rawSource) : std::nullopt;
        if (coordinates && source)
            m_solarLocation = SolarLocationSettings{coordinates, source, d.dateValue(K::solarUpdatedAt)};
    }

    m_usesLocationForLocalSunlight = d.convertedBoolValue(K::solarRequestsEnabled).value_or(true);
    m_disablesTemporalDithering = d.convertedBoolValue(K::temporalDitheringDisabled).value_or(false);
    if (const auto raw = d.stringValue(K::lutOwnershipMode))
        m_displayLUTOwnershipMode = displayLUTOwnershipModeFromRawString(*raw).value_or(DisplayLUTOwnershipMode::cooperative);

    rewriteScheduleKeysIfNeeded();
}

void QuenmiraState::loadDailyCycleSettings()
{
    const UserDefaults &d = *m_defaults;
    DailyCycleSettings s = DailyCycleSettings::defaults();

    // Manual profile.
    if (const auto raw = d.stringValue(K::comfortMode))
        s.mode = comfortModeFromRawString(*raw).value_or(ComfortMode::manual);
    s.manual.strength =
        ComfortLevel::clampedStrength(d.convertedDoubleValue(K::comfortManualStrength).value_or(m_protectionSettings.overlayOpacity),
                                      DailyCycleSettings::defaults().manual.strength);
    s.manual.warmth = clampFinite(d.convertedDoubleValue(K::comfortManualWarmth).value_or(m_protectionSettings.warmth), 0, 1,
                                  DailyCycleSettings::defaults().manual.warmth);

    const qint64 wake = readInteger(d, {K::wakeTimeMinutes, K::legacyDayStartMinutes}).value_or(420);
    const qint64 evening = readInteger(d, {K::scheduleEveningStartMinutes, K::dimmingEveningStartMinutes,
                                           K::warmthEveningStartMinutes, K::legacyNightStartMinutes})
                               .value_or(1140);
    const qint64 bedtime = d.convertedIntegerValue(K::scheduleBedtimeMinutes).value_or(1380);
    // Accepted or rejected together; a rejected schedule takes its defaults as a whole.
    if (DailyCycleSettings::isValidSchedule(bedtime, wake, evening)) {
        s.bedtimeMinutes = DailyCycleSettings::wrapMinutesOfDay(bedtime);
        s.wakeTimeMinutes = DailyCycleSettings::wrapMinutesOfDay(wake);
        s.dimming.eveningStartMinutes = s.warmth.eveningStartMinutes = DailyCycleSettings::wrapMinutesOfDay(evening);
    }

    // Automatic schedule.
    const qint64 autoBedtime = d.convertedIntegerValue(K::automaticBedtimeMinutes).value_or(1380);
    const qint64 autoWake = d.convertedIntegerValue(K::automaticWakeTimeMinutes).value_or(420);
    const qint64 autoEvening = d.convertedIntegerValue(K::automaticEveningStartMinutes).value_or(1140);
    if (DailyCycleSettings::isValidSchedule(autoBedtime, autoWake, autoEvening)) {
        s.automaticBedtimeMinutes = DailyCycleSettings::wrapMinutesOfDay(autoBedtime);
        s.automaticWakeTimeMinutes = DailyCycleSettings::wrapMinutesOfDay(autoWake);
        s.automaticEveningStartMinutes = DailyCycleSettings::wrapMinutesOfDay(autoEvening);
    }
    s.automaticMorningCutoffMinutes = clampInt(d.convertedIntegerValue(K::automaticMorningCutoffMinutes).value_or(360), 0, 720);
    s.automaticRampUpDurationMinutes = clampInt(d.convertedIntegerValue(K::automaticRampUpDurationMinutes).value_or(180), 0, 180);
    s.automaticDimmingNightStrength =
        ComfortLevel::clampedStrength(d.convertedDoubleValue(K::automaticDimmingNightStrength).value_or(0.1), 0.1);
    s.automaticWarmthNightStrength = clampFinite(d.convertedDoubleValue(K::automaticWarmthNightStrength).value_or(0.55), 0, 1, 0.55);

    // The two effects of the manual profile.
    s.dimming.rampUpDurationMinutes =
        clampInt(readInteger(d, {K::dimmingRampUpDurationMinutes, K::legacyTransitionDurationMinutes}).value_or(120), 0, 180);
    s.warmth.rampUpDurationMinutes =
        clampInt(readInteger(d, {K::warmthRampUpDurationMinutes, K::legacyTransitionDurationMinutes}).value_or(120), 0, 180);
    s.dimming.nightStrength =
        ComfortLevel::clampedStrength(readDouble(d, {K::dimmingNightStrength, K::legacyNightStrength}).value_or(s.manual.strength),
                                      DailyCycleSettings::defaults().dimming.nightStrength);
    const double warmthFallback =
        d.contains(K::comfortManualWarmth) || d.contains(K::protectionWarmth) ? s.manual.warmth : 0.4;
    s.warmth.nightStrength = clampFinite(readDouble(d, {K::warmthNightStrength, K::legacyNightWarmth}).value_or(warmthFallback),
                                         0, 1, DailyCycleSettings::defaults().warmth.nightStrength);

    m_comfortSettings = s;
}

void QuenmiraState::rewriteScheduleKeysIfNeeded()
{
    UserDefaults &d = *m_defaults;
    const bool olderKeyPresent = firstPresentKey(d, {K::legacyDayStartMinutes, K::legacyNightStartMinutes,
                                                     K::legacyTransitionDurationMinutes, K::legacyDayStrength,
                                                     K::legacyDayWarmth, K::legacyNightStrength, K::legacyNightWarmth})
                                     .has_value();
    if (!olderKeyPresent && d.contains(K::scheduleEveningStartMinutes) && d.contains(K::scheduleBedtimeMinutes))
        return;

    // A key that already reads as the loaded value keeps what the user wrote, in the type it was
    // written in; the rest are written in one save.
    const UserDefaults::Batch batch(&d);
    const auto writeInteger = [&d](const QString &key, qint64 value) {
        if (d.convertedIntegerValue(key) != value)
            d.setInteger(key, value);
    };
    const auto writeDouble = [&d](const QString &key, double value) {
        if (d.convertedDoubleValue(key) != value)
            d.setDouble(key, value);
    };
    const DailyCycleSettings &s = m_comfortSettings;
    writeInteger(K::scheduleBedtimeMinutes, s.bedtimeMinutes);
    writeInteger(K::wakeTimeMinutes, s.wakeTimeMinutes);
    writeInteger(K::scheduleEveningStartMinutes, s.dimming.eveningStartMinutes);
    writeInteger(K::dimmingEveningStartMinutes, s.dimming.eveningStartMinutes);
    writeInteger(K::dimmingRampUpDurationMinutes, s.dimming.rampUpDurationMinutes);
    writeDouble(K::dimmingNightStrength, s.dimming.nightStrength);
    writeInteger(K::warmthEveningStartMinutes, s.dimming.eveningStartMinutes);
    writeInteger(K::warmthRampUpDurationMinutes, s.warmth.rampUpDurationMinutes);
    writeDouble(K::warmthNightStrength, s.warmth.nightStrength);
    writeInteger(K::automaticBedtimeMinutes, s.automaticBedtimeMinutes);
    writeInteger(K::automaticWakeTimeMinutes, s.automaticWakeTimeMinutes);
    writeInteger(K::automaticEveningStartMinutes, s.automaticEveningStartMinutes);
    writeInteger(K::automaticMorningCutoffMinutes, s.automaticMorningCutoffMinutes);
    writeInteger(K::automaticRampUpDurationMinutes, s.automaticRampUpDurationMinutes);
    writeDouble(K::automaticDimmingNightStrength, s.automaticDimmingNightStrength);
    writeDouble(K::automaticWarmthNightStrength, s.automaticWarmthNightStrength);
}

void QuenmiraState::persistAutomaticProfile()
{
    if (!m_defaults)
        return;
    const UserDefaults::Batch batch(m_defaults);
    const DailyCycleSettings &s = m_comfortSettings;
    m_defaults->setInteger(K::automaticBedtimeMinutes, s.automaticBedtimeMinutes);
    m_defaults->setInteger(K::automaticWakeTimeMinutes, s.automaticWakeTimeMinutes);
    m_defaults->setInteger(K::automaticEveningStartMinutes, s.automaticEveningStartMinutes);
    m_defaults->setInteger(K::automaticMorningCutoffMinutes, s.automaticMorningCutoffMinutes);
    m_defaults->setInteger(K::automaticRampUpDurationMinutes, s.automaticRampUpDurationMinutes);
    m_defaults->setDouble(K::automaticDimmingNightStrength, s.automaticDimmingNightStrength);
    m_defaults->setDouble(K::automaticWarmthNightStrength, s.automaticWarmthNightStrength);
}

} // namespace quenmira
