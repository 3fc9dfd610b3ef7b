#pragma once

#include "core/AmbientLightSettings.h"
#include "core/ComfortLevel.h"
#include "core/DailyCycleSettings.h"
#include "core/LearningExample.h"
#include "core/LearningModelConfiguration.h"
#include "core/SolarCoordinates.h"
#include "dailycycle/AmbientLightAdaptation.h"
#include "dailycycle/AmbientLightProviding.h"
#include "dailycycle/AmbientLightSnapshot.h"
#include "dailycycle/ComfortTransition.h"
#include "dailycycle/DailyCycleSettingsReceiving.h"
#include "dailycycle/DailyCycleSnapshot.h"
#include "dailycycle/ScheduleResolution.h"
#include "dailycycle/SolarCalculator.h"
#include "display/DisplayDimmingControlling.h"
#include "foundation/Clock.h"
#include "foundation/Scheduler.h"

#include <QList>
#include <QObject>
#include <QTimeZone>

#include <memory>
#include <optional>

namespace quenmira {

// Decides what the displays show. It holds everything the daily cycle depends on (schedule,
// learning data, coordinates, ambient settings, suppression, a preview), is told of every change
// (the user's settings by DailyCycleSettingsFlow; it never reads the settings store), and on each
// change and on every tick of its update loop resolves the schedule, adjusts for room light, fades
// and hands the level to the dimming engine. Main thread only.
//
// The update loop ticks every updateInterval (5 s), and transitionUpdateInterval's rate (30 a
// second) while a fade runs; it runs while the cycle is on and not suspended. Each tick is due at
// its deadline (the last one's plus the period), however long the ticks take.
class DailyCycleController : public QObject, public DailyCycleSettingsReceiving
{
    Q_OBJECT
public:
    DailyCycleController(DisplayDimmingControlling &displayController, TimeZoneSource timeZone, Clock nowProvider,
                         Scheduler &scheduler, Period updateInterval, Period transitionUpdateInterval,
                         double comfortTransitionDuration, std::unique_ptr<AmbientLightProviding> ambientLightProvider,
                         QObject *parent = nullptr);
    ~DailyCycleController() override;

    // Published state. snapshotChanged is emitted on every publication, changed or not.
    const DailyCycleSnapshot &snapshot() const { return m_snapshot; }
    const AmbientLightSnapshot &ambientLightSnapshot() const { return m_ambientLight->snapshot(); }
    // The light sensor's status as every window and the diagnostics show it: the snapshot's, except
    // on a computer known to have no light sensor (from the start-up probe or the last read), which
    // reads unsupported in every mode, also while nothing is read and the snapshot says inactive.
    AmbientLightStatus ambientLightSensorStatus() const
    {
        return m_ambientLight->isKnownUnsupported() ? AmbientLightStatus::unsupported : ambientLightSnapshot().status;
    }
    // Asks the provider once whether this computer has a light sensor, whatever the mode.
    void probeAmbientLightSensor() { m_ambientLight->probeSensor(); }

    // What the controller was last told.
    const DailyCycleSettings &settings() const { return m_settings; }
    const std::optional<SolarCoordinates> &solarCoordinates() const { return m_solarCoordinates; }
    bool learningEnabled() const { return m_learningEnabled; }
    const QList<LearningExample> &learningExamples() const { return m_learningExamples; }
    const LearningModelConfiguration &learningConfiguration() const { return m_learningConfiguration; }
    const AmbientLightSettings &ambientLightSettings() const { return m_ambientLight->settings(); }
    bool effectsSuppressed() const { return m_effectsSuppressed; }
    const std::optional<ComfortLevel> &previewLevel() const { return m_previewLevel; }

    // The timing it was built with.
    Period updateInterval() const { return m_updateInterval; }
    Period transitionUpdateInterval() const { return m_transitionUpdateInterval; }
    double comfortTransitionDuration() const { return m_comfortTransitionDuration; }
    bool isUpdateLoopRunning() const { return m_updateTask.isActive(); }

