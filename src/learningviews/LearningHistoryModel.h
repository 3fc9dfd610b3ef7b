#pragma once

#include "core/ComfortLevel.h"
#include "core/LearningImportance.h"
#include "dailycycle/PersonalizedAutomaticProfile.h"
#include "foundation/Clock.h"

#include <QDate>
#include <QList>
#include <QObject>
#include <QSet>
#include <QUuid>

#include <functional>

class QLocale;

namespace quenmira {

class DailyCycleController;
class QuenmiraState;

// What the Learning history page shows and does, without widgets: the learned profile rebuilt from
// the store, the saved corrections grouped by day, the importance of each, the reset, and the
// hand-over of the learning data to the daily cycle after every change. The learning-model settings
// page uses the same profile and hand-over. Main thread only.
class LearningHistoryModel : public QObject
{
    Q_OBJECT
public:
    // Asks the user to confirm the reset; true to go ahead. Production shows a warning dialog.
    using ConfirmReset = std::function<bool()>;

    struct DayGroup {
        QDate day; // the local calendar day
        QList<PersonalizedAutomaticProfile::Contribution> contributions; // newest first

        bool operator==(const DayGroup &) const = default;
    };

    LearningHistoryModel(QuenmiraState &state, DailyCycleController &dailyCycleController, Clock clock,
                         TimeZoneSource zone, ConfirmReset confirmReset,
                         QObject *parent = nullptr);

    QuenmiraState &state() const { return m_state; }
    DailyCycleController &dailyCycleController() const { return m_dailyCycleController; }
    QDateTime now() const { return m_clock(); }
    QTimeZone zone() const { return m_zone(); }

    // A new learned profile from the store's settings, examples and configuration.
    PersonalizedAutomaticProfile learningProfile() const;
    // The profile's contributions by local day of recordedAt, latest day first.
    QList<DayGroup> dayGroups() const;
    // "Today", else the day in the locale's long date format.
    QString dayTitle(const QDate &day, const QLocale &locale) const;

    // The level on the displays now.
    ComfortLevel currentLevel() const;

    // Saved examples in the store, and the "N records" text.
    qsizetype recordCount() const;
    // What the history says while it is empty: how corrections come to be saved, and where Learning
    // is switched on while it is off.
    QString emptyHistoryHint() const;
    bool canReset() const { return recordCount() > 0; }

    // The stored importance of an example (Normal when no example has the id); setting it stores it
    // and re-learns at once.
    LearningImportance importance(const QUuid &id) const;
    void setImportance(const QUuid &id, LearningImportance importance);

    // The days whose rows are shown; none at first, never stored.
    bool isExpanded(const QDate &day) const { return m_expandedDays.contains(day); }
    void toggleExpanded(const QDate &day);

    // Whether the tab shows the learning-model settings page instead of the history.
    bool showsModelSettings() const { return m_showsModelSettings; }
    void setShowsModelSettings(bool shows);

    // Makes a change of the learning data in the store (write), which the daily cycle re-learns from
    // at once, without a fade. A preview that shows stays: it is its owner's to end.
    void changeLearning(const std::function<void()> &write);

    // Asks for confirmation; only when given, deletes every saved example and re-learns.
    void resetHistoryIfConfirmed();

Q_SIGNALS:
    // The store published learning data or settings the pages show.
    void changed();
    // The daily cycle published a snapshot (the level on the displays may have changed).
    void currentLevelChanged();
    void expandedDaysChanged();
    void showsModelSettingsChanged(bool shows);

private:
    QuenmiraState &m_state;
    DailyCycleController &m_dailyCycleController;
    Clock m_clock;
    TimeZoneSource m_zone;
    ConfirmReset m_confirmReset;
    QSet<QDate> m_expandedDays;
    bool m_showsModelSettings = false;
};

} // namespace quenmira
