#pragma once

#include "core/ComfortLevel.h"
#include "core/LearningExample.h"
#include "foundation/Clock.h"
#include "foundation/Scheduler.h"

#include <QDateTime>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QTimeZone>

#include <optional>

namespace quenmira {

class DailyCycleController;
class QuenmiraState;

// Where a learning correction was made.
enum class LearningAdjustmentSource {
    direct,     // on the daily-cycle web page
    automation, // through automation
};

// One tuning session of evening corrections to the automatic level. The first change captures what
// the schedule recommended; each change shows its level as a preview at once and restarts the commit
// timer (10 s after the last change, 60 s once automation took part); when the timer runs out, or on
// an explicit commit, the session becomes one learning example, stored and learned from at once.
// A change of the on/off switch, the Learning switch, the daily-cycle settings or the suppression
// state drops a pending session.
class LearningAdjustmentSession : public QObject
{
    Q_OBJECT
public:
    struct PendingAdjustment
    {
        ComfortLevel level;            // the latest level submitted, clamped
        ComfortLevel recommendedLevel; // captured at the session's first change
        bool changedWarmth = false;
        bool changedDimming = false;
        bool includesAutomation = false;
        QDateTime deadline;            // when the correction is committed

        bool operator==(const PendingAdjustment &) const = default;
    };

    // calendar: the zone the example's minute of the day is taken in. scheduler: the commit timer
    // (default: the production scheduler). Starts observing the store at once.
    LearningAdjustmentSession(QuenmiraState &state,
                              DailyCycleController &dailyCycleController,
                              TimeZoneSource calendar,
                              Clock nowProvider,
                              Duration directDebounceDuration,
                              Duration automationDebounceDuration,
                              Scheduler *scheduler = nullptr,
                              QObject *parent = nullptr);
    ~LearningAdjustmentSession() override;

    // Records one change; false (after dropping any open session) when corrections are not
    // available now.
    bool submit(ComfortLevel level, bool changedWarmth, bool changedDimming, LearningAdjustmentSource source);
    // Ends the session now; the example stored, if any.
    std::optional<LearningExample> commitPending();
    // Drops the pending session and ends its preview (anyone else's stays).
    void cancel();

    // Corrections are offered only while on, learning, not suppressed, in Automatic mode and in the
    // evening or night of the schedule.
    bool isAvailable(const QDateTime &date) const;

    const std::optional<PendingAdjustment> &pendingAdjustment() const { return m_pendingAdjustment; }
    const std::optional<LearningExample> &lastCommittedExample() const { return m_lastCommittedExample; }
    // How long after the last change a session commits: direct changes only, or once automation
    // took part.
    Duration directDebounceDuration() const { return m_directDebounceDuration; }
    Duration automationDebounceDuration() const { return m_automationDebounceDuration; }

Q_SIGNALS:
    void pendingAdjustmentChanged(const std::optional<quenmira::LearningAdjustmentSession::PendingAdjustment> &pending);
    void lastCommittedExampleChanged(const std::optional<quenmira::LearningExample> &example);

private:
    void restartCommitTimer();
    void observeLearningContext();
    void setPendingAdjustment(std::optional<PendingAdjustment> pending);

    QuenmiraState &m_state;
    DailyCycleController &m_dailyCycleController;
    TimeZoneSource m_calendar;
    Clock m_nowProvider;
    Duration m_directDebounceDuration;
    Duration m_automationDebounceDuration;
    Scheduler &m_scheduler;
    ScheduledCall m_commitTask;
    QList<QMetaObject::Connection> m_stateSubscriptions;
    std::optional<PendingAdjustment> m_pendingAdjustment;
    std::optional<LearningExample> m_lastCommittedExample;
};

} // namespace quenmira
