#include "core/QuenmiraState.h"

#include "core/DailyCycleSettingRows.h"
#include "core/QuenmiraStateKeys.h"
#include "foundation/Json.h"
#include "foundation/Logging.h"
#include "foundation/UserDefaults.h"

#include <initializer_list>
#include <type_traits>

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

} // namespace

QuenmiraState::QuenmiraState(UserDefaults *userDefaults, QObject *parent)
    : QObject(parent)
    , m_defaults(userDefaults)
{
    if (m_defaults) {
        load();
        // A settings file the store could not read at start and reads later holds the settings
        // in use from then on.
        connect(m_defaults, &UserDefaults::valuesReloaded, this, &QuenmiraState::reload);
    }
}

QuenmiraState::~QuenmiraState() = default;

// Each value starts at its default (the member's or the record's initial value); a key that is
// absent or does not convert leaves it there.
void QuenmiraState::load()
{
    const UserDefaults &d = *m_defaults;

    m_isEnabled = d.boolValue(K::appIsEnabled).value_or(m_isEnabled);
    m_isLearningEnabled = d.boolValue(K::learningEnabled).value_or(m_isLearningEnabled);
    m_hasCompletedLearningOnboarding =
        d.boolValue(K::learningOnboardingCompleted).value_or(m_hasCompletedLearningOnboarding);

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
    if (const auto v = d.boolValue(K::ambientLightEnabled))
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

    const DisplayEffectRangeSettings range;
    m_effectRangeSettings = DisplayEffectRangeSettings{
        d.convertedDoubleValue(K::effectRangeGreenRemaining).value_or(range.greenRemainingAtFullWarmth),
        d.convertedDoubleValue(K::effectRangeBlueRemaining).value_or(range.blueRemainingAtFullWarmth),
        d.convertedDoubleValue(K::effectRangeOutputRemaining).value_or(range.outputRemainingAtFullDimming),
    }.clamped();

    const ContentProtectionSettings defaults;
    ContentProtectionSettings protection;
    if (const auto raw = readString(d, {K::protectionActivationSensitivity, K::prototypeActivationSensitivity}))
        protection.activationSensitivity = activationSensitivityFromRawString(*raw).value_or(defaults.activationSensitivity);
    protection.overlayOpacity = clampFinite(readDouble(d, {K::protectionOverlayOpacity, K::prototypeOverlayOpacity})
                                                .value_or(defaults.overlayOpacity),
                                            0, 0.8, defaults.overlayOpacity);
    protection.warmth = clampFinite(d.convertedDoubleValue(K::protectionWarmth).value_or(defaults.warmth), 0, 1, defaults.warmth);
    if (const auto raw = readString(d, {K::protectionActivationSpeed, K::prototypeActivationSpeed}))
        protection.activationSpeed = activationSpeedFromRawString(*raw).value_or(defaults.activationSpeed);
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

    m_usesLocationForLocalSunlight = d.boolValue(K::solarRequestsEnabled).value_or(m_usesLocationForLocalSunlight);
    m_disablesTemporalDithering = d.boolValue(K::temporalDitheringDisabled).value_or(m_disablesTemporalDithering);
    if (const auto raw = d.stringValue(K::lutOwnershipMode))
        m_displayLUTOwnershipMode = displayLUTOwnershipModeFromRawString(*raw).value_or(m_displayLUTOwnershipMode);

    rewriteScheduleKeysIfNeeded();
}

