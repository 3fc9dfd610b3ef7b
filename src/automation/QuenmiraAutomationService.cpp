/*
 * Runs one automation request from the parameter check to the reply. execute() passes it to
 * dispatch(), which calls the public method for the operation; that method yields a status or an
 * error, and execute() turns either one into a response. Both level commands end in changeLevel(),
 * which submits a Learning correction in Automatic mode with Learning on and writes a stored night
 * strength otherwise. A level change is refused while the effects are suppressed, but switches
 * them on first when they are merely off.
 */
#include "automation/QuenmiraAutomationService.h"

#include "core/QuenmiraState.h"
#include "dailycycle/DailyCycleController.h"
#include "dailycycle/DailyCycleSettingsFlow.h"
#include "dailycycle/EffectSuppressionController.h"
#include "dailycycle/LearningAdjustmentSession.h"
#include "foundation/Json.h"

#include <algorithm>
#include <cmath>

namespace quenmira {

// The five objects are borrowed, not owned: they must be non-null and stay alive as long as
// commands arrive.
QuenmiraAutomationService::QuenmiraAutomationService(QuenmiraState *state, DailyCycleController *dailyCycleController,
                                                     DailyCycleSettingsFlow *settingsFlow,
                                                     EffectSuppressionController *effectSuppressionController,
                                                     LearningAdjustmentSession *learningSession, QObject *parent)
    : QObject(parent)
    , m_learningSession(learningSession)
    , m_state(state)
    , m_dailyCycleController(dailyCycleController)
    , m_settingsFlow(settingsFlow)
    , m_effectSuppressionController(effectSuppressionController)
{
}

QuenmiraAutomationStatus QuenmiraAutomationService::status() const
{
    const auto &pending = m_learningSession->pendingAdjustment();
    const DailyCycleSnapshot &cycle = m_dailyCycleController->snapshot();
    // currentLevel is what a status reports; changeLevel() and adjustLevel() build on targetLevel
    // instead, so on the Learning path the two can differ while the cycle is still moving.
    const ComfortLevel level = pending ? pending->level : cycle.currentLevel;
    const EffectSuppressionSnapshot &suppression = m_effectSuppressionController->snapshot();

    QuenmiraAutomationStatus s;
    s.enabled = m_state->isEnabled();
    s.mode = rawString(m_state->comfortSettings().mode);
    s.phase = rawValue(cycle.phase);
    s.warmthPercent = QuenmiraAutomationStatus::percentOf(level.warmth);
    s.dimmingPercent = QuenmiraAutomationStatus::percentOf(level.strength);
    s.learningEnabled = m_state->isLearningEnabled();
    s.learningPending = pending.has_value();
    s.effectsSuppressed = suppression.isSuppressed();
    s.suppressionReason = suppression.statusLabel();
    return s;
}

QuenmiraAutomationStatus QuenmiraAutomationService::setEnabled(bool enabled)
{
    // Dropped before the switch goes off, so that no correction outlives the effects it was made
    // for.
    if (!enabled)
        m_learningSession->cancel();
    // The store's switch, as the menu's; handed to the daily cycle also when it stood already.
    m_settingsFlow->handingOver({DailyCycleSettingsFlow::Input::onOffSwitch}, DailyCycleUpdatePolicy::immediate,
                                [&] { m_state->setEnabled(enabled); });
    return status();
}

QuenmiraAutomationStatus QuenmiraAutomationService::setMode(ComfortMode mode)
{
    // A correction pending under the old mode must not be carried into the new one, so it goes
    // before the mode is stored.
    m_learningSession->cancel();
    // The daily cycle takes the mode at once, also when it stood already.
    m_settingsFlow->handingOver({DailyCycleSettingsFlow::Input::comfortSettings}, DailyCycleUpdatePolicy::immediate,
                                [&] { m_state->setComfortMode(mode); });
    return status();
}

std::optional<QuenmiraAutomationError> QuenmiraAutomationService::suppressionError() const
{
    const EffectSuppressionSnapshot &suppression = m_effectSuppressionController->snapshot();
    if (!suppression.isSuppressed())
        return std::nullopt;
    // The label becomes part of the error text; the fallback word keeps that text complete when
    // the snapshot carries no label.
    return QuenmiraAutomationError::effectsSuppressed(suppression.statusLabel().value_or(QStringLiteral("paused")));
}

std::optional<QuenmiraAutomationError> QuenmiraAutomationService::ensureEnabledForAdjustment()
{
    // Asked before the switch below: a command refused because of a suppression must not leave the
    // effects switched on as a side effect.
    if (auto error = suppressionError())
        return error;
    if (!m_state->isEnabled())
        setEnabled(true);
    return std::nullopt;
}

bool QuenmiraAutomationService::isOnLearningPath() const
{
    return m_state->comfortSettings().mode == ComfortMode::automatic && m_state->isLearningEnabled();
}

QuenmiraAutomationOutcome QuenmiraAutomationService::changeLevel(QuenmiraAutomationEffect effect, double desired)
{
    // adjustLevel() has made this check already; the second pass then finds the effects on and
    // changes nothing.
    if (auto error = ensureEnabledForAdjustment())
        return *error;
    // Relative changes can leave the range: 0.9 plus 20 points arrives as 1.1 and becomes 1.0.
    const double d = clampFinite(desired, 0.0, 1.0, 0.0);
    const bool isWarmth = effect == QuenmiraAutomationEffect::warmth;

    if (isOnLearningPath()) {
        const auto &pending = m_learningSession->pendingAdjustment();
        const ComfortLevel base = pending ? pending->level : m_dailyCycleController->snapshot().targetLevel;
        // A correction carries both levels, strength first, so the effect not asked for keeps its
        // base value. With a base of strength 0.2 and warmth 0.4, warmth to 0.45 submits {0.2,
        // 0.45}, and the two flags below mark warmth alone as changed.
        const ComfortLevel level = ComfortLevel{isWarmth ? base.strength : d, isWarmth ? d : base.warmth}.clamped();
        // The first check came before a possible setEnabled(true), so the suppression is read
        // afresh right before the correction is submitted.
        if (auto error = suppressionError())
            return *error;
        // A refused correction ends the command with an error; it does not fall back to writing
        // the night strength.
        if (!m_learningSession->submit(level, isWarmth, !isWarmth, LearningAdjustmentSource::automation))
            return QuenmiraAutomationError::learningUnavailable();
        return status();
    }

    // Off the Learning path the value goes straight into the settings, and a correction left
    // pending would still compete with it.
    m_learningSession->cancel();
    // The daily cycle takes the new night strength at once.
    const bool automatic = m_state->comfortSettings().mode == ComfortMode::automatic;
    // Automatic mode has its own pair of night strengths, so a change made in one mode leaves the
    // other mode's values alone.
    if (automatic)
        isWarmth ? m_state->setAutomaticWarmthNightStrength(d) : m_state->setAutomaticDimmingNightStrength(d);
    else
        isWarmth ? m_state->setWarmthNightStrength(d) : m_state->setDimmingNightStrength(d);
    return status();
}

QuenmiraAutomationOutcome QuenmiraAutomationService::setLevel(QuenmiraAutomationEffect effect, double percent)
{
    // Refused here because changeLevel() only clamps: it would turn a non-finite number into a
    // level instead of an error.
    if (!std::isfinite(percent))
        return QuenmiraAutomationError::invalidValue(QStringLiteral("The percentage must be a finite number."));
    return changeLevel(effect, percent / 100.0);
}

QuenmiraAutomationOutcome QuenmiraAutomationService::adjustLevel(QuenmiraAutomationEffect effect,
                                                                 double percentagePoints)
{
    if (!std::isfinite(percentagePoints))
        return QuenmiraAutomationError::invalidValue(QStringLiteral("The adjustment must be a finite number."));
    // Comes before the level is read: switching on hands over to the daily cycle at once, and the
    // snapshot used below should be the one after that.
    if (auto error = ensureEnabledForAdjustment())
        return *error;

    const bool isWarmth = effect == QuenmiraAutomationEffect::warmth;
    double current = 0;
    // The pending level comes first so that repeated steps add up: two steps of +5 points from
    // 0.40 give 0.45, then 0.50, not 0.45 twice.
    if (const auto &pending = m_learningSession->pendingAdjustment()) {
        current = isWarmth ? pending->level.warmth : pending->level.strength;
    } else if (isOnLearningPath()) {
        // The Learning window is open only in the evening, where this is the level being corrected.
        const ComfortLevel target = m_dailyCycleController->snapshot().targetLevel;
        current = isWarmth ? target.warmth : target.strength;
    } else {
        // The stored night strength: the level of the hour is 0 by day and ramp- and room-light
        // adjusted in the evening, and would overwrite the night strength with a small value.
        const DailyCycleSettings &settings = m_state->comfortSettings();
        if (settings.mode == ComfortMode::automatic)
            current = isWarmth ? settings.automaticWarmthNightStrength : settings.automaticDimmingNightStrength;
        else
            current = isWarmth ? settings.warmth.nightStrength : settings.dimming.nightStrength;
    }
    return changeLevel(effect, current + percentagePoints / 100.0);
}

QuenmiraAutomationOutcome QuenmiraAutomationService::pause(qint64 minutes)
{
    // Both bounds are allowed. The check stands before cancel(), so a refused duration leaves a
    // pending correction untouched.
    if (minutes < minimumPauseMinutes || minutes > maximumPauseMinutes)
        return QuenmiraAutomationError::invalidValue(QStringLiteral("Pause duration must be between %1 and %2 minutes.")
                                                         .arg(minimumPauseMinutes)
                                                         .arg(maximumPauseMinutes));
    m_learningSession->cancel();
    // The controller takes seconds: 15 minutes become 900.
    m_effectSuppressionController->pause(static_cast<double>(minutes) * 60.0);
    return status();
}

QuenmiraAutomationStatus QuenmiraAutomationService::resume()
{
    m_effectSuppressionController->resumeEffects();
    return status();
}

QuenmiraAutomationOutcome QuenmiraAutomationService::dispatch(const QuenmiraAutomationRequest &r)
{
    using Op = QuenmiraAutomationOperation;
    using E = QuenmiraAutomationError;
    switch (r.operation) {
    case Op::status:
        return status();
    case Op::setEnabled:
        // The parameters are optionals, so each is checked before it is dereferenced.
        if (!r.enabled)
            return E::missingParameter(QStringLiteral("enabled"));
        return setEnabled(*r.enabled);
    case Op::setMode:
        if (!r.mode)
            return E::missingParameter(QStringLiteral("mode"));
        return setMode(*r.mode);
    case Op::setLevel:
        // The first gap found is the one reported: a request without effect and percent is told
        // about effect.
        if (!r.effect)
            return E::missingParameter(QStringLiteral("effect"));
        if (!r.percent)
            return E::missingParameter(QStringLiteral("percent"));
        return setLevel(*r.effect, *r.percent);
    case Op::adjustLevel:
        if (!r.effect)
            return E::missingParameter(QStringLiteral("effect"));
        if (!r.percentagePoints)
            return E::missingParameter(QStringLiteral("percentagePoints"));
        return adjustLevel(*r.effect, *r.percentagePoints);
    case Op::pause:
        if (!r.minutes)
            return E::missingParameter(QStringLiteral("minutes"));
        return pause(*r.minutes);
    case Op::resume:
        return resume();
    // Not a command: it leaves the switch and is answered with the plain status.
    case Op::count:
        break;
    }
    return status();
}

QuenmiraAutomationResponse QuenmiraAutomationService::execute(const QuenmiraAutomationRequest &request)
{
    const QuenmiraAutomationOutcome outcome = dispatch(request);
    QuenmiraAutomationResponse response;
    response.id = request.id;
    if (const auto *s = std::get_if<QuenmiraAutomationStatus>(&outcome)) {
        response.success = true;
        // Message and status come from the same value, so the sentence cannot disagree with the
        // fields.
        response.message = s->spokenSummary();
        response.status = *s;
    } else {
        const QString text = std::get<QuenmiraAutomationError>(outcome).description();
        response.success = false;
        response.message = text;
        // An error carries no status, so it is read now. The refused command may have changed
        // something first: a level change can switch the effects on and then have its correction
        // refused.
        response.status = status();
        response.error = text;
    }
    return response;
}

} // namespace quenmira
