/*
 * Drives the displays through the day. Each pass of applyCurrentSettings() resolves the schedule,
 * adds the ambient extras, lets a preview replace the result and suppression force it to zero,
 * then moves any fade on, hands the level to the display controller and publishes a snapshot.
 * Changed settings, coordinates or learning data are stored first and lead to a pass only while
 * m_snapshot.isEnabled is true. A repeating task supplies the passes in between, and its period is
 * chosen anew when a fade begins or ends.
 */
#include "dailycycle/DailyCycleController.h"

#include "dailycycle/LocalTime.h"
#include "dailycycle/PersonalizedAutomaticProfile.h"
#include "foundation/Json.h"

namespace quenmira {

namespace {

const ComfortLevel zeroLevel{0, 0};

} // namespace

// m_ambientLight receives the member m_nowProvider, as the parameter of that role has been moved
// from by then; the member must therefore stay declared ahead of m_ambientLight.
DailyCycleController::DailyCycleController(DisplayDimmingControlling &displayController, TimeZoneSource timeZone,
                                           Clock nowProvider, Scheduler &scheduler, Period updateInterval,
                                           Period transitionUpdateInterval, double comfortTransitionDuration,
                                           std::unique_ptr<AmbientLightProviding> ambientLightProvider, QObject *parent)
    : QObject(parent)
    , m_snapshot(DailyCycleSnapshot::off(ComfortMode::manual))
    , m_displayController(displayController)
    , m_timeZone(std::move(timeZone))
    , m_nowProvider(std::move(nowProvider))
    , m_scheduler(scheduler)
    , m_updateInterval(updateInterval)
    , m_transitionUpdateInterval(transitionUpdateInterval)
    , m_comfortTransitionDuration(comfortTransitionDuration)
    , m_ambientLight(std::make_unique<AmbientLightAdaptation>(std::move(ambientLightProvider), scheduler, m_nowProvider))
{
    connect(m_ambientLight.get(), &AmbientLightAdaptation::snapshotChanged, this,
            [this] { Q_EMIT ambientLightSnapshotChanged(m_ambientLight->snapshot()); });
    // A changed darkness factor fades to the new level.
    connect(m_ambientLight.get(), &AmbientLightAdaptation::reapplyRequested, this, [this] {
        if (m_snapshot.isEnabled)
            applyCurrentSettings(UpdateReason::animatedChange);
    });
}

DailyCycleController::~DailyCycleController()
{
    // The repeating task's callback uses this object, so it must not run once destruction has
    // begun.
    stopUpdating();
}

DailyCycleController::UpdateReason DailyCycleController::reasonFor(DailyCycleUpdatePolicy policy)
{
    return policy == DailyCycleUpdatePolicy::immediate ? UpdateReason::immediateChange : UpdateReason::animatedChange;
}

// ---- operations ----------------------------------------------------------------------------

void DailyCycleController::setEnabled(bool enabled, const DailyCycleSettings &settings)
{
    m_settings = settings;
    stopUpdating();
    if (!enabled) {
        // Switching off during a suspension must also cancel the planned resume, or
        // resumeAfterSystemEvent() would turn the cycle on again.
        m_resumesAfterSystemEvent = false;
        dropTransition();
        m_previewLevel.reset();
        switchOffDisplays();
    } else {
        // Fade from whatever the engine shows now, not from zero.
        m_appliedLevel = m_displayController.hasArmedDisplays() ? m_displayController.currentLevel().clamped() : zeroLevel;
        // A leftover fade has to go before the pass, which would otherwise start from that fade's
        // level instead of the one just taken from the engine.
        dropTransition();
        applyCurrentSettings(UpdateReason::animatedChange);
        // The pass above does not start the loop itself: it only restarts an active task, and
        // stopUpdating() has just cancelled it.
        startUpdating();
    }
    synchronizeAmbientLightPolling(false);
}

void DailyCycleController::updateSettings(const DailyCycleSettings &settings, DailyCycleUpdatePolicy policy)
{
    m_settings = settings;
    synchronizeAmbientLightPolling(false);
    if (m_snapshot.isEnabled) {
        applyCurrentSettings(reasonFor(policy));
    } else {
        // While the cycle is off only the published mode changes. The displays are not touched, so
        // a preview on show keeps its level.
        DailyCycleSnapshot s = m_snapshot;
        s.mode = settings.mode;
        publish(s);
    }
}

void DailyCycleController::updateAmbientLightSettings(const AmbientLightSettings &settings,
                                                      DailyCycleUpdatePolicy policy)
{
    // This call can already cause an animated pass through reapplyRequested. The pass below
    // follows with the caller's policy, and an immediate one drops the fade just begun.
    m_ambientLight->updateSettings(settings, m_settings.mode == ComfortMode::automatic, m_isSuspendedForSystemEvent);
    if (m_snapshot.isEnabled)
        applyCurrentSettings(reasonFor(policy));
}

void DailyCycleController::updateSolarCoordinates(const std::optional<SolarCoordinates> &coordinates)
{
    m_solarCoordinates = coordinates;
    if (m_snapshot.isEnabled)
        applyCurrentSettings(UpdateReason::animatedChange);
}

void DailyCycleController::updateLearning(bool enabled, const QList<LearningExample> &examples,
                                          const LearningModelConfiguration &configuration,
                                          DailyCycleUpdatePolicy policy)
{
    m_learningEnabled = enabled;
    m_learningExamples = examples;
    m_learningConfiguration = configuration;
    if (m_snapshot.isEnabled)
        applyCurrentSettings(reasonFor(policy));
}

void DailyCycleController::setEffectsSuppressed(bool suppressed)
{
    // Repeating the same value must do nothing, because a suppression pass in mid-fade would begin
    // a new fade of full length.
    if (suppressed == m_effectsSuppressed)
        return;
    m_effectsSuppressed = suppressed;
    if (m_snapshot.isEnabled)
        applyCurrentSettings(UpdateReason::suppressionChange);
}

void DailyCycleController::setPreviewLevel(const ComfortLevel &level, const void *owner)
{
    setPreviewLevel(std::optional<ComfortLevel>(level));
    // Set after the call, since the overload clears the owner.
    m_previewOwner = owner;
}

bool DailyCycleController::clearPreview(const void *owner)
{
    // A null owner never matches, because a preview without an owner stores null as well. The
    // level is tested first, as other methods drop the preview and leave the old owner pointer
    // behind.
    if (!m_previewLevel || m_previewOwner != owner || !owner)
        return false;
    setPreviewLevel(std::nullopt);
    return true;
}

void DailyCycleController::setPreviewLevel(const std::optional<ComfortLevel> &level)
{
    m_previewLevel = level;
    m_previewOwner = nullptr;
    dropTransition();
    if (!level) {
        // m_appliedLevel still holds the preview's level here, so the return to the schedule fades
        // from what was on show.
        if (m_snapshot.isEnabled)
            applyCurrentSettings(UpdateReason::animatedChange);
        else
            switchOffDisplays();
        return;
    }
    // A preview goes straight to the displays without a fade. Under suppression they get zero,
    // while targetLevel below still reports the level asked for.
    apply(m_effectsSuppressed ? zeroLevel : *level);
    DailyCycleSnapshot s;
    s.isEnabled = m_snapshot.isEnabled;
    s.mode = m_settings.mode;
    s.phase = m_snapshot.isEnabled ? m_snapshot.phase : DailyCyclePhase::off;
    s.currentLevel = m_appliedLevel;
    s.targetLevel = *level;
    s.isComfortTransitionActive = false;
    s.lastUpdatedAt = m_nowProvider();
    publish(s);
}

void DailyCycleController::suspendForSystemEvent()
{
    m_isSuspendedForSystemEvent = true;
    // Suspending leaves isEnabled as it is, so a second suspend before the resume records the same
    // answer.
    m_resumesAfterSystemEvent = m_snapshot.isEnabled;
    m_ambientLight->pauseAmbientLightPollingPreservingLastReading();
    if (m_snapshot.isEnabled) {
        stopUpdating();
        dropTransition();
        m_previewLevel.reset();
        DailyCycleSnapshot s = m_snapshot;
        s.isComfortTransitionActive = false;
        publish(s);
    }
}

void DailyCycleController::resumeAfterSystemEvent()
{
    // Cleared before polling is synchronised at the end, which would otherwise still see a
    // suspension and stay stopped.
    m_isSuspendedForSystemEvent = false;
    if (m_resumesAfterSystemEvent) {
        m_resumesAfterSystemEvent = false;
        m_displayController.refreshAfterSystemEvent();
        // A change made during the suspension may have begun a fade although no loop was running;
        // it is dropped so the new fade starts from m_appliedLevel.
        dropTransition();
        applyCurrentSettings(UpdateReason::animatedChange);
        startUpdating();
    }
    synchronizeAmbientLightPolling(true);
}

void DailyCycleController::resetAmbientLightForDisplayChange()
{
    // Remembered because, with the cycle off, the preview was what lit the displays and they must
    // be switched off. With the cycle on, the pass replaces it.
    const bool hadPreview = m_previewLevel.has_value();
    m_previewLevel.reset();
    m_ambientLight->pauseAmbientLightPollingPreservingLastReading();
    if (m_snapshot.isEnabled)
        applyCurrentSettings(UpdateReason::animatedChange);
    else if (hadPreview)
        switchOffDisplays();
    // Forced, so the sensors are read at once instead of after the rest of an interval.
    synchronizeAmbientLightPolling(true);
}

bool DailyCycleController::isLearningWindowOpen(const std::optional<QDateTime> &date) const
{
    if (m_settings.mode != ComfortMode::automatic)
        return false;
    const QDateTime at = date.value_or(m_nowProvider());
    const QTimeZone zone = m_timeZone();
    // Resolved with learning off and no examples: whether the window is open depends on the
    // schedule and sunrise alone, not on what was learned earlier.
    const ResolvedComfort r = ScheduleResolution::resolved(m_settings, at, zone, false, {},
                                                           LearningModelConfiguration::defaults(),
                                                           sunriseMinutes(at, zone));
    return r.phase == DailyCyclePhase::night || r.phase == DailyCyclePhase::transitioningToNight;
}

AmbientLearningContext DailyCycleController::ambientLearningContext(const ComfortLevel &level)
{
    const QDateTime now = m_nowProvider();
    m_ambientLight->expireStaleAmbientLightReadingIfNeeded(now);
    const QTimeZone zone = m_timeZone();
    const ResolvedComfort r = ScheduleResolution::resolved(m_settings, now, zone, false, {},
                                                           LearningModelConfiguration::defaults(),
                                                           sunriseMinutes(now, zone));
    return m_ambientLight->ambientLearningContext(level, m_settings.mode == ComfortMode::automatic,
                                                  r.phase == DailyCyclePhase::day);
}

// ---- ambient adaptation ------------------------------------------------------------------------

ComfortLevel DailyCycleController::ambientAdjustedLevel(const ResolvedComfort &resolved, const QDateTime &now,
                                                       const QTimeZone &zone)
{
    // Once the user has corrected the level tonight, the correction is shown without extras.
    bool correctionTonight = false;
    if (m_learningEnabled) {
        // The session that a correction belongs to is bounded by the wake time of the mode in use,
        // so the matching setting has to be chosen.
        const int wake = m_settings.mode == ComfortMode::automatic ? m_settings.automaticWakeTimeMinutes
                                                                   : m_settings.wakeTimeMinutes;
        correctionTonight = PersonalizedAutomaticProfile::currentSessionPreference(
                                m_learningExamples, now, wake, m_settings.automaticMorningCutoffMinutes, zone)
                                .has_value();
    }
    return m_ambientLight->ambientAdjustedLevel(resolved.level, m_settings.mode == ComfortMode::automatic,
                                                resolved.phase == DailyCyclePhase::day, correctionTonight);
}

void DailyCycleController::synchronizeAmbientLightPolling(bool forceRestart)
{
    m_ambientLight->synchronizeAmbientLightPolling(m_settings.mode == ComfortMode::automatic,
                                                   m_isSuspendedForSystemEvent, forceRestart);
}

// ---- the tick ----------------------------------------------------------------------------------

void DailyCycleController::applyCurrentSettings(UpdateReason reason)
{
    m_passStartedAt = m_scheduler.monotonicNow();
    const QDateTime now = m_nowProvider();
    const QTimeZone zone = m_timeZone();
    // Converted once: every local time below is of the moment already in the zone.
    const QDateTime localNow = now.toTimeZone(zone.isValid() ? zone : QTimeZone::utc());
    // Done before the level is worked out, so this pass already leaves out the extras of a reading
    // that is too old. Expiry asks for no re-apply, so no second pass is nested in this one.
    m_ambientLight->expireStaleAmbientLightReadingIfNeeded(now);
    const ResolvedComfort resolved = ScheduleResolution::resolved(
        m_settings, localNow, zone, m_learningEnabled, m_learningExamples, m_learningConfiguration,
        sunriseMinutes(localNow, zone));
    const ComfortLevel adjusted = ambientAdjustedLevel(resolved, localNow, zone);
    // Suppression outranks a preview, and a preview outranks the schedule with its extras. The
    // snapshot's targetLevel takes the wanted level, so it stays meaningful while suppression
    // holds the displays at zero.
    const ComfortLevel wanted = m_previewLevel.value_or(adjusted);
    const ComfortLevel target = m_effectsSuppressed ? zeroLevel : wanted;

    DailyCycleSnapshot s;
    s.isEnabled = true;
    s.mode = m_settings.mode;
    s.phase = resolved.phase;
    s.targetLevel = wanted;
    s.lastUpdatedAt = now; // the moment resolved, as the clock gave it

    if (m_previewLevel && reason != UpdateReason::suppressionChange) {
        dropTransition();
        apply(target);
        s.currentLevel = m_appliedLevel;
        s.isComfortTransitionActive = false;
        publish(s);
        return;
    }

    ComfortLevel level;
    const int hour = localNow.time().hour();
    // The hours cover 06:00 to 11:59 local time. If the day phase begins outside them, the effect
    // fades out like any other change.
    if (resolved.phase == DailyCyclePhase::day && hour >= 6 && hour <= 11 && !m_isSuppressionTransitionActive
        && reason != UpdateReason::suppressionChange) {
        // Morning: the effect ends at once, without a fade (a suppression fade is left to finish).
        m_transition.reset();
        level = target;
    } else {
        switch (reason) {
        case UpdateReason::animatedChange:
        case UpdateReason::suppressionChange: {
            // Starting from where a running fade stands avoids a jump: halfway from 0 to 0.6, a
            // new target of 0.2 is approached from 0.3.
            const ComfortLevel current = m_transition ? m_transition->level(now) : m_appliedLevel;
            // Marks the fade as one that the morning rule above must leave alone. With nothing to
            // fade it stays false, so the rule is not blocked without cause.
            m_isSuppressionTransitionActive = reason == UpdateReason::suppressionChange && current != target;
            if (current == target)
                m_transition.reset();
            else
                m_transition = ComfortTransition{current, target, now, m_comfortTransitionDuration};
            // A fade created just now yields its starting level here, its first frame. Without
            // one, the call returns the target.
            level = advanceTransition(now, target);
            break;
        }
        case UpdateReason::immediateChange:
            dropTransition();
            level = target;
            break;
        case UpdateReason::periodicTick:
            if (m_transition) {
                // A running fade keeps its own target until it ends.
                level = advanceTransition(now, target);
            } else if (target == zeroLevel && m_appliedLevel != zeroLevel) {
                // Ticks follow the schedule's level directly, but a drop to zero gets its own
                // fade, from the level last applied, instead of switching off abruptly.
                m_isSuppressionTransitionActive = false;
                m_transition = ComfortTransition{m_appliedLevel, zeroLevel, now, m_comfortTransitionDuration};
                level = advanceTransition(now, target);
            } else {
                level = target;
            }
            break;
        }
    }

    // Has to precede the snapshot's currentLevel, which is read from the m_appliedLevel that
    // apply() sets.
    apply(level);
    s.currentLevel = m_appliedLevel;
    s.isComfortTransitionActive = m_transition.has_value();
    publish(s);

    // Only a running loop is restarted: a change made during a suspension must not bring it back,
    // and setEnabled() and resumeAfterSystemEvent() start it themselves.
    if ((reason == UpdateReason::animatedChange || reason == UpdateReason::suppressionChange) && m_transition
        && m_updateTask.isActive())
        startUpdating(); // the fade's steps, from its start
}

// Local sunrise as minutes after midnight, 402 for 06:42. It is absent without coordinates or on
// days when the sun does not rise and set normally, and the schedule is then resolved without it.
std::optional<int> DailyCycleController::sunriseMinutes(const QDateTime &date, const QTimeZone &zone) const
{
    if (!m_solarCoordinates)
        return std::nullopt;
    const SolarEvents events = m_solarCalculator.events(date, *m_solarCoordinates, zone);
    if (events.condition != SolarDaylightCondition::normal || !events.sunrise)
        return std::nullopt;
    const QTime t = localtime::localTime(*events.sunrise, zone);
    if (!t.isValid())
        return std::nullopt;
    return t.hour() * 60 + t.minute();
}

ComfortLevel DailyCycleController::advanceTransition(const QDateTime &now, const ComfortLevel &fallback)
{
    if (!m_transition)
        return fallback;
    // A wall clock set back during a fade would hold it at its start until the clock caught up
    // again (and keep the loop at its short pause meanwhile): the fade restarts from now instead.
    if (now < m_transition->startedAt)
        m_transition->startedAt = now;
    // The finished fade returns its target exactly rather than an interpolated value, as later
    // code compares levels with ==. A 3 s fade still runs at 2.999 s and ends at 3.
    if (!(m_transition->duration > 0) || m_transition->startedAt.msecsTo(now) / 1000.0 >= m_transition->duration) {
        // Copied first, because dropTransition() destroys the transition that holds it.
        const ComfortLevel target = m_transition->target;
        dropTransition();
        return target;
    }
    return m_transition->level(now);
}

void DailyCycleController::apply(const ComfortLevel &level)
{
    const ComfortLevel old = m_appliedLevel;
    // Recorded even when no engine call follows, because the next fade starts from this value and
    // the next call compares with it.
    m_appliedLevel = level;
    const bool holdsDisplays = m_displayController.hasArmedDisplays();
    if (level == zeroLevel) {
        // The first frame of a fade in takes the displays over at once (their tables as they are),
        // so that the frames that follow only rewrite them.
        if (m_transition && m_transition->target != zeroLevel) {
            if (!holdsDisplays)
                m_displayController.activateComfort(0, 0);
            return;
        }
        // Zero that is not the start of a fade in means the effect is over, so the displays are
        // released rather than held at zero.
        if (holdsDisplays)
            m_displayController.deactivateComfort();
        return;
    }
    // An unchanged level is handed over again only while the engine holds no display yet.
    if (level == old && holdsDisplays)
        return;
    m_displayController.activateComfort(level.strength, level.warmth);
}

void DailyCycleController::dropTransition()
{
    m_transition.reset();
    // Must not outlive the fade: left set, it would keep the morning rule in
    // applyCurrentSettings() from ending the effect.
    m_isSuppressionTransitionActive = false;
}

void DailyCycleController::switchOffDisplays()
{
    // Reset so a later preview or fade does not take the old level for one still on show.
    m_appliedLevel = zeroLevel;
    m_displayController.deactivateComfort();
    publish(DailyCycleSnapshot::off(m_settings.mode));
}

void DailyCycleController::publish(const DailyCycleSnapshot &snapshot)
{
    // Also the controller's own on/off state, read through isEnabled, so it is stored before the
    // signal lets slots call back in.
    m_snapshot = snapshot;
    // Never a level that no display shows: the engine may have to leave every display undimmed.
    if (m_displayController.isDimmingWithheld())
        m_snapshot.currentLevel = zeroLevel;
    Q_EMIT snapshotChanged(m_snapshot);
}

// ---- update loop -------------------------------------------------------------------------------

void DailyCycleController::startUpdating()
{
    // Every start follows a pass, which set the pace: the deadlines count from its start, so a
    // fade's steps from the fade's first frame, and the next tick after a fade from the last step's.
    m_updateTaskPeriod = loopPeriod();
    m_updateTask = m_scheduler.every(m_updateTaskPeriod, m_passStartedAt, [this] {
        // Slots run during this pass and may switch the cycle off, hence the isActive() test that
        // follows; without it the loop would be started again.
        applyCurrentSettings(UpdateReason::periodicTick);
        // A fade that began or ended on this tick changes the pace from here on.
        if (m_updateTask.isActive() && loopPeriod() != m_updateTaskPeriod)
            startUpdating();
    });
}

void DailyCycleController::stopUpdating()
{
    m_updateTask.cancel();
}

} // namespace quenmira
