/*
 * Drives three effect limits and a timed preview on the displays. Limits are read from and written
 * to the shared state, whose change signal is forwarded as changed(), so no copy is held here. The
 * preview is a small state machine: togglePreview() or setPreviewScope() hands a level to the
 * daily cycle controller, restartPreviewTimer() arms a one-second call, and tick() rearms it until
 * stopPreview() clears the level. While a preview runs, each edit of a limit or scope starts the
 * countdown afresh.
 */
#include "settingswindows/advancedsettings/EffectRangeSettingsModel.h"

#include "core/QuenmiraState.h"
#include "dailycycle/DailyCycleController.h"

#include <chrono>
#include <cmath>

namespace quenmira {

const QList<EffectRangeSettingsModel::PreviewScope> &EffectRangeSettingsModel::allScopes()
{
    static const QList<PreviewScope> scopes{PreviewScope::warmth, PreviewScope::dimming, PreviewScope::together};
    return scopes;
}

QString EffectRangeSettingsModel::title(PreviewScope scope)
{
    switch (scope) {
    case PreviewScope::warmth:
        return QStringLiteral("Warmth");
    case PreviewScope::dimming:
        return QStringLiteral("Dimming");
    case PreviewScope::together:
        return QStringLiteral("Together");
    }
    return {};
}

ComfortLevel EffectRangeSettingsModel::level(PreviewScope scope)
{
    switch (scope) {
    case PreviewScope::warmth:
        return {0, 1};
    case PreviewScope::dimming:
        return {ComfortLevel::maximumStrength, 0};
    case PreviewScope::together:
        return {ComfortLevel::maximumStrength, 1};
    }
    return {};
}

QString EffectRangeSettingsModel::idleDescription(PreviewScope scope)
{
    switch (scope) {
    case PreviewScope::warmth:
        return QStringLiteral("Shows Warmth 100% without dimming.");
    case PreviewScope::dimming:
        return QStringLiteral("Shows Dimming 100% without added warmth.");
    case PreviewScope::together:
        return QStringLiteral("Shows both 100% limits together.");
    }
    return {};
}

const QList<EffectRangeSettingsModel::Limit> &EffectRangeSettingsModel::allLimits()
{
    static const QList<Limit> limits{Limit::greenRemaining, Limit::blueRemaining, Limit::outputRemaining};
    return limits;
}

QString EffectRangeSettingsModel::title(Limit limit)
{
    switch (limit) {
    case Limit::greenRemaining:
        return QStringLiteral("Green remaining");
    case Limit::blueRemaining:
        return QStringLiteral("Blue remaining");
    case Limit::outputRemaining:
        return QStringLiteral("Output remaining");
    }
    return {};
}

double EffectRangeSettingsModel::maximum(Limit limit)
{
    return limit == Limit::outputRemaining ? 0.5 : 1.0;
}

// Rounds to the nearest whole percent, halves away from zero: 0.125 becomes 12.5 and then 13. NaN
// and infinities read as 0, because llround has no defined result for them.
QString EffectRangeSettingsModel::percentText(double fraction, const QLocale &locale)
{
    const qint64 percent = std::isfinite(fraction) ? std::llround(fraction * 100) : 0;
    return locale.toString(percent) + locale.percent();
}

QString EffectRangeSettingsModel::trackStartText(const QLocale &locale)
{
    return percentText(0, locale);
}

QString EffectRangeSettingsModel::trackEndText(Limit limit, const QLocale &locale)
{
    const double top = maximum(limit);
    return top < 1 ? QStringLiteral("Maximum ") + percentText(top, locale) : percentText(top, locale);
}

EffectRangeSettingsModel::EffectRangeSettingsModel(QuenmiraState &state, DailyCycleController &dailyCycleController,
                                                   Scheduler &scheduler, QObject *parent)
    : QObject(parent), m_state(state), m_dailyCycleController(dailyCycleController), m_scheduler(scheduler)
{
    connect(&m_state, &QuenmiraState::effectRangeSettingsChanged, this, &EffectRangeSettingsModel::changed);
}

// Ends the preview directly instead of calling stopPreview(), so changed() is not emitted from an
// object being destroyed. The pending call is cancelled first because its lambda captures this.
EffectRangeSettingsModel::~EffectRangeSettingsModel()
{
    m_previewTask.cancel();
    if (m_isPreviewing)
        m_dailyCycleController.clearPreview(this);
}

double EffectRangeSettingsModel::value(Limit limit) const
{
    const DisplayEffectRangeSettings &range = m_state.effectRangeSettings();
    switch (limit) {
    case Limit::greenRemaining:
        return range.greenRemainingAtFullWarmth;
    case Limit::blueRemaining:
        return range.blueRemainingAtFullWarmth;
    case Limit::outputRemaining:
        return range.outputRemainingAtFullDimming;
    }
    return 0;
}

// The write reaches listeners through the state's own signal; the restart below adds a changed()
// of its own and happens even when the stored value stays the same.
void EffectRangeSettingsModel::setValue(Limit limit, double value)
{
    switch (limit) {
    case Limit::greenRemaining:
        m_state.setEffectRangeGreenRemaining(value);
        break;
    case Limit::blueRemaining:
        m_state.setEffectRangeBlueRemaining(value);
        break;
    case Limit::outputRemaining:
        m_state.setEffectRangeOutputRemaining(value);
        break;
    }
    if (m_isPreviewing)
        restartPreviewTimer();
}

// A press that has not moved the slider yet stores nothing, so setValue() would not extend the
// preview; this does.
void EffectRangeSettingsModel::beginDrag()
{
    if (m_isPreviewing)
        restartPreviewTimer();
}

void EffectRangeSettingsModel::restoreDefaults()
{
    m_state.resetEffectRangeSettings();
    if (m_isPreviewing)
        restartPreviewTimer();
}

void EffectRangeSettingsModel::setPreviewScope(PreviewScope scope)
{
    // Compared before the assignment overwrites the old scope. When idle, picking the same scope
    // again emits nothing; during a preview it still sends the level and gives a full countdown.
    const bool changedScope = scope != m_previewScope;
    m_previewScope = scope;
    if (m_isPreviewing) {
        m_dailyCycleController.setPreviewLevel(level(scope), this);
        restartPreviewTimer();
    } else if (changedScope) {
        Q_EMIT changed();
    }
}

void EffectRangeSettingsModel::togglePreview()
{
    if (m_isPreviewing) {
        stopPreview();
        return;
    }
    // Set before the calls below, since restartPreviewTimer() emits changed() and listeners then
    // read the button title and status from this flag.
    m_isPreviewing = true;
    m_dailyCycleController.setPreviewLevel(level(m_previewScope), this);
    restartPreviewTimer();
}

void EffectRangeSettingsModel::restartPreviewTimer()
{
    // Cancelling first keeps a single countdown chain: an earlier call left pending would make
    // tick() run twice a second.
    m_previewTask.cancel();
    m_previewSecondsRemaining = previewSeconds;
    m_previewTask = m_scheduler.after(std::chrono::seconds(1), [this] { tick(); });
    Q_EMIT changed();
}

// With 30 seconds set, the first 29 calls leave 29 down to 1 and rearm; the thirtieth reaches 0
// and stops.
void EffectRangeSettingsModel::tick()
{
    // The last decrement and the end of the preview happen in one step: 0:01 is followed by the
    // idle text, never by 0:00.
    --m_previewSecondsRemaining;
    if (m_previewSecondsRemaining < 1) {
        stopPreview();
        return;
    }
    m_previewTask = m_scheduler.after(std::chrono::seconds(1), [this] { tick(); });
    Q_EMIT changed();
}

void EffectRangeSettingsModel::stopPreview()
{
    m_previewTask.cancel();
    if (!m_isPreviewing)
        return;
    m_isPreviewing = false;
    m_previewSecondsRemaining = previewSeconds;
    // Only the preview this page set is ended; a newer one of someone else stays.
    m_dailyCycleController.clearPreview(this);
    Q_EMIT changed();
}

QString EffectRangeSettingsModel::previewButtonTitle() const
{
    return m_isPreviewing ? QStringLiteral("Stop Preview") : QStringLiteral("Preview on All Displays");
}

QString EffectRangeSettingsModel::previewStatus() const
{
    if (!m_isPreviewing)
        return idleDescription(m_previewScope) + QStringLiteral(" Preview stops automatically after 30 seconds.");
    // Pads to two digits, so 5 gives 0:05. The minute is a fixed 0, which holds only while
    // previewSeconds is below 60; the idle text above names 30 seconds literally and must follow
    // that constant too.
    return QStringLiteral("Previewing on all displays · Stops in 0:%1 · Press Esc to stop")
        .arg(m_previewSecondsRemaining, 2, 10, QLatin1Char('0'));
}

} // namespace quenmira