void QuenmiraState::reload()
{
    // Loaded as at start, from defaults, then published value by value where it differs; the
    // switch last, so that it acts on everything else in place.
    QuenmiraState loaded(nullptr);
    loaded.m_defaults = m_defaults;
    loaded.load();

    const auto adopt = [this](auto &value, const auto &loadedValue, auto changed) {
        if (value == loadedValue)
            return;
        value = loadedValue;
        Q_EMIT(this->*changed)(value);
    };
    m_protectionSettings = loaded.m_protectionSettings;
    adopt(m_isLearningEnabled, loaded.m_isLearningEnabled, &QuenmiraState::isLearningEnabledChanged);
    adopt(m_hasCompletedLearningOnboarding, loaded.m_hasCompletedLearningOnboarding,
          &QuenmiraState::hasCompletedLearningOnboardingChanged);
    adopt(m_learningExamples, loaded.m_learningExamples, &QuenmiraState::learningExamplesChanged);
    adopt(m_learningModelConfiguration, loaded.m_learningModelConfiguration,
          &QuenmiraState::learningModelConfigurationChanged);
    adopt(m_ambientLightSettings, loaded.m_ambientLightSettings, &QuenmiraState::ambientLightSettingsChanged);
    adopt(m_effectRangeSettings, loaded.m_effectRangeSettings, &QuenmiraState::effectRangeSettingsChanged);
    adopt(m_solarLocation, loaded.m_solarLocation, &QuenmiraState::solarLocationChanged);
    adopt(m_usesLocationForLocalSunlight, loaded.m_usesLocationForLocalSunlight,
          &QuenmiraState::usesLocationForLocalSunlightChanged);
    adopt(m_disablesTemporalDithering, loaded.m_disablesTemporalDithering,
          &QuenmiraState::disablesTemporalDitheringChanged);
    adopt(m_displayLUTOwnershipMode, loaded.m_displayLUTOwnershipMode, &QuenmiraState::displayLUTOwnershipModeChanged);
    adopt(m_excludedApplications, loaded.m_excludedApplications, &QuenmiraState::excludedApplicationsChanged);
    adopt(m_comfortSettings, loaded.m_comfortSettings, &QuenmiraState::comfortSettingsChanged);
    if (m_isEnabled != loaded.m_isEnabled) {
        m_isEnabled = loaded.m_isEnabled;
        qCInfo(lcState, "Quenmira changed state to %s", m_isEnabled ? "On" : "Off");
        Q_EMIT isEnabledChanged(m_isEnabled);
    }
}

void QuenmiraState::loadDailyCycleSettings()
{
    namespace R = DailyCycleRows;
    const UserDefaults &d = *m_defaults;
    DailyCycleSettings s = DailyCycleSettings::defaults();

    if (const auto raw = d.stringValue(K::comfortMode))
        s.mode = comfortModeFromRawString(*raw).value_or(s.mode);

    // A row none of whose keys is stored keeps the value it starts from: the default, except that
    // the earlier single profile's level starts as the protection overlay's, and the night
    // strengths start as that level, warmth only where that level was stored.
    s.manual.strength = m_protectionSettings.overlayOpacity;
    s.manual.warmth = m_protectionSettings.warmth;
    R::manualStrength.load(d, s);
    R::manualWarmth.load(d, s);
    s.dimming.nightStrength = s.manual.strength;
    if (d.contains(K::comfortManualWarmth) || d.contains(K::protectionWarmth))
        s.warmth.nightStrength = s.manual.warmth;

    R::loadProfile(R::manualProfileRows, d, s);
    s.warmth.eveningStartMinutes = s.dimming.eveningStartMinutes;
    R::loadProfile(R::automaticRows, d, s);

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
    // written in; the rest are written in one save. The values are derived from what was loaded,
    // not chosen by the user: where the store could not read its file they were loaded from
    // nothing and must not replace what the file holds.
    const UserDefaults::Batch batch(&d);
    const UserDefaults::FillIn fillIn(&d);
    const auto rewrite = [&](const auto &row) { row.writeWhereDifferent(d, m_comfortSettings); };
    DailyCycleRows::forEachManualProfileRow(rewrite);
    DailyCycleRows::forEachAutomaticRow(rewrite);
}

void QuenmiraState::persistAutomaticProfile()
{
    if (!m_defaults)
        return;
    const UserDefaults::Batch batch(m_defaults);
    DailyCycleRows::forEachAutomaticRow([this](const auto &row) { row.write(*m_defaults, m_comfortSettings); });
}

} // namespace quenmira