    // Switches the cycle on (fading from what the engine shows to the schedule, then running the
    // loop) or off (removing the effect at once).
    void setEnabled(bool enabled, const DailyCycleSettings &settings) override;
    void updateSettings(const DailyCycleSettings &settings, DailyCycleUpdatePolicy policy) override;
    void updateAmbientLightSettings(const AmbientLightSettings &settings, DailyCycleUpdatePolicy policy) override;
    void updateSolarCoordinates(const std::optional<SolarCoordinates> &coordinates) override;
    void updateLearning(bool enabled, const QList<LearningExample> &examples,
                        const LearningModelConfiguration &configuration, DailyCycleUpdatePolicy policy) override;
    // A change fades (also over a preview and in the morning); the same value again does nothing.
    void setEffectsSuppressed(bool suppressed);
    // Shows a level instead of the schedule, also while the cycle is off; nothing clears it.
    // There is one preview slot: the last level set shows, and none clears it whoever set it.
    void setPreviewLevel(const std::optional<ComfortLevel> &level);
    // The same, with the preview marked as the owner's, so that clearPreview(owner) ends it only
    // while no one else has set a preview since (a page's countdown never ends the learning
    // session's preview).
    void setPreviewLevel(const ComfortLevel &level, const void *owner);
    // Ends the preview when it is the owner's; otherwise changes nothing. Returns whether it did.
    bool clearPreview(const void *owner);
    // Who set the preview that shows: its owner, or null for none or an unnamed one.
    const void *previewOwner() const { return m_previewLevel ? m_previewOwner : nullptr; }

    // Sleep or session resign: stops the loop, drops fade and preview; the tables stay written.
    void suspendForSystemEvent();
    // Wake or session activation: refreshes the engine and restarts what a suspend stopped.
    void resumeAfterSystemEvent();
    // Display configuration changed: drops the preview and re-applies.
    void resetAmbientLightForDisplayChange();

    // True only in Automatic mode while the schedule (Learning off, with that day's sunrise) is in
    // its night or ramp at date (now when absent).
    bool isLearningWindowOpen(const std::optional<QDateTime> &date = std::nullopt) const;

    // The given level with the ambient extras now in force taken off, and the numbers behind them.
    AmbientLearningContext ambientLearningContext(const ComfortLevel &level);

Q_SIGNALS:
    void snapshotChanged(const quenmira::DailyCycleSnapshot &snapshot);
    void ambientLightSnapshotChanged(const quenmira::AmbientLightSnapshot &snapshot);

private:
    enum class UpdateReason {
        animatedChange = 0,    // fade from what is shown now to the new level
        immediateChange = 1,   // show the new level at once
        periodicTick = 2,      // let a fade go on; fade out when the level drops to zero
        suppressionChange = 3, // fade, even over a preview and in the morning
    };

    static UpdateReason reasonFor(DailyCycleUpdatePolicy policy);

    void applyCurrentSettings(UpdateReason reason);
    std::optional<int> sunriseMinutes(const QDateTime &date, const QTimeZone &zone) const;
    ComfortLevel advanceTransition(const QDateTime &now, const ComfortLevel &fallback);
    void apply(const ComfortLevel &level);
    void dropTransition();
    void switchOffDisplays();
    void publish(const DailyCycleSnapshot &snapshot);

    // Starts the loop at the pace of now, counted from the start of the last pass.
    void startUpdating();
    void stopUpdating();
    // The loop's period now: short while a fade runs.
    Period loopPeriod() const { return m_transition ? m_transitionUpdateInterval : m_updateInterval; }

    ComfortLevel ambientAdjustedLevel(const ResolvedComfort &resolved, const QDateTime &now, const QTimeZone &zone);
    void synchronizeAmbientLightPolling(bool forceRestart);

    DailyCycleSnapshot m_snapshot;
    DisplayDimmingControlling &m_displayController;
    TimeZoneSource m_timeZone;
    Clock m_nowProvider;
    Scheduler &m_scheduler;
    Period m_updateInterval;
    Period m_transitionUpdateInterval;
    double m_comfortTransitionDuration;
    std::unique_ptr<AmbientLightAdaptation> m_ambientLight; // holds the provider
    SolarCalculator m_solarCalculator;
    DailyCycleSettings m_settings = DailyCycleSettings::defaults();
    std::optional<SolarCoordinates> m_solarCoordinates;
    bool m_learningEnabled = false;
    QList<LearningExample> m_learningExamples;
    LearningModelConfiguration m_learningConfiguration = LearningModelConfiguration::defaults();
    RepeatingCall m_updateTask;
    Period m_updateTaskPeriod; // the period m_updateTask runs at
    Duration m_passStartedAt{0}; // on the scheduler's clock: when the last pass began
    ComfortLevel m_appliedLevel;
    std::optional<ComfortTransition> m_transition;
    bool m_isSuppressionTransitionActive = false;
    bool m_effectsSuppressed = false;
    std::optional<ComfortLevel> m_previewLevel;
    const void *m_previewOwner = nullptr;
    bool m_resumesAfterSystemEvent = false;
    bool m_isSuspendedForSystemEvent = false;
};

} // namespace quenmira
