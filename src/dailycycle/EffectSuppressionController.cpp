/*
 * Combines two reasons for switching the effects off, a pause and an excluded application in
 * front, into one suppressed flag. Timer turns, activations, list changes and the public calls
 * update their own piece of state and then go through publishSnapshot(), which rebuilds the
 * snapshot, emits it and passes on the flag only when it flips. Nothing is published until start()
 * has run. A timed pause keeps itself going by rescheduling a short sleep until its end has
 * passed.
 */
#include "dailycycle/EffectSuppressionController.h"

#include "core/QuenmiraState.h"
#include "dailycycle/DailyCycleController.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace quenmira {

EffectSuppressionController::EffectSuppressionController(QuenmiraState &state,
                                                         DailyCycleController &dailyCycleController,
                                                         FrontmostApplicationProviding *workspace,
                                                         Clock nowProvider,
                                                         FrontmostApplicationProvider frontmostApplicationProvider,
                                                         Scheduler *scheduler,
                                                         QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_dailyCycleController(dailyCycleController)
    , m_workspace(workspace)
    , m_nowProvider(std::move(nowProvider))
    , m_frontmostApplicationProvider(std::move(frontmostApplicationProvider))
    , m_scheduler(scheduler ? *scheduler : defaultScheduler())
{
    m_snapshot.evaluatedAt = m_nowProvider();
    // The fallback asks the workspace through a guarded pointer, so a workspace destroyed later
    // yields no application instead of a dangling access.
    if (!m_frontmostApplicationProvider) {
        m_frontmostApplicationProvider = [this]() -> std::optional<FrontmostApplicationIdentity> {
            return m_workspace ? m_workspace->frontmostApplication() : std::nullopt;
        };
    }
    // Later changes of the list only; each re-evaluates the application in front.
    m_exclusionsSubscription = connect(&m_state, &QuenmiraState::excludedApplicationsChanged, this,
                                       [this] { publishSnapshot(); }, Qt::QueuedConnection);
}

EffectSuppressionController::~EffectSuppressionController()
{
    disconnect(m_activationObserver);
    disconnect(m_exclusionsSubscription);
    m_pauseTask.cancel();
}

void EffectSuppressionController::start()
{
    // A second call would connect the activation signal twice and handle each switch twice.
    if (m_isStarted)
        return;
    m_isStarted = true;
    m_currentFrontmostApplication = asApplication(m_frontmostApplicationProvider());
    if (m_workspace) {
        m_activationObserver = connect(m_workspace, &FrontmostApplicationProviding::applicationActivated, this,
                                       &EffectSuppressionController::handleFrontmostApplicationChange);
    }
    publishSnapshot();
}

// The single place where state becomes visible; callers must change m_pause or
// m_currentFrontmostApplication first, since both are read here. Before start() it does nothing,
// but a pause set by then is kept and appears with the first publication if still running.
void EffectSuppressionController::publishSnapshot()
{
    if (!m_isStarted)
        return;

    std::optional<ExcludedApplication> excluded;
    // An application without a bundle identifier can't match the list, so it never counts as
    // excluded.
    if (m_currentFrontmostApplication && m_currentFrontmostApplication->bundleIdentifier) {
        const QString &identifier = *m_currentFrontmostApplication->bundleIdentifier;
        const QList<ExcludedApplication> &applications = m_state.excludedApplications();
        const auto it = std::find_if(applications.cbegin(), applications.cend(),
                                     [&](const ExcludedApplication &a) { return a.bundleIdentifier() == identifier; });
        if (it != applications.cend())
            excluded = *it;
    }

    // Both reasons are recorded side by side, so ending a pause while an excluded application is
    // in front leaves the effects suppressed.
    m_snapshot = EffectSuppressionSnapshot{m_pause, excluded, m_nowProvider()};
    Q_EMIT snapshotChanged(m_snapshot);

    const bool suppressed = m_snapshot.isSuppressed();
    // The snapshot is emitted each time, but the store and the daily cycle hear only of a flip.
    // Going from a pause to an excluded application, for example, stays suppressed and causes no
    // new fade. The remembered value starts as false, so an unsuppressed first publication makes
    // no calls.
    if (suppressed != m_lastAppliedSuppression) {
        m_lastAppliedSuppression = suppressed;
        if (m_state.isEffectSuppressed() != suppressed)
            m_state.setEffectSuppressed(suppressed);
        m_dailyCycleController.setEffectsSuppressed(suppressed);
    }
}

void EffectSuppressionController::pause(double seconds)
{
    // Non-finite lengths are refused like non-positive ones; the longest is capped so that the end
    // date stays representable (about 300 years, which is "until resumed" in practice).
    if (!(seconds > 0) || !std::isfinite(seconds))
        return;
    const double cappedSeconds = std::min(seconds, 1e10);
    // The old timer must go before the pause is replaced, or its next turn could end the new pause
    // at the old time.
    m_pauseTask.cancel();
    const QDateTime until = m_nowProvider().addMSecs(qint64(std::llround(cappedSeconds * 1000.0)));
    m_pause = TemporaryPauseState::timed(until);
    publishSnapshot();
    startPauseTask(until);
}

void EffectSuppressionController::startPauseTask(const QDateTime &until)
{
    m_pauseTask.cancel();
    runPauseTask(until);
}

// One turn of the pause task: sleep until the end or at most 30 s, refresh the snapshot (and so its
// minutes left), and end the pause once its moment has passed.
void EffectSuppressionController::runPauseTask(const QDateTime &until)
{
    // The time left is measured against the clock on each turn instead of counting sleeps, so late
    // wake-ups don't add up. A 90 s pause sleeps 30, 30 and 30 s, then finds 0 ms left and ends.
    const qint64 remainingMs = m_nowProvider().msecsTo(until);
    if (remainingMs > 0) {
        const Duration sleep = std::min<Duration>(Duration(remainingMs), pauseRefreshInterval);
        QPointer<EffectSuppressionController> self(this);
        // The end date is captured by value because each turn outlives the call that scheduled it;
        // the guarded pointer covers destruction in between.
        m_pauseTask = m_scheduler.after(sleep, [self, until] {
            if (!self)
                return;
            self->publishSnapshot();
            self->runPauseTask(until);
        });
        return;
    }
    m_pause.reset();
    m_pauseTask.cancel();
    publishSnapshot();
}

void EffectSuppressionController::pauseUntilApplicationSwitch()
{
    // This kind of pause has no timer. A timed pause's task left running would clear it when the
    // earlier end date passed.
    m_pauseTask.cancel();
    m_pause = TemporaryPauseState::untilApplicationSwitch(
        m_currentFrontmostApplication ? std::optional<qint32>(m_currentFrontmostApplication->processIdentifier)
                                      : std::nullopt);
    publishSnapshot();
}

void EffectSuppressionController::resumeEffects()
{
    // Without a pause there is nothing to publish, so listeners get no signal.
    if (!m_pause)
        return;
    m_pauseTask.cancel();
    m_pause.reset();
    publishSnapshot();
}

// The predicate isn't applied to the application already recorded, so it must be set before
// start() to count for the first one.
void EffectSuppressionController::setOwnWindowProcesses(std::function<bool(qint64)> isOwnWindowProcess)
{
    m_isOwnWindowProcess = std::move(isOwnWindowProcess);
}

std::optional<FrontmostApplicationIdentity>
EffectSuppressionController::asApplication(std::optional<FrontmostApplicationIdentity> application) const
{
    // Only the process identifier is replaced; the bundle identifier stays as reported and is
    // still what the exclusion list is matched against. With the same identifier for all of this
    // application's windows, moving between them does not end a pause until the next switch.
    if (application && application->processIdentifier > 0 && m_isOwnWindowProcess
        && m_isOwnWindowProcess(application->processIdentifier))
        application->processIdentifier = qint32(QCoreApplication::applicationPid());
    return application;
}

void EffectSuppressionController::handleFrontmostApplicationChange(
    const std::optional<FrontmostApplicationIdentity> &activated)
{
    const std::optional<FrontmostApplicationIdentity> application = asApplication(activated);
    // Taken before the current application is overwritten. It matters for a pause begun before
    // start(), which recorded no application: if start() then finds process 100, re-activating 100
    // differs from the absent starting value but equals this one, so the pause holds. Activating
    // 200 ends it.
    const std::optional<qint32> previous =
        m_currentFrontmostApplication ? std::optional<qint32>(m_currentFrontmostApplication->processIdentifier)
                                      : std::nullopt;
    m_currentFrontmostApplication = application;
    const std::optional<qint32> next = application ? std::optional<qint32>(application->processIdentifier) : std::nullopt;

    // Ends only on an application other than the one the pause began with and the one just in
    // front (absent equals absent), so re-activating either keeps the pause.
    if (m_pause && m_pause->kind == TemporaryPauseState::Case::untilApplicationSwitch
        && next != m_pause->startedWithProcessIdentifier && next != previous)
        m_pause.reset();
    publishSnapshot();
}

} // namespace quenmira
