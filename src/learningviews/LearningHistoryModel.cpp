/*
 * Rebuilds the learned profile from the store on each request, groups its contributions by local
 * day, and passes importance edits and the reset to the store through changeLearning(). No derived
 * data is cached: four store signals are merged into changed(), after which a reader has to ask
 * again. The state kept here is which days are expanded and which page shows, and each has its own
 * signal. Clock, zone and confirmation are injected callables, called anew at each use.
 */
#include "learningviews/LearningHistoryModel.h"

#include "core/QuenmiraState.h"
#include "dailycycle/DailyCycleController.h"
#include "dailycycle/LocalTime.h"

#include <QLocale>

#include <algorithm>

namespace quenmira {

LearningHistoryModel::LearningHistoryModel(QuenmiraState &state, DailyCycleController &dailyCycleController,
                                           Clock clock, TimeZoneSource zone,
                                           ConfirmReset confirmReset, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_dailyCycleController(dailyCycleController)
    , m_clock(std::move(clock))
    , m_zone(std::move(zone))
    , m_confirmReset(std::move(confirmReset))
{
    // The lambda takes no arguments, so signals with different parameters can share it. Passing
    // this as the context ends the connections together with the model.
    const auto notify = [this] { Q_EMIT changed(); };
    connect(&m_state, &QuenmiraState::learningExamplesChanged, this, notify);
    connect(&m_state, &QuenmiraState::learningModelConfigurationChanged, this, notify);
    connect(&m_state, &QuenmiraState::isLearningEnabledChanged, this, notify);
    connect(&m_state, &QuenmiraState::comfortSettingsChanged, this, notify);
    connect(&m_dailyCycleController, &DailyCycleController::snapshotChanged, this,
            &LearningHistoryModel::currentLevelChanged);
}

PersonalizedAutomaticProfile LearningHistoryModel::learningProfile() const
{
    const QTimeZone zone = m_zone();
    const QDateTime now = m_clock();
    // addDays() keeps the local clock time, so across a clock change the step is 23 or 25 hours,
    // not 24. Only when that gives no valid time are plain 86400 seconds added.
    QDateTime reference = now.toTimeZone(zone).addDays(1);
    if (!reference.isValid())
        reference = now.addSecs(86400);
    return PersonalizedAutomaticProfile(m_state.comfortSettings(), m_state.learningExamples(),
                                        m_state.learningModelConfiguration(), reference, zone);
}

QList<LearningHistoryModel::DayGroup> LearningHistoryModel::dayGroups() const
{
    const QTimeZone zone = m_zone();
    QList<DayGroup> groups;
    for (const auto &contribution : learningProfile().contributions) {
        // The day depends on the zone: a correction recorded at 23:30 UTC falls on the next day in
        // a zone two hours ahead.
        const QDate day = localtime::localDate(contribution.example.recordedAt, zone);
        // Contributions are appended in the profile's order, and the sort below moves whole groups
        // only, so the order within a day is the profile's own.
        auto it = std::find_if(groups.begin(), groups.end(), [&](const DayGroup &g) { return g.day == day; });
        if (it == groups.end())
            groups.append({day, {contribution}});
        else
            it->contributions.append(contribution);
    }
    std::stable_sort(groups.begin(), groups.end(), [](const DayGroup &a, const DayGroup &b) { return a.day > b.day; });
    return groups;
}

QString LearningHistoryModel::dayTitle(const QDate &day, const QLocale &locale) const
{
    if (day == localtime::localDate(m_clock(), m_zone()))
        return QStringLiteral("Today");
    return locale.toString(day, QLocale::LongFormat);
}

ComfortLevel LearningHistoryModel::currentLevel() const
{
    return m_dailyCycleController.snapshot().currentLevel;
}

qsizetype LearningHistoryModel::recordCount() const
{
    return m_state.learningExamples().size();
}

QString LearningHistoryModel::emptyHistoryHint() const
{
    if (!m_state.isLearningEnabled())
        return QStringLiteral("Learning is off. Turn it on in the Daily Cycle window, and the corrections you make in "
                              "the evening in Automatic mode are saved here.");
    return QStringLiteral("The corrections you make in the evening in Automatic mode are saved here, and Quenmira "
                          "learns the levels you prefer from them.");
}

LearningImportance LearningHistoryModel::importance(const QUuid &id) const
{
    for (const LearningExample &example : m_state.learningExamples())
        if (example.id == id)
            return example.importance;
    // An unknown id reads the same as a stored normal importance; callers can't tell the two
    // apart.
    return LearningImportance::normal;
}

void LearningHistoryModel::setImportance(const QUuid &id, LearningImportance importance)
{
    changeLearning([&] { m_state.setLearningExampleImportance(id, importance); });
}

void LearningHistoryModel::toggleExpanded(const QDate &day)
{
    // remove() reports whether the day was in the set, so one call both tests for an expanded day
    // and collapses it.
    if (!m_expandedDays.remove(day))
        m_expandedDays.insert(day);
    Q_EMIT expandedDaysChanged();
}

void LearningHistoryModel::setShowsModelSettings(bool shows)
{
    // Setting the current value again emits nothing, so a view that writes back what it was just
    // told starts no loop.
    if (shows == m_showsModelSettings)
        return;
    m_showsModelSettings = shows;
    Q_EMIT showsModelSettingsChanged(shows);
}

void LearningHistoryModel::changeLearning(const std::function<void()> &write)
{
    // No preview is this page's to end: a pending correction stays on the displays until it is
    // committed, and a page's running preview until its owner ends it. The store hands the new
    // data to the daily cycle, with the immediate policy.
    write();
}

void LearningHistoryModel::resetHistoryIfConfirmed()
{
    // A missing callback counts as a refusal: without a way to ask, nothing is deleted.
    if (!m_confirmReset || !m_confirmReset())
        return;
    changeLearning([this] { m_state.resetLearningExamples(); });
}

} // namespace quenmira
