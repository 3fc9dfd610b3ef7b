/*
 * Changes settings held in memory, announces each change through a Qt signal and then saves it if
 * a UserDefaults store is present. Simple setters first compare the new value with the current one
 * through keptAsShown, while resets and the daily cycle setters publish without comparing. Values
 * that need limits are normalized or clamped before they are compared or stored. Because the
 * signal precedes the write, a directly connected listener sees the new member value while the
 * store may still hold the old one. Without a store the same code works in memory alone.
 */
#include "core/QuenmiraState.h"

#include "core/DailyCycleSettingRows.h"
#include "core/QuenmiraStateKeys.h"
#include "foundation/Json.h"
#include "foundation/Logging.h"
#include "foundation/UserDefaults.h"

#include <QCollator>

#include <algorithm>

namespace quenmira {

namespace K = StateKeys;
namespace R = DailyCycleRows;

// Lives in memory for this run: it is announced but not written to the store.
void QuenmiraState::setEffectSuppressed(bool suppressed)
{
    if (m_isEffectSuppressed == suppressed)
        return;
    m_isEffectSuppressed = suppressed;
    Q_EMIT isEffectSuppressedChanged(suppressed);
}

// Tells a setter whether it can stop because the value is unchanged. An equal value is still
// written while the store reports its file as unread, since memory then need not match what the
// file holds. In that case no signal is sent, because nothing visible changed. The write callback
// may use m_defaults without a check here, as it runs after the null test.
bool QuenmiraState::keptAsShown(bool equal, const std::function<void()> &write)
{
    if (equal && m_defaults && m_defaults->isFileUnread())
        write();
    return equal;
}

void QuenmiraState::setEnabled(bool enabled)
{
    // The lambda dereferences m_defaults, so it must run behind a null check. Both paths have one:
    // keptAsShown for an equal value, and the test below for a changed one.
    const auto write = [&] { m_defaults->setBool(K::appIsEnabled, enabled); };
    if (keptAsShown(m_isEnabled == enabled, write))
        return;
    m_isEnabled = enabled;
    Q_EMIT isEnabledChanged(enabled);
    if (m_defaults)
        write();
    qCInfo(lcState, "Quenmira changed state to %s", enabled ? "On" : "Off");
}

void QuenmiraState::setComfortMode(ComfortMode mode)
{
    const auto write = [&] { m_defaults->setString(K::comfortMode, rawString(mode)); };
    if (keptAsShown(m_comfortSettings.mode == mode, write))
        return;
    // The mode shares one struct with the daily cycle values, so switching it leaves the manual
    // and automatic schedules as they were.
    m_comfortSettings.mode = mode;
    Q_EMIT comfortSettingsChanged(m_comfortSettings);
    if (m_defaults)
        write();
}

// Handles two flags independently. An unchanged learning flag does not end the call, because the
// onboarding flag may still need an update; for example, (true, true) while learning is already on
// can still mark onboarding as completed.
void QuenmiraState::setLearningEnabled(bool enabled, std::optional<bool> onboardingCompleted, const QDateTime &at)
{
    Q_UNUSED(at) // accepted from the caller, not stored
    const auto writeEnabled = [&] { m_defaults->setBool(K::learningEnabled, enabled); };
    if (!keptAsShown(m_isLearningEnabled == enabled, writeEnabled)) {
        m_isLearningEnabled = enabled;
        Q_EMIT isLearningEnabledChanged(enabled);
        if (m_defaults)
            writeEnabled();
    }
    // An empty optional means "leave as is", which differs from passing false.
    if (!onboardingCompleted)
        return;
    const auto writeOnboarding = [&] { m_defaults->setBool(K::learningOnboardingCompleted, *onboardingCompleted); };
    if (!keptAsShown(m_hasCompletedLearningOnboarding == *onboardingCompleted, writeOnboarding)) {
        m_hasCompletedLearningOnboarding = *onboardingCompleted;
        Q_EMIT hasCompletedLearningOnboardingChanged(m_hasCompletedLearningOnboarding);
        if (m_defaults)
            writeOnboarding();
    }
}

// ---- Learning examples ----

void QuenmiraState::persistLearningExamples()
{
    // Encodes the complete list each time, so callers must finish editing m_learningExamples
    // before they call this.
    if (m_defaults)
        m_defaults->setData(K::learningExamples, LearningExample::encodeList(m_learningExamples));
}

void QuenmiraState::appendLearningExample(const LearningExample &example)
{
    // New examples go to the end, so trimming from the front drops the oldest. With the limit of
    // 200, a 201st entry removes one item at index 0.
    m_learningExamples.append(example);
    // Trimmed before it is published: listeners never see more than the newest 200.
    if (m_learningExamples.size() > maximumLearningExamples)
        m_learningExamples.remove(0, m_learningExamples.size() - maximumLearningExamples);
    Q_EMIT learningExamplesChanged(m_learningExamples);
    persistLearningExamples();
}

// Takes the newest example off the end and hands it back to the caller. On an empty list it
// returns nullopt and skips the write, but the signal is still sent.
std::optional<LearningExample> QuenmiraState::undoLastLearningExample()
{
    std::optional<LearningExample> removed;
    if (!m_learningExamples.isEmpty())
        removed = m_learningExamples.takeLast();
    Q_EMIT learningExamplesChanged(m_learningExamples);
    if (removed)
        persistLearningExamples();
    return removed;
}

void QuenmiraState::resetLearningExamples()
{
    if (m_learningExamples.isEmpty())
        return;
    m_learningExamples.clear();
    Q_EMIT learningExamplesChanged(m_learningExamples);
    persistLearningExamples();
}

void QuenmiraState::setLearningExampleImportance(const QUuid &id, LearningImportance importance)
{
    const auto it = std::find_if(m_learningExamples.begin(), m_learningExamples.end(),
                                 [&id](const LearningExample &e) { return e.id == id; });
    // An unknown id and an unchanged importance both end here without a signal or a write.
    if (it == m_learningExamples.end() || it->importance == importance)
        return;
    it->importance = importance;
    Q_EMIT learningExamplesChanged(m_learningExamples);
    persistLearningExamples();
}

std::optional<LearningExample> QuenmiraState::removeLearningExample(const QUuid &id)
{
    const auto it = std::find_if(m_learningExamples.cbegin(), m_learningExamples.cend(),
                                 [&id](const LearningExample &e) { return e.id == id; });
    if (it == m_learningExamples.cend())
        return std::nullopt;
    // Copied before the erase, which destroys the element and invalidates the iterator.
    LearningExample removed = *it;
    m_learningExamples.erase(it);
    Q_EMIT learningExamplesChanged(m_learningExamples);
    persistLearningExamples();
    return removed;
}

void QuenmiraState::setLearningModelConfiguration(const LearningModelConfiguration &configuration)
{
    // Normalizing comes before the comparison, so an input that differs just in ways normalize()
    // evens out counts as unchanged.
    LearningModelConfiguration normalized = configuration;
    normalized.normalize();
    const auto write = [&] { m_defaults->setData(K::learningModelConfiguration, normalized.encode()); };
    if (keptAsShown(normalized == m_learningModelConfiguration, write))
        return;
    m_learningModelConfiguration = normalized;
    Q_EMIT learningModelConfigurationChanged(m_learningModelConfiguration);
    if (m_defaults)
        write();
}

// ---- Ambient light ----

void QuenmiraState::publishAmbientIfChanged(const AmbientLightSettings &candidate, const std::function<void()> &write)
{
    if (keptAsShown(candidate == m_ambientLightSettings, write))
        return;
    m_ambientLightSettings = candidate;
    Q_EMIT ambientLightSettingsChanged(m_ambientLightSettings);
    if (m_defaults)
        write();
}

void QuenmiraState::setAmbientLightEnabled(bool enabled)
{
    AmbientLightSettings s = m_ambientLightSettings;
    s.isEnabled = enabled;
    publishAmbientIfChanged(s, [&] { m_defaults->setBool(K::ambientLightEnabled, enabled); });
}

void QuenmiraState::setAmbientLightMaximumExtraDimming(double value)
{
    AmbientLightSettings s = m_ambientLightSettings;
    s.maximumExtraDimming = value;
    s.normalize();
    // Saves the value from the normalized copy, not the raw argument, so the store agrees with
    // what listeners receive.
    publishAmbientIfChanged(s, [&] { m_defaults->setDouble(K::ambientLightMaximumExtraDimming, s.maximumExtraDimming); });
}

void QuenmiraState::setAmbientLightMaximumExtraWarmth(double value)
{
    AmbientLightSettings s = m_ambientLightSettings;
    s.maximumExtraWarmth = value;
    s.normalize();
    publishAmbientIfChanged(s, [&] { m_defaults->setDouble(K::ambientLightMaximumExtraWarmth, s.maximumExtraWarmth); });
}

void QuenmiraState::setAmbientLightPollingIntervalSeconds(double seconds)
{
    AmbientLightSettings s = m_ambientLightSettings;
    s.pollingIntervalSeconds = seconds;
    s.normalize();
    publishAmbientIfChanged(s, [&] { m_defaults->setDouble(K::ambientLightPollingIntervalSeconds, s.pollingIntervalSeconds); });
}

// Needs a non-null store: it has no check of its own and relies on being called from a write
// callback. Both thresholds are saved from the member, so the new settings must be in place first.
void QuenmiraState::persistAmbientLux()
{
    const UserDefaults::Batch batch(m_defaults);
    m_defaults->setDouble(K::ambientLightFullEffectLux, m_ambientLightSettings.fullEffectLux);
    m_defaults->setDouble(K::ambientLightAdaptationStartLux, m_ambientLightSettings.adaptationStartLux);
}

// Keeps the full effect threshold at least 0.1 below the adaptation start by limiting the edited
// value, not by moving the other one. With a start of 50, a request for 80 becomes 49.9 before
// normalize() runs.
void QuenmiraState::setAmbientLightFullEffectLux(double lux)
{
    AmbientLightSettings s = m_ambientLightSettings;
    // NaN passes through std::min and is replaced by the default in normalize().
    s.fullEffectLux = std::isnan(lux) ? lux : std::min(lux, s.adaptationStartLux - 0.1);
    s.normalize();
    publishAmbientIfChanged(s, [this] { persistAmbientLux(); });
}

void QuenmiraState::setAmbientLightAdaptationStartLux(double lux)
{
    AmbientLightSettings s = m_ambientLightSettings;
    // The mirror case: with a full effect threshold of 10, a request for 5 becomes 10.1 before
    // normalization.
    s.adaptationStartLux = std::isnan(lux) ? lux : std::max(lux, s.fullEffectLux + 0.1);
    s.normalize();
    publishAmbientIfChanged(s, [this] { persistAmbientLux(); });
}

void QuenmiraState::setAmbientLightSensorEnabled(const QString &id, bool isEnabled)
{
    // The set holds disabled sensors, so enabling removes an id. Enabling one that is not in the
    // set, or disabling one twice, leaves the copy equal and publishes nothing.
    AmbientLightSettings s = m_ambientLightSettings;
    if (isEnabled)
        s.disabledSensorIDs.remove(id);
    else
        s.disabledSensorIDs.insert(id);
    publishAmbientIfChanged(s, [&] {
        QStringList ids(s.disabledSensorIDs.begin(), s.disabledSensorIDs.end());
        // A QSet has no defined iteration order; sorting gives the same stored list for the same
        // set.
        ids.sort();
        m_defaults->setStringArray(K::ambientLightDisabledSensorIDs, ids);
    });
}

// Restores the two thresholds and the two maximum strengths, but keeps the enabled flag, polling
// interval and disabled sensors. The defaults are written out as values, unlike the full reset
// below, which removes the keys.
void QuenmiraState::resetAmbientLightCalibration()
{
    const AmbientLightSettings defaults = AmbientLightSettings::defaults();
    AmbientLightSettings s = m_ambientLightSettings;
    s.fullEffectLux = defaults.fullEffectLux;
    s.adaptationStartLux = defaults.adaptationStartLux;
    s.maximumExtraDimming = defaults.maximumExtraDimming;
    s.maximumExtraWarmth = defaults.maximumExtraWarmth;
    publishAmbientIfChanged(s, [this] {
        // This batch also spans the one opened inside persistAmbientLux.
        const UserDefaults::Batch batch(m_defaults);
        persistAmbientLux();
        m_defaults->setDouble(K::ambientLightMaximumExtraDimming, m_ambientLightSettings.maximumExtraDimming);
        m_defaults->setDouble(K::ambientLightMaximumExtraWarmth, m_ambientLightSettings.maximumExtraWarmth);
    });
}

void QuenmiraState::resetAmbientLightSettings()
{
    m_ambientLightSettings = AmbientLightSettings::defaults();
    Q_EMIT ambientLightSettingsChanged(m_ambientLightSettings);
    if (!m_defaults)
        return;
    const UserDefaults::Batch batch(m_defaults);
    // Lists the ambient keys by hand. A new ambient setting must be added here, or its stored
    // value would survive the reset.
    for (const QString &key : {K::ambientLightEnabled, K::ambientLightMaximumExtraDimming, K::ambientLightMaximumExtraWarmth,
                               K::ambientLightPollingIntervalSeconds, K::ambientLightFullEffectLux,
                               K::ambientLightAdaptationStartLux, K::ambientLightDisabledSensorIDs})
        m_defaults->remove(key);
}

// ---- Effect range ----

void QuenmiraState::updateEffectRange(DisplayEffectRangeSettings candidate)
{
    // Clamping first means that asking for a value beyond a limit already reached counts as
    // unchanged.
    candidate = candidate.clamped();
    if (keptAsShown(candidate == m_effectRangeSettings, [this] { persistEffectRange(); }))
        return;
    m_effectRangeSettings = candidate;
    Q_EMIT effectRangeSettingsChanged(m_effectRangeSettings);
    persistEffectRange();
}

void QuenmiraState::persistEffectRange()
{
    // Checks the store itself, so updateEffectRange can call it directly after a change.
    if (!m_defaults)
        return;
    const UserDefaults::Batch batch(m_defaults);
    m_defaults->setDouble(K::effectRangeGreenRemaining, m_effectRangeSettings.greenRemainingAtFullWarmth);
    m_defaults->setDouble(K::effectRangeBlueRemaining, m_effectRangeSettings.blueRemainingAtFullWarmth);
    m_defaults->setDouble(K::effectRangeOutputRemaining, m_effectRangeSettings.outputRemainingAtFullDimming);
}

void QuenmiraState::setEffectRangeGreenRemaining(double value)
{
    DisplayEffectRangeSettings s = m_effectRangeSettings;
    s.greenRemainingAtFullWarmth = value;
    updateEffectRange(s);
}

void QuenmiraState::setEffectRangeBlueRemaining(double value)
{
    DisplayEffectRangeSettings s = m_effectRangeSettings;
    s.blueRemainingAtFullWarmth = value;
    updateEffectRange(s);
}

void QuenmiraState::setEffectRangeOutputRemaining(double value)
{
    DisplayEffectRangeSettings s = m_effectRangeSettings;
    s.outputRemainingAtFullDimming = value;
    updateEffectRange(s);
}

void QuenmiraState::resetEffectRangeSettings()
{
    // A default-constructed struct supplies the reset values; the keys are then removed instead of
    // being written with defaults.
    m_effectRangeSettings = DisplayEffectRangeSettings{};
    Q_EMIT effectRangeSettingsChanged(m_effectRangeSettings);
    if (!m_defaults)
        return;
    const UserDefaults::Batch batch(m_defaults);
    m_defaults->remove(K::effectRangeGreenRemaining);
    m_defaults->remove(K::effectRangeBlueRemaining);
    m_defaults->remove(K::effectRangeOutputRemaining);
}

// ---- Daily cycle ----

bool QuenmiraState::setManualProfile(const ManualProfile &profile)
{
    // The three times are tested together before anything is assigned, so a rejected profile
    // changes no state and sends no signal. Durations and strengths cannot cause a rejection: they
    // are clamped to their row's limits.
    if (!DailyCycleSettings::isValidSchedule(profile.bedtimeMinutes, profile.wakeTimeMinutes, profile.eveningStartMinutes))
        return false;
    DailyCycleSettings &s = m_comfortSettings;
    s.bedtimeMinutes = DailyCycleSettings::wrapMinutesOfDay(profile.bedtimeMinutes);
    s.wakeTimeMinutes = DailyCycleSettings::wrapMinutesOfDay(profile.wakeTimeMinutes);
    // One evening start is shared by dimming and warmth, while each keeps its own ramp duration
    // and night strength.
    const int evening = DailyCycleSettings::wrapMinutesOfDay(profile.eveningStartMinutes);
    s.dimming = {evening, R::dimmingRampUp.clamped(profile.dimmingRampUpDurationMinutes),
                 R::dimmingNightStrength.clamped(profile.dimmingNightStrength)};
    s.warmth = {evening, R::warmthRampUp.clamped(profile.warmthRampUpDurationMinutes),
                R::warmthNightStrength.clamped(profile.warmthNightStrength)};
    Q_EMIT comfortSettingsChanged(m_comfortSettings);
    if (m_defaults) {
        const UserDefaults::Batch batch(m_defaults);
        // The rows read from m_comfortSettings, so saving has to follow the assignments above.
        R::forEachManualProfileRow([this](const auto &row) { row.write(*m_defaults, m_comfortSettings); });
    }
    return true;
}

bool QuenmiraState::setAutomaticSchedule(qint64 bedtimeMinutes, qint64 wakeTimeMinutes, qint64 eveningStartMinutes)
{
    if (!DailyCycleSettings::isValidSchedule(bedtimeMinutes, wakeTimeMinutes, eveningStartMinutes))
        return false;
    m_comfortSettings.automaticBedtimeMinutes = DailyCycleSettings::wrapMinutesOfDay(bedtimeMinutes);
    m_comfortSettings.automaticWakeTimeMinutes = DailyCycleSettings::wrapMinutesOfDay(wakeTimeMinutes);
    m_comfortSettings.automaticEveningStartMinutes = DailyCycleSettings::wrapMinutesOfDay(eveningStartMinutes);
    Q_EMIT comfortSettingsChanged(m_comfortSettings);
    if (m_defaults) {
        const UserDefaults::Batch batch(m_defaults);
        for (const R::ProfileRow &row : R::automaticRows)
            if (row.time)
                row.minutes->write(*m_defaults, m_comfortSettings);
    }
    return true;
}

// Common path for single daily cycle values. The row supplies the limits, the field to change and
// the way to save it, which keeps these three in step. There is no comparison with the old value,
// so setting the same number again still sends the signal and writes.
template <typename T>
void QuenmiraState::setDailyCycleValue(const DailyCycleSettingRow<T> &row, typename DailyCycleSettingRow<T>::Given value)
{
    row.field(m_comfortSettings) = row.clamped(value);
    Q_EMIT comfortSettingsChanged(m_comfortSettings);
    if (m_defaults)
        row.write(*m_defaults, m_comfortSettings);
}

// The template body is in this source file, so these explicit instantiations let other sources
// link to it. Integer rows accept a qint64, which is clamped before it reaches the int field.
template void QuenmiraState::setDailyCycleValue(const DailyCycleSettingRow<int> &, qint64);
template void QuenmiraState::setDailyCycleValue(const DailyCycleSettingRow<double> &, double);

void QuenmiraState::setAutomaticMorningCutoffMinutes(qint64 minutes)
{
    setDailyCycleValue(R::automaticMorningCutoff, minutes);
}

void QuenmiraState::setAutomaticRampUpDurationMinutes(qint64 minutes)
{
    setDailyCycleValue(R::automaticRampUp, minutes);
}

void QuenmiraState::setAutomaticDimmingNightStrength(double value)
{
    setDailyCycleValue(R::automaticDimmingNightStrength, value);
}

void QuenmiraState::setAutomaticWarmthNightStrength(double value)
{
    setDailyCycleValue(R::automaticWarmthNightStrength, value);
}

void QuenmiraState::resetAutomaticProfile()
{
    // Each automatic row resets its own field, so a row added to that set is covered without a
    // change here.
    R::forEachAutomaticRow([this](const auto &row) { row.field(m_comfortSettings) = row.defaultValue(); });
    Q_EMIT comfortSettingsChanged(m_comfortSettings);
    persistAutomaticProfile();
}

void QuenmiraState::setDimmingNightStrength(double value)
{
    // Uses the same row as setManualProfile, so both ways of setting this strength share the same
    // limits.
    setDailyCycleValue(R::dimmingNightStrength, value);
}

void QuenmiraState::setWarmthNightStrength(double value)
{
    setDailyCycleValue(R::warmthNightStrength, value);
}

// ---- Location, display, exclusions ----

void QuenmiraState::setSolarCoordinates(const SolarCoordinates &coordinates, SolarLocationSource source,
                                        const QDateTime &updatedAt)
{
    // An invalid time is held as nullopt, so the location can be used without a known update time.
    m_solarLocation = SolarLocationSettings{coordinates, source, updatedAt.isValid() ? std::optional(updatedAt) : std::nullopt};
    Q_EMIT solarLocationChanged(m_solarLocation);
    if (!m_defaults)
        return;
    const UserDefaults::Batch batch(m_defaults);
    m_defaults->setDouble(K::solarLatitude, coordinates.latitude);
    m_defaults->setDouble(K::solarLongitude, coordinates.longitude);
    m_defaults->setString(K::solarSource, rawValue(source));
    if (updatedAt.isValid())
        m_defaults->setDate(K::solarUpdatedAt, updatedAt);
    else
        m_defaults->remove(K::solarUpdatedAt);
}

void QuenmiraState::setUsesLocationForLocalSunlight(bool enabled)
{
    const auto write = [&] { m_defaults->setBool(K::solarRequestsEnabled, enabled); };
    if (keptAsShown(m_usesLocationForLocalSunlight == enabled, write))
        return;
    m_usesLocationForLocalSunlight = enabled;
    Q_EMIT usesLocationForLocalSunlightChanged(enabled);
    if (m_defaults)
        write();
}

void QuenmiraState::setDisablesTemporalDithering(bool disables)
{
    const auto write = [&] { m_defaults->setBool(K::temporalDitheringDisabled, disables); };
    if (keptAsShown(m_disablesTemporalDithering == disables, write))
        return;
    m_disablesTemporalDithering = disables;
    Q_EMIT disablesTemporalDitheringChanged(disables);
    if (m_defaults)
        write();
}

void QuenmiraState::setDisplayLUTOwnershipMode(DisplayLUTOwnershipMode mode)
{
    const auto write = [&] { m_defaults->setString(K::lutOwnershipMode, rawString(mode)); };
    if (keptAsShown(m_displayLUTOwnershipMode == mode, write))
        return;
    m_displayLUTOwnershipMode = mode;
    Q_EMIT displayLUTOwnershipModeChanged(mode);
    if (m_defaults)
        write();
}

void QuenmiraState::addExcludedApplications(const QStringList &desktopEntryPaths)
{
    // Edits a copy, so the finished list can be compared with the current one and listeners see a
    // single change for the whole batch of paths.
    QList<ExcludedApplication> list = m_excludedApplications;
    for (const QString &path : desktopEntryPaths) {
        const auto app = ExcludedApplication::fromDesktopEntry(path);
        // Skips entries that yield no application, and this application itself, without stopping
        // the remaining paths.
        if (!app || app->bundleIdentifier() == ownApplicationIdentifier())
            continue;
        const auto existing = std::find_if(list.begin(), list.end(), [&](const ExcludedApplication &a) {
            return a.bundleIdentifier() == app->bundleIdentifier();
        });
        // An application already listed is replaced in place, which refreshes its other details.
        // Two paths with the same identifier in one call end as one entry, holding the later
        // path's data.
        if (existing != list.end())
            *existing = *app;
        else
            list.append(*app);
    }

    // One entry per identifier (the first); the list loaded or built above already holds no
    // duplicates, so this only guards the invariant.
    QSet<QString> seen;
    // removeIf goes through the list in order and the predicate records identifiers as it goes, so
    // later repeats are the ones dropped.
    list.removeIf([&seen](const ExcludedApplication &a) {
        if (seen.contains(a.bundleIdentifier()))
            return true;
        seen.insert(a.bundleIdentifier());
        return false;
    });

    // Case-insensitive, locale-aware, stable. Comparing case-folded names keeps the order
    // case-insensitive even where the collator cannot ignore case itself.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(list.begin(), list.end(), [&collator](const ExcludedApplication &a, const ExcludedApplication &b) {
        return collator.compare(a.displayName().toCaseFolded(), b.displayName().toCaseFolded()) < 0;
    });

    // Compared after sorting, so a change in order alone also counts as a change.
    if (list == m_excludedApplications)
        return;
    m_excludedApplications = list;
    Q_EMIT excludedApplicationsChanged(m_excludedApplications);
    if (m_defaults)
        m_defaults->setData(K::excludedApplications, ExcludedApplication::encodeList(m_excludedApplications));
}

void QuenmiraState::removeExcludedApplication(const QString &bundleIdentifier)
{
    // Removes by identifier and uses the count to decide on saving. With no match the signal is
    // still sent, but the store is left alone.
    const qsizetype removed = m_excludedApplications.removeIf(
        [&bundleIdentifier](const ExcludedApplication &a) { return a.bundleIdentifier() == bundleIdentifier; });
    Q_EMIT excludedApplicationsChanged(m_excludedApplications);
    if (removed > 0 && m_defaults)
        m_defaults->setData(K::excludedApplications, ExcludedApplication::encodeList(m_excludedApplications));
}

} // namespace quenmira
