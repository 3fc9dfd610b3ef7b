/*
 * Collects a run of level corrections into one pending adjustment and turns it into a stored
 * learning example once the changes stop. submit() checks availability, merges the change into the
 * pending adjustment, previews it and restarts the timer, which ends in commitPending(). That call
 * checks availability again, compares the result with the recommendation captured at the start,
 * and stores an example only if something really moved. cancel() drops the session instead, and so
 * do changes in the observed store state.
 */
#include "dailycycle/LearningAdjustmentSession.h"

#include "core/QuenmiraState.h"
#include "dailycycle/DailyCycleController.h"
#include "foundation/Json.h"

#include <QPointer>
#include <QUuid>

#include <cmath>
#include <memory>

namespace quenmira {

namespace {

// Calls onChange for each published value that differs from the last one passed on; the first
// value after subscription always passes.
template <typename T, typename F>
auto passingChanges(F onChange)
{
    // Shared, because Qt copies the functor into the connection and the last value must survive
    // between calls; each use of passingChanges gets its own.
    auto last = std::make_shared<std::optional<T>>();
    return [last, onChange](const T &value) {
        if (*last && **last == value)
            return;
        *last = value;
        onChange();
    };
}

} // namespace

LearningAdjustmentSession::LearningAdjustmentSession(QuenmiraState &state,
                                                     DailyCycleController &dailyCycleController,
                                                     TimeZoneSource calendar,
                                                     Clock nowProvider,
                                                     Duration directDebounceDuration,
                                                     Duration automationDebounceDuration,
                                                     Scheduler *scheduler,
                                                     QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_dailyCycleController(dailyCycleController)
    , m_calendar(std::move(calendar))
    , m_nowProvider(std::move(nowProvider))
    , m_directDebounceDuration(directDebounceDuration)
    , m_automationDebounceDuration(automationDebounceDuration)
    , m_scheduler(scheduler ? *scheduler : defaultScheduler())
{
    observeLearningContext();
}

LearningAdjustmentSession::~LearningAdjustmentSession()
{
    for (const QMetaObject::Connection &c : std::as_const(m_stateSubscriptions))
        disconnect(c);
    m_commitTask.cancel();
}

// Checked at submission and again at commit, so a session opened just before the learning window
// closes can still be refused when its timer runs out.
bool LearningAdjustmentSession::isAvailable(const QDateTime &date) const
{
    return m_state.isEnabled() && m_state.isLearningEnabled() && !m_state.isEffectSuppressed()
        && m_state.comfortSettings().mode == ComfortMode::automatic
        && m_dailyCycleController.isLearningWindowOpen(date);
}

// Emits even if nothing was pending before, so listeners may see an absent value twice in a row.
void LearningAdjustmentSession::setPendingAdjustment(std::optional<PendingAdjustment> pending)
{
    m_pendingAdjustment = std::move(pending);
    Q_EMIT pendingAdjustmentChanged(m_pendingAdjustment);
}

bool LearningAdjustmentSession::submit(ComfortLevel level, bool changedWarmth, bool changedDimming,
                                       LearningAdjustmentSource source)
{
    const QDateTime now = m_nowProvider();
    if (!isAvailable(now)) {
        // An open session is dropped too, so its earlier changes are not committed later.
        cancel();
        return false;
    }
    const ComfortLevel clamped = level.clamped();
    // The recommendation is read only on the first change, before the preview is set. From then on
    // the snapshot's target is the preview itself, and reading it again would compare the user's
    // level with itself.
    const ComfortLevel recommended =
        m_pendingAdjustment
            ? m_pendingAdjustment->recommendedLevel
            : m_dailyCycleController.ambientLearningContext(m_dailyCycleController.snapshot().targetLevel).baseLevel;

    PendingAdjustment pending;
    pending.level = clamped;
    pending.recommendedLevel = recommended;
    // These flags only accumulate: a warmth change followed by a dimming change marks both, and
    // one automation change keeps the longer delay for the rest of the session.
    pending.changedWarmth = (m_pendingAdjustment && m_pendingAdjustment->changedWarmth) || changedWarmth;
    pending.changedDimming = (m_pendingAdjustment && m_pendingAdjustment->changedDimming) || changedDimming;
    pending.includesAutomation =
        (m_pendingAdjustment && m_pendingAdjustment->includesAutomation) || source == LearningAdjustmentSource::automation;
    // Each change restarts the full delay from its own time.
    const Duration delay = pending.includesAutomation ? m_automationDebounceDuration : m_directDebounceDuration;
    // With a delay of 10 s, changes at 0 s and 4 s give deadlines of 10 s and then 14 s.
    pending.deadline = now.addMSecs(delay.count());
    setPendingAdjustment(pending);

    // Passing this marks the preview as the session's own, which lets clearPreview(this) end it
    // without touching another owner's.
    m_dailyCycleController.setPreviewLevel(clamped, this);
    restartCommitTimer();
    return true;
}

void LearningAdjustmentSession::restartCommitTimer()
{
    m_commitTask.cancel();
    if (!m_pendingAdjustment)
        return;
    // A deadline already passed becomes a delay of zero, so the commit still goes through the
    // scheduler.
    const qint64 delayMs = std::max<qint64>(0, m_nowProvider().msecsTo(m_pendingAdjustment->deadline));
    QPointer<LearningAdjustmentSession> self(this);
    m_commitTask = m_scheduler.after(Duration(delayMs), [self] {
        if (self)
            self->commitPending();
    });
}

// Reached from the timer or called directly; cancelling first keeps a direct call from being
// followed by a timer turn. Once a session was pending, each way out releases the preview.
std::optional<LearningExample> LearningAdjustmentSession::commitPending()
{
    m_commitTask.cancel();
    if (!m_pendingAdjustment)
        return std::nullopt;
    // Copied because the next line empties the member. Emptying it before the example is stored
    // means a nested call finds nothing pending and can't store a second one.
    const PendingAdjustment pending = *m_pendingAdjustment;
    setPendingAdjustment(std::nullopt);

    // The commit time is taken once, before anything depends on it.
    const QDateTime now = m_nowProvider();
    if (!isAvailable(now)) {
        m_dailyCycleController.clearPreview(this);
        return std::nullopt;
    }
    const AmbientLearningContext context = m_dailyCycleController.ambientLearningContext(pending.level);

    // A flag alone isn't enough: the base level derived from the final choice must also differ
    // from the recommended base. Moving warmth from 0.40 to 0.55 and back to 0.40 leaves no
    // difference and teaches nothing, while the tolerance absorbs rounding errors.
    const bool warmthChanged =
        pending.changedWarmth && std::abs(context.baseLevel.warmth - pending.recommendedLevel.warmth) > 1e-9;
    const bool dimmingChanged =
        pending.changedDimming && std::abs(context.baseLevel.strength - pending.recommendedLevel.strength) > 1e-9;
    if (!warmthChanged && !dimmingChanged) {
        m_dailyCycleController.clearPreview(this);
        return std::nullopt;
    }

    LearningExample example;
    example.id = QUuid::createUuid();
    example.recordedAt = now;
    const QTime local = now.toTimeZone(m_calendar()).time();
    // 21:30 gives 1290. The double modulo keeps the result within 0 to 1439 even for an invalid
    // time, whose hour and minute are both -1.
    example.minuteOfDay = ((local.hour() * 60 + local.minute()) % 1440 + 1440) % 1440;
    example.warmth = clampFinite(pending.level.warmth, 0.0, 1.0, 0.0);
    example.dimming = ComfortLevel::clampedStrength(pending.level.strength);
    example.modelWarmth = clampFinite(context.baseLevel.warmth, 0.0, 1.0, 0.0);
    example.modelDimming = ComfortLevel::clampedStrength(context.baseLevel.strength);
    // A missing, non-finite or negative reading leaves ambientLux at its default.
    if (context.lux && std::isfinite(*context.lux) && *context.lux >= 0)
        example.ambientLux = *context.lux;
    example.ambientDarknessFactor = clampFinite(context.darknessFactor, 0.0, 1.0, 0.0);
    example.ambientExtraWarmth = clampFinite(context.extraWarmth, 0.0, 1.0, 0.0);
    example.ambientExtraDimming = ComfortLevel::clampedStrength(context.extraDimming);
    example.recommendedWarmth = clampFinite(pending.recommendedLevel.warmth, 0.0, 1.0, 0.0);
    example.recommendedDimming = ComfortLevel::clampedStrength(pending.recommendedLevel.strength);
    // The checked results are stored, not the submitted flags, so a value that was touched but
    // returned to its recommendation is not marked as changed.
    example.changedWarmth = warmthChanged;
    example.changedDimming = dimmingChanged;
    example.importance = LearningImportance::normal;

    // The daily cycle learns from the new list at once, through the settings flow.
    m_state.appendLearningExample(example);
    m_lastCommittedExample = example;
    Q_EMIT lastCommittedExampleChanged(m_lastCommittedExample);
    m_dailyCycleController.clearPreview(this);
    return example;
}

void LearningAdjustmentSession::cancel()
{
    m_commitTask.cancel();
    setPendingAdjustment(std::nullopt);
    m_dailyCycleController.clearPreview(this);
}

void LearningAdjustmentSession::observeLearningContext()
{
    // Each signal has its own change filter, so a repeated equal value doesn't end a session. The
    // first emission after construction has nothing to compare with and does cancel.
    const auto drop = [this] { cancel(); };
    m_stateSubscriptions
        << connect(&m_state, &QuenmiraState::isEnabledChanged, this, passingChanges<bool>(drop))
        << connect(&m_state, &QuenmiraState::isLearningEnabledChanged, this, passingChanges<bool>(drop))
        << connect(&m_state, &QuenmiraState::comfortSettingsChanged, this, passingChanges<DailyCycleSettings>(drop))
        << connect(&m_state, &QuenmiraState::isEffectSuppressedChanged, this, passingChanges<bool>(drop));
}

} // namespace quenmira
