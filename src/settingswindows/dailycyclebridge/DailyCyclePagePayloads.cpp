/*
 * Turns the settings store, the daily cycle and the learning session into the JSON that the page
 * coordinator sends. Each payload is built afresh from those objects and nothing is cached, so
 * comparing with what was sent before is left to the caller, which uses the text from jsonText.
 * The configuration combines a manual and an automatic profile made by one shared builder, while
 * the level of the moment comes from separate, smaller payloads. Unit conversion goes through two
 * helpers, so times and levels have the same form in nearly every payload; the confirmation's hour
 * is the exception.
 */
#include "settingswindows/dailycyclebridge/DailyCyclePagePayloads.h"

#include "core/DailyCycleSettingRows.h"
#include "core/QuenmiraState.h"
#include "dailycycle/DailyCycleController.h"
#include "dailycycle/EffectSuppressionController.h"
#include "dailycycle/LearningAdjustmentSession.h"
#include "dailycycle/PersonalizedAutomaticProfile.h"

#include <QJsonDocument>

namespace quenmira {

namespace {

// Takes fractions and converts them here, so callers must not pass percent. A learning preference
// and the current level share this shape.
QJsonObject levelObject(double warmth, double dimming)
{
    return {{QStringLiteral("warmth"), DailyCyclePagePayloads::percent(warmth)},
            {QStringLiteral("dimming"), DailyCyclePagePayloads::percent(dimming)}};
}

// How far the page may move one effect's handle: its full effect at most this many hours after the
// evening start, its night level at most this percent.
QJsonObject effectLimits(const DailyCycleRows::Minutes &rampUp, const DailyCycleRows::Fraction &nightStrength)
{
    // The ramp limit is a length counted from the evening start, not a time of day: a maximum of
    // 90 minutes gives 1.5. Dividing by 60.0 keeps the half hour that integer division would drop.
    return {{QStringLiteral("rampUpHours"), rampUp.maximum / 60.0},
            {QStringLiteral("level"), DailyCyclePagePayloads::percent(nightStrength.maximum)}};
}

} // namespace

// The three objects are held by reference and must outlive this one. The clock and the calendar
// are kept as callables and asked again for each payload that needs them, so a changed time zone
// shows up in the next one.
DailyCyclePagePayloads::DailyCyclePagePayloads(const QuenmiraState &state,
                                               const DailyCycleController &dailyCycleController,
                                               const LearningAdjustmentSession &learningAdjustmentSession,
                                               Clock nowProvider, TimeZoneSource calendar)
    : m_state(state)
    , m_dailyCycleController(dailyCycleController)
    , m_learningAdjustmentSession(learningAdjustmentSession)
    , m_nowProvider(std::move(nowProvider))
    , m_calendar(std::move(calendar))
{
}

// Keeps an evening that runs past midnight in ascending order: 23:00 is 23.0 and 01:30 is 25.5.
// The boundary itself is not shifted, so minute 239 gives about 27.98 while minute 240 gives 4.0.
double DailyCyclePagePayloads::pageHours(qint64 minutes)
{
    const double hours = DailyCycleSettings::wrapMinutesOfDay(minutes) / 60.0;
    return hours < 4.0 ? hours + 24.0 : hours;
}

// Rounding here would hide small steps of a fade, because the coordinator skips a push whose text
// equals the last one.
double DailyCyclePagePayloads::percent(double fraction)
{
    return fraction * 100.0;
}

QJsonObject DailyCyclePagePayloads::profilePayload(
    const DailyCycleSettings &settings, bool useEffectiveValues,
    const std::optional<std::pair<EveningSchedule, EveningSchedule>> &warmthAndDimming)
{
    // Both conditions are needed for the automatic times, so a caller that wants them while the
    // stored mode is manual has to pass a copy with the mode changed.
    const bool automatic = useEffectiveValues && settings.mode == ComfortMode::automatic;
    const int wake = automatic ? settings.automaticWakeTimeMinutes : settings.wakeTimeMinutes;
    const int bedtime = automatic ? settings.automaticBedtimeMinutes : settings.bedtimeMinutes;
    // The manual profile's dimming start serves both effects on the page.
    const int evening = automatic ? settings.automaticEveningStartMinutes : settings.dimming.eveningStartMinutes;
    // Depends on useEffectiveValues alone, not on the mode as the times above do.
    const double effectsOffBy = useEffectiveValues ? pageHours(settings.automaticMorningCutoffMinutes) : 6.0;
    const double eveningHours = pageHours(evening);

    // The ramps and strengths come from the given pair first, then from the automatic settings,
    // and otherwise from the stored manual schedules.
    EveningSchedule warmth = settings.warmth;
    EveningSchedule dimming = settings.dimming;
    if (warmthAndDimming) {
        warmth = warmthAndDimming->first;
        dimming = warmthAndDimming->second;
    } else if (automatic) {
        warmth = {evening, settings.automaticRampUpDurationMinutes, settings.automaticWarmthNightStrength};
        dimming = {evening, settings.automaticRampUpDurationMinutes, settings.automaticDimmingNightStrength};
    }
    // Only the ramp and the strength are read from the schedule; its own evening start is ignored
    // in favour of the shared one. The sum is not wrapped, so it stays on the page's scale: a
    // start at 23:00 with a 120 minute ramp gives 25.0.
    const auto effect = [eveningHours](const EveningSchedule &schedule) {
        return QJsonObject{{QStringLiteral("time"), eveningHours + schedule.rampUpDurationMinutes / 60.0},
                           {QStringLiteral("level"), percent(schedule.nightStrength)}};
    };
    return {
        {QStringLiteral("schedule"),
         QJsonObject{{QStringLiteral("wake"), pageHours(wake)},
                     {QStringLiteral("evening"), eveningHours},
                     {QStringLiteral("bedtime"), pageHours(bedtime)}}},
        {QStringLiteral("effectsOffBy"), effectsOffBy},
        {QStringLiteral("effects"),
         QJsonObject{{QStringLiteral("warmth"), effect(warmth)}, {QStringLiteral("dimming"), effect(dimming)}}},
    };
}

QJsonObject DailyCyclePagePayloads::configurationPayload() const
{
    // One reference time for everything below.
    const QDateTime now = m_nowProvider();
    const QTimeZone zone = m_calendar();

    // A copy with the mode forced, so the automatic profile is filled in even while the manual
    // mode is active, and the store is left unchanged.
    DailyCycleSettings automaticSettings = m_state.comfortSettings();
    automaticSettings.mode = ComfortMode::automatic;
    const bool learningOn = m_state.isLearningEnabled();
    // With Learning off the profile is given no examples, although the stored ones are kept.
    const PersonalizedAutomaticProfile profile(automaticSettings,
                                               learningOn ? m_state.learningExamples() : QList<LearningExample>{},
                                               m_state.learningModelConfiguration(), now, zone);

    std::optional<LearningExample> sessionPreference;
    if (learningOn)
        sessionPreference = PersonalizedAutomaticProfile::currentSessionPreference(
            m_state.learningExamples(), now, automaticSettings.automaticWakeTimeMinutes,
            automaticSettings.automaticMorningCutoffMinutes, zone);
    const auto &pending = m_learningAdjustmentSession.pendingAdjustment();

    QJsonObject learning{
        {QStringLiteral("enabled"), learningOn},
        {QStringLiteral("onboardingCompleted"), m_state.hasCompletedLearningOnboarding()},
        {QStringLiteral("recordingAvailable"),
         !m_state.isEffectSuppressed() && m_dailyCycleController.isLearningWindowOpen(now)},
        {QStringLiteral("pending"), pending.has_value()},
    };
    // A correction still pending wins over the session's stored preference. With neither, the key
    // is left out rather than set to null. The pending level's strength is what the page calls
    // dimming.
    if (pending)
        learning.insert(QStringLiteral("currentPreference"), levelObject(pending->level.warmth, pending->level.strength));
    else if (sessionPreference)
        learning.insert(QStringLiteral("currentPreference"),
                        levelObject(sessionPreference->warmth, sessionPreference->dimming));

    const AmbientLightSnapshot &ambient = m_dailyCycleController.ambientLightSnapshot();
    // Unlike the preference, a missing lux or source name is sent as an explicit null, so these
    // keys are always present.
    const QJsonObject ambientLight{
        {QStringLiteral("enabled"), m_state.ambientLightSettings().isEnabled},
        {QStringLiteral("status"), rawValue(ambient.status)},
        {QStringLiteral("available"), m_dailyCycleController.ambientLightSensorStatus() != AmbientLightStatus::unsupported},
        {QStringLiteral("lux"), ambient.smoothedLux ? QJsonValue(*ambient.smoothedLux) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("sourceName"), ambient.sourceName ? QJsonValue(*ambient.sourceName) : QJsonValue(QJsonValue::Null)},
    };

    QJsonObject payload{
        {QStringLiteral("mode"), rawString(m_state.comfortSettings().mode)},
        {QStringLiteral("enabled"), m_state.isEnabled()},
        {QStringLiteral("learning"), learning},
        {QStringLiteral("ambientLight"), ambientLight},
        {QStringLiteral("manual"), profilePayload(m_state.comfortSettings(), false, std::nullopt)},
        {QStringLiteral("automatic"),
         profilePayload(automaticSettings, true, std::pair{profile.warmth, profile.dimming})},
        {QStringLiteral("limits"),
         QJsonObject{{QStringLiteral("warmth"), effectLimits(DailyCycleRows::warmthRampUp, DailyCycleRows::warmthNightStrength)},
                     {QStringLiteral("dimming"),
                      effectLimits(DailyCycleRows::dimmingRampUp, DailyCycleRows::dimmingNightStrength)}}},
    };
    // The same words as the tray menu's status line, counted down from now.
    std::optional<QString> suppression;
    if (m_effectSuppression) {
        // Works on a copy, so moving the evaluation time to now leaves the controller's own
        // snapshot as it was. The resulting text is part of the configuration, so a changed label
        // makes the next unforced push send the whole state.
        EffectSuppressionSnapshot snapshot = m_effectSuppression->snapshot();
        snapshot.evaluatedAt = now;
        suppression = snapshot.statusLabel();
    }
    payload.insert(QStringLiteral("suppression"), suppression ? QJsonValue(*suppression) : QJsonValue(QJsonValue::Null));
    payload.insert(QStringLiteral("trayAvailable"), m_isTrayAvailable ? m_isTrayAvailable() : true);
    if (const auto &coordinates = m_state.solarLocation().coordinates)
        payload.insert(QStringLiteral("coordinates"), QJsonObject{{QStringLiteral("latitude"), coordinates->latitude},
                                                                  {QStringLiteral("longitude"), coordinates->longitude}});
    // The current level is left out on purpose: the coordinator compares this object's text, and a
    // level inside it would turn each step of a fade into a full push. It adds the level after the
    // comparison.
    return payload;
}

QJsonObject DailyCyclePagePayloads::currentLevelPayload(const std::optional<DailyCycleSnapshot> &snapshot) const
{
    // A given snapshot takes precedence, so a caller can send the exact level it was handed. A
    // warmth of 0.5 with a strength of 0.25 becomes 50 and 25.
    const ComfortLevel level = snapshot.value_or(m_dailyCycleController.snapshot()).currentLevel;
    return levelObject(level.warmth, level.strength);
}

QJsonObject DailyCyclePagePayloads::currentPayload(const std::optional<DailyCycleSnapshot> &snapshot) const
{
    return {{QStringLiteral("enabled"), m_state.isEnabled()},
            {QStringLiteral("current"), currentLevelPayload(snapshot)}};
}

// Expects the example to be in the store already, since the confidence is worked out from the
// stored list and then asked about this one. Minute 90 is sent as hour 1.5 here, where pageHours
// would give 25.5.
QJsonObject DailyCyclePagePayloads::confirmationPayload(const LearningExample &example) const
{
    DailyCycleSettings automaticSettings = m_state.comfortSettings();
    automaticSettings.mode = ComfortMode::automatic;
    // Learned from every stored example, whether Learning is on or not: the new one is among them.
    const PersonalizedAutomaticProfile profile(automaticSettings, m_state.learningExamples(),
                                               m_state.learningModelConfiguration(), m_nowProvider(), m_calendar());
    const LearningConfidence confidence = profile.confidence.message(example);
    return {
        {QStringLiteral("id"), example.id.toString(QUuid::WithoutBraces).toUpper()},
        {QStringLiteral("hour"), example.minuteOfDay / 60.0},
        {QStringLiteral("importance"), rawString(example.importance)},
        {QStringLiteral("confidence"), displayText(confidence.label())},
        {QStringLiteral("title"), confidence.messageTitle()},
        {QStringLiteral("body"), confidence.messageBody()},
    };
}

// The text is placed unquoted as the argument of a script call and is also parsed back when the
// coordinator compares configurations, so it has to remain plain JSON.
QString DailyCyclePagePayloads::jsonText(const QJsonObject &payload)
{
    // QJsonObject keeps its keys sorted, so equal payloads give equal texts.
    return QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact));
}

} // namespace quenmira
