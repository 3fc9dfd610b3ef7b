/*
 * Works out the phase and level for one moment. resolved turns the instant into a minute of the
 * local day and, with Learning on in Automatic mode, writes the learned schedules into a copy of
 * the settings; both paths then go through resolvedEffectiveSchedule. That picks one common end,
 * evaluates dimming and warmth separately and merges their states. Outside the day phase, a
 * correction from the current session finally replaces the level.
 */
#include "dailycycle/ScheduleResolution.h"

#include "dailycycle/LocalTime.h"
#include "dailycycle/PersonalizedAutomaticProfile.h"
#include "foundation/Json.h"

#include <algorithm>
#include <cmath>

namespace quenmira::ScheduleResolution {

namespace {

constexpr int minutesPerDay = 1440;
constexpr int longestRamp = 180;

struct EffectState {
    double level = 0;
    bool inWindow = false;
    bool ramping = false;
};

// Works in minutes since the evening start, modulo a day, so a window over midnight needs no
// special case: start 1260 and end 360 give a window of 540, and minute 60 is 240 minutes into it.
// A start equal to the end gives an empty window, and the effect stays off.
EffectState evaluate(const EveningSchedule &schedule, double m, int end)
{
    const int start = DailyCycleSettings::wrapMinutesOfDay(schedule.eveningStartMinutes);
    const int window = DailyCycleSettings::wrapMinutesOfDay(qint64(end) - start);
    double elapsed = std::fmod(m - start, double(minutesPerDay));
    if (elapsed < 0)
        elapsed += minutesPerDay;

    EffectState state;
    if (window <= 0 || elapsed >= window)
        return state;
    state.inWindow = true;
    const int ramp = std::min(schedule.rampUpDurationMinutes, longestRamp);
    // Requiring at least 1 also keeps a zero ramp out of the division. Strength 0.6 with a ramp of
    // 60 gives 0.15 after 15 minutes.
    if (schedule.rampUpDurationMinutes >= 1 && elapsed < ramp) {
        state.ramping = true;
        state.level = schedule.nightStrength * elapsed / ramp;
    } else {
        state.level = schedule.nightStrength;
    }
    return state;
}

} // namespace

EffectiveSchedule resolvedEffectiveSchedule(const DailyCycleSettings &settings, double minuteOfDay,
                                            std::optional<int> morningCutoffMinutes,
                                            std::optional<int> latestMorningEffectMinutes)
{
    double m = std::fmod(minuteOfDay, double(minutesPerDay));
    if (!std::isfinite(m))
        m = 0;
    if (m < 0)
        m += minutesPerDay;

    const bool manual = settings.mode == ComfortMode::manual;
    const int wake = manual ? settings.wakeTimeMinutes : settings.automaticWakeTimeMinutes;
    const int defaultLatestEnd = manual ? 360 : settings.automaticMorningCutoffMinutes;
    const int cutoff = morningCutoffMinutes ? DailyCycleSettings::wrapMinutesOfDay(*morningCutoffMinutes) : wake;
    const int latest = latestMorningEffectMinutes.value_or(defaultLatestEnd);
    const int end = DailyCycleSettings::wrapMinutesOfDay(std::min({wake, cutoff, latest}));

    EveningSchedule dimming = settings.dimming;
    EveningSchedule warmth = settings.warmth;
    if (!manual) {
        dimming = {settings.automaticEveningStartMinutes, settings.automaticRampUpDurationMinutes,
                   settings.automaticDimmingNightStrength};
        warmth = {settings.automaticEveningStartMinutes, settings.automaticRampUpDurationMinutes,
                  settings.automaticWarmthNightStrength};
    }
    const EffectState d = evaluate(dimming, m, end);
    const EffectState w = evaluate(warmth, m, end);

    EffectiveSchedule result;
    result.level = ComfortLevel{d.level, w.level}.clamped();
    // One effect still ramping is enough, even if the other already holds its night strength.
    if (d.ramping || w.ramping)
        result.phase = DailyCyclePhase::transitioningToNight;
    else if (d.inWindow || w.inWindow)
        result.phase = DailyCyclePhase::night;
    else
        result.phase = DailyCyclePhase::day;
    return result;
}

ResolvedComfort resolved(const DailyCycleSettings &settings, const QDateTime &at, const QTimeZone &zone,
                         bool learningEnabled, const QList<LearningExample> &learningExamples,
                         const LearningModelConfiguration &learningConfiguration,
                         std::optional<int> morningCutoffMinutes)
{
    const double m = localtime::minuteOfDay(at, zone);
    EffectiveSchedule schedule;
    if (!learningEnabled || settings.mode == ComfortMode::manual) {
        schedule = resolvedEffectiveSchedule(settings, m, morningCutoffMinutes, std::nullopt);
    } else {
        const PersonalizedAutomaticProfile profile(settings, learningExamples, learningConfiguration, at, zone);
        DailyCycleSettings learned = settings;
        // Manual mode makes the resolver read the per-effect schedules; in Automatic mode it would
        // rebuild them from the settings and drop the learned strengths.
        learned.mode = ComfortMode::manual;
        learned.bedtimeMinutes = settings.automaticBedtimeMinutes;
        learned.wakeTimeMinutes = settings.automaticWakeTimeMinutes;
        learned.dimming = profile.dimming;
        learned.warmth = profile.warmth;
        // The latest end is passed explicitly because the copy is in Manual mode, whose default of
        // 360 would otherwise apply.
        schedule = resolvedEffectiveSchedule(learned, m, morningCutoffMinutes, settings.automaticMorningCutoffMinutes);

        // An extra end of 300 can close the schedule before a session end of 360; without this
        // test the correction would apply again until then.
        if (schedule.phase != DailyCyclePhase::day) {
            // Tonight's own correction wins over the learned profile until the night ends.
            const auto tonight = PersonalizedAutomaticProfile::currentSessionPreference(
                learningExamples, at, settings.automaticWakeTimeMinutes, settings.automaticMorningCutoffMinutes, zone);
            if (tonight) {
                schedule.level = ComfortLevel{tonight->dimming, tonight->warmth}.clamped();
                schedule.phase = DailyCyclePhase::night;
            }
        }
    }
    return ResolvedComfort{schedule.phase, schedule.level, at};
}

} // namespace quenmira::ScheduleResolution
