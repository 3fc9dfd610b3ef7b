#pragma once

#include "core/AmbientLightSettings.h"
#include "core/ContentProtectionSettings.h"
#include "core/DailyCycleSettings.h"
#include "core/DisplayEffectRangeSettings.h"
#include "core/DisplayLUTOwnershipMode.h"
#include "core/ExcludedApplication.h"
#include "core/LearningExample.h"
#include "core/LearningModelConfiguration.h"
#include "core/SolarCoordinates.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

namespace quenmira {

class UserDefaults;
template <typename T>
struct DailyCycleSettingRow;

// The one observable store of the user's settings and learning data. It reads every setting at
// construction, and again when the store reads a file it could not read then (each value that
// changes is published); every other change goes through one of its setters, which clamps the
// value, publishes it (the matching ...Changed signal) and writes its keys at once. It never
// pushes values to controllers: those that act on a value follow its signal (the daily cycle
// through DailyCycleSettingsFlow), so a writer only calls the setter.
//
// Two publication rules: "on change" setters emit and write only when the value differs;
// "every call" setters emit and write on each call, also when nothing changed (listeners that
// want changes only compare with the last value they saw).
//
// Without a settings store (nullptr) nothing is loaded, the values stay at their defaults, and the
// setters publish but never write. Main thread only.
class QuenmiraState final : public QObject
{
    Q_OBJECT

public:
    // The desktop-file ID of this application, never added to the excluded applications.
    static QString ownApplicationIdentifier() { return QStringLiteral("quenmira.desktop"); }
    // Most learning examples kept; older ones are dropped on append.
    static constexpr int maximumLearningExamples = 200;

    // The manual profile as the daily-cycle page edits it: one schedule, and for each effect the
    // ramp after the evening start and the strength held at night.
    struct ManualProfile {
        qint64 bedtimeMinutes = 0;
        qint64 wakeTimeMinutes = 0;
        qint64 eveningStartMinutes = 0;
        qint64 warmthRampUpDurationMinutes = 0;
        qint64 dimmingRampUpDurationMinutes = 0;
        double warmthNightStrength = 0;
        double dimmingNightStrength = 0;
    };

    explicit QuenmiraState(UserDefaults *userDefaults, QObject *parent = nullptr);
    ~QuenmiraState() override;

    // --- Published values ---
    bool isEnabled() const { return m_isEnabled; }
    bool isLearningEnabled() const { return m_isLearningEnabled; }
    bool hasCompletedLearningOnboarding() const { return m_hasCompletedLearningOnboarding; }
    const QList<LearningExample> &learningExamples() const { return m_learningExamples; } // oldest first
    const LearningModelConfiguration &learningModelConfiguration() const { return m_learningModelConfiguration; }
    const AmbientLightSettings &ambientLightSettings() const { return m_ambientLightSettings; }
    const DisplayEffectRangeSettings &effectRangeSettings() const { return m_effectRangeSettings; }
    const ContentProtectionSettings &protectionSettings() const { return m_protectionSettings; }
    const DailyCycleSettings &comfortSettings() const { return m_comfortSettings; }
    const SolarLocationSettings &solarLocation() const { return m_solarLocation; }
    bool usesLocationForLocalSunlight() const { return m_usesLocationForLocalSunlight; }
    bool disablesTemporalDithering() const { return m_disablesTemporalDithering; }
    DisplayLUTOwnershipMode displayLUTOwnershipMode() const { return m_displayLUTOwnershipMode; }
    const QList<ExcludedApplication> &excludedApplications() const { return m_excludedApplications; }
    bool isEffectSuppressed() const { return m_isEffectSuppressed; }

    // Assigned by effect suppression; never stored. Emits on change.
    void setEffectSuppressed(bool suppressed);

    // --- Setters (rule in brackets) ---
    void setEnabled(bool enabled);                  // [on change] logs "Quenmira changed state to On/Off"
    void setComfortMode(ComfortMode mode);          // [on change]
    // [on change, each value by itself]; the date is not stored.
    void setLearningEnabled(bool enabled, std::optional<bool> onboardingCompleted = std::nullopt,
                            const QDateTime &at = {});

    void appendLearningExample(const LearningExample &example); // [every call] keeps the newest 200, published once
    std::optional<LearningExample> undoLastLearningExample();   // [every call] writes only when one was removed
    void resetLearningExamples();                               // [when not empty] stores an empty array
    void setLearningExampleImportance(const QUuid &id, LearningImportance importance); // [on change]
    std::optional<LearningExample> removeLearningExample(const QUuid &id);             // [when one matched]
    void setLearningModelConfiguration(const LearningModelConfiguration &configuration); // [on change] normalised

    void setAmbientLightEnabled(bool enabled);                       // [on change]
    void setAmbientLightMaximumExtraDimming(double value);           // [on change] normalised
    void setAmbientLightMaximumExtraWarmth(double value);            // [on change] normalised
    void setAmbientLightPollingIntervalSeconds(double seconds);      // [on change] normalised
    void setAmbientLightFullEffectLux(double lux);                   // [on change] kept 0.1 below the start lux
    void setAmbientLightAdaptationStartLux(double lux);              // [on change] kept 0.1 above the full-effect lux
    void setAmbientLightSensorEnabled(const QString &id, bool isEnabled); // [on change]
    // [on change] The two lux thresholds and the two extras back to their defaults, in one change;
    // the switch, the polling interval and the disabled sensors stay.
    void resetAmbientLightCalibration();
    void resetAmbientLightSettings();                                // [every call] removes the seven keys

