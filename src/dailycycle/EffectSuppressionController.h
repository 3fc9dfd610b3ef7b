#pragma once

#include "dailycycle/EffectSuppressionSnapshot.h"
#include "dailycycle/FrontmostApplicationProviding.h"
#include "foundation/Clock.h"
#include "foundation/Scheduler.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

namespace quenmira {

class DailyCycleController;
class QuenmiraState;

// Switches the effects off for a while without switching the application off: a timed pause, a
// pause until the next switch to another application, and the excluded applications, which switch
// the effects off while one of them is in front. Whenever the answer to "suppressed?" changes, it
// sets the store's isEffectSuppressed flag and tells the daily cycle, which fades to zero or back.
class EffectSuppressionController : public QObject
{
    Q_OBJECT
public:
    using FrontmostApplicationProvider = std::function<std::optional<FrontmostApplicationIdentity>()>;

    // The longest sleep of the timed pause between two refreshes of the snapshot.
    static constexpr Duration pauseRefreshInterval = std::chrono::seconds(30);

    // workspace: the source of activations (may be null: no activations). An absent
    // frontmostApplicationProvider asks the workspace. scheduler: the pause timer (default: the
    // production scheduler). Subscribes to the store's excluded applications (later changes only,
    // delivered on a later turn of the event loop); nothing is published before start().
    EffectSuppressionController(QuenmiraState &state,
                                DailyCycleController &dailyCycleController,
                                FrontmostApplicationProviding *workspace,
                                Clock nowProvider,
                                FrontmostApplicationProvider frontmostApplicationProvider = {},
                                Scheduler *scheduler = nullptr,
                                QObject *parent = nullptr);
    ~EffectSuppressionController() override;

    const EffectSuppressionSnapshot &snapshot() const { return m_snapshot; }

    // Once: records the frontmost application, follows activations, publishes.
    void start();
    // A timed pause of seconds (only > 0 counts); replaces any pause.
    void pause(double seconds);
    // Paused until another application comes to the front; replaces any pause.
    void pauseUntilApplicationSwitch();
    // Ends a pause; an excluded application in front keeps the effects off.
    void resumeEffects();

    // Tells which other processes draw this application's windows (the daily-cycle window runs in
    // a process of its own): a window of theirs in front is this application in front, as one of
    // this process's own is. Asked at each activation; unset, there are none.
    void setOwnWindowProcesses(std::function<bool(qint64 processIdentifier)> isOwnWindowProcess);

Q_SIGNALS:
    // Emitted on every publication, also when the snapshot did not change.
    void snapshotChanged(const quenmira::EffectSuppressionSnapshot &snapshot);

private:
    void publishSnapshot();
    void startPauseTask(const QDateTime &until);
    void runPauseTask(const QDateTime &until);
    void handleFrontmostApplicationChange(const std::optional<FrontmostApplicationIdentity> &application);
    // The application as this controller counts it: a window of one of this application's other
    // processes is this process's.
    std::optional<FrontmostApplicationIdentity> asApplication(std::optional<FrontmostApplicationIdentity> application) const;

    EffectSuppressionSnapshot m_snapshot;
    QuenmiraState &m_state;
    DailyCycleController &m_dailyCycleController;
    QPointer<FrontmostApplicationProviding> m_workspace;
    Clock m_nowProvider;
    FrontmostApplicationProvider m_frontmostApplicationProvider;
    std::function<bool(qint64)> m_isOwnWindowProcess;
    Scheduler &m_scheduler;
    std::optional<FrontmostApplicationIdentity> m_currentFrontmostApplication;
    std::optional<TemporaryPauseState> m_pause;
    ScheduledCall m_pauseTask;
    QMetaObject::Connection m_activationObserver;
    QMetaObject::Connection m_exclusionsSubscription;
    bool m_lastAppliedSuppression = false;
    bool m_isStarted = false;
};

} // namespace quenmira