    void setEffectRangeGreenRemaining(double value);  // [on change] 0..1, writes all three keys
    void setEffectRangeBlueRemaining(double value);   // [on change] 0..1
    void setEffectRangeOutputRemaining(double value); // [on change] 0..0.5
    void resetEffectRangeSettings();                  // [every call] removes the three keys

    // [every accepted call] Times are wrapped into a day; a schedule that
    // DailyCycleSettings::isValidSchedule rejects changes, publishes and writes nothing and gives false.
    bool setAutomaticSchedule(qint64 bedtimeMinutes, qint64 wakeTimeMinutes, qint64 eveningStartMinutes);
    // [every accepted call] The whole manual profile in one change, under the same rule for its schedule
    // (both effects take the evening start); ramps 0..180, dimming 0..0.8, warmth 0..1.
    bool setManualProfile(const ManualProfile &profile);
    void setAutomaticMorningCutoffMinutes(qint64 minutes);  // [every call] 0..720
    void setAutomaticRampUpDurationMinutes(qint64 minutes); // [every call] 0..180
    void setAutomaticDimmingNightStrength(double value);    // [every call] 0..0.8
    void setAutomaticWarmthNightStrength(double value);     // [every call] 0..1
    void resetAutomaticProfile();                           // [every call] the seven automatic defaults
    void setDimmingNightStrength(double value);             // [every call] 0..0.8
    void setWarmthNightStrength(double value);              // [every call] 0..1
    // [every call] The value of one stored number of a profile, clamped into its range, published
    // and written; the named setters above set theirs through it. Not for a time of a schedule,
    // which is set with the other two.
    template <typename T>
    void setDailyCycleValue(const DailyCycleSettingRow<T> &row, typename DailyCycleSettingRow<T>::Given value);

    // [every call] Replaces the saved location.
    void setSolarCoordinates(const SolarCoordinates &coordinates, SolarLocationSource source, const QDateTime &updatedAt);
    void setUsesLocationForLocalSunlight(bool enabled);             // [on change]
    void setDisablesTemporalDithering(bool disables);               // [on change]
    void setDisplayLUTOwnershipMode(DisplayLUTOwnershipMode mode);  // [on change]

    // [on change of the whole list] Reads each desktop entry (unreadable ones are skipped), replaces
    // an entry with the same ID in place or appends, never adds this application, and sorts by
    // display name (case-insensitive, stable).
    void addExcludedApplications(const QStringList &desktopEntryPaths);
    // [every call] Removes every entry with that ID; writes only when the list got shorter.
    void removeExcludedApplication(const QString &bundleIdentifier);

Q_SIGNALS:
    void isEnabledChanged(bool isEnabled);
    void isLearningEnabledChanged(bool isLearningEnabled);
    void hasCompletedLearningOnboardingChanged(bool hasCompletedLearningOnboarding);
    void learningExamplesChanged(const QList<quenmira::LearningExample> &examples);
    void learningModelConfigurationChanged(const quenmira::LearningModelConfiguration &configuration);
    void ambientLightSettingsChanged(const quenmira::AmbientLightSettings &settings);
    void effectRangeSettingsChanged(const quenmira::DisplayEffectRangeSettings &settings);
    void comfortSettingsChanged(const quenmira::DailyCycleSettings &settings);
    void solarLocationChanged(const quenmira::SolarLocationSettings &location);
    void usesLocationForLocalSunlightChanged(bool usesLocationForLocalSunlight);
    void disablesTemporalDitheringChanged(bool disablesTemporalDithering);
    void displayLUTOwnershipModeChanged(quenmira::DisplayLUTOwnershipMode mode);
    void excludedApplicationsChanged(const QList<quenmira::ExcludedApplication> &applications);
    void isEffectSuppressedChanged(bool isEffectSuppressed);

private:
    void load();
    // Takes the values the store holds now, publishing each that changed.
    void reload();
    void loadDailyCycleSettings();
    void rewriteScheduleKeysIfNeeded();
    void persistLearningExamples();
    void persistAutomaticProfile();
    void persistAmbientLux();
    void persistEffectRange();
    void updateEffectRange(DisplayEffectRangeSettings candidate);
    void publishAmbientIfChanged(const AmbientLightSettings &candidate, const std::function<void()> &write);
    // [on change] Whether the value is the one shown (equal), so that the setter stops. While the
    // settings file is unread the user's choice of the value shown is written all the same: it
    // wins over the file's value once the file is read, as any other choice made meanwhile.
    bool keptAsShown(bool equal, const std::function<void()> &write);

    UserDefaults *m_defaults = nullptr;

    bool m_isEnabled = false;
    bool m_isLearningEnabled = false;
    bool m_hasCompletedLearningOnboarding = false;
    QList<LearningExample> m_learningExamples;
    LearningModelConfiguration m_learningModelConfiguration = LearningModelConfiguration::defaults();
    AmbientLightSettings m_ambientLightSettings = AmbientLightSettings::defaults();
    DisplayEffectRangeSettings m_effectRangeSettings;
    ContentProtectionSettings m_protectionSettings;
    DailyCycleSettings m_comfortSettings = DailyCycleSettings::defaults();
    SolarLocationSettings m_solarLocation = SolarLocationSettings::empty();
    bool m_usesLocationForLocalSunlight = true;
    bool m_disablesTemporalDithering = false;
    DisplayLUTOwnershipMode m_displayLUTOwnershipMode = DisplayLUTOwnershipMode::cooperative;
    QList<ExcludedApplication> m_excludedApplications;
    bool m_isEffectSuppressed = false;
};

} // namespace quenmira
