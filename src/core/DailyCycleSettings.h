#pragma once

#include "core/ComfortLevel.h"
#include "core/ComfortMode.h"
#include "core/EveningSchedule.h"

#include <QtGlobal>

namespace quenmira {

// The complete schedule of the daily cycle. Times of day are minutes after local midnight
// (0..1439), durations minutes, strengths fractions. The store enforces the ranges.
struct DailyCycleSettings {
    ComfortMode mode = ComfortMode::manual;
    // Loaded and shown in diagnostics; drives no effect.
    ComfortLevel manual{0.4, 0.0};
    // Manual profile.
    int bedtimeMinutes = 1380;
    int wakeTimeMinutes = 420;
    // Automatic schedule.
    int automaticBedtimeMinutes = 1380;
    int automaticWakeTimeMinutes = 420;
    int automaticEveningStartMinutes = 1140;
    int automaticMorningCutoffMinutes = 360; // 0..720
    int automaticRampUpDurationMinutes = 180;
    double automaticDimmingNightStrength = 0.1;
    double automaticWarmthNightStrength = 0.55;
    // Manual profile, per effect. Both evening starts always hold the same value.
    EveningSchedule dimming{1140, 120, 0.4};
    EveningSchedule warmth{1140, 120, 0.4};

    bool operator==(const DailyCycleSettings &) const = default;

    static const DailyCycleSettings &defaults();

    // A time brought into one day: x mod 1440, never negative.
    static int wrapMinutesOfDay(qint64 minutes);

    // The rules a schedule of bedtime, wake time and evening start must keep: the night (wake time
    // minus bedtime, around the clock) lasts shortestNight to longestNight minutes inclusive, and
    // the evening start lies strictly between the wake time and the bedtime, going forward from
    // the wake time. A check names the first rule broken, with the times wrapped into a day.
    struct ScheduleCheck {
        enum class Broken { none, nightLength, eveningStart };
        static constexpr int shortestNight = 330;
        static constexpr int longestNight = 720;

        Broken broken = Broken::none;
        int bedtimeMinutes = 0;
        int wakeTimeMinutes = 0;
        int eveningStartMinutes = 0;
        int nightMinutes = 0;
    };
    // Any integers; wrapped into a day first.
    static ScheduleCheck checkSchedule(qint64 bedtimeMinutes, qint64 wakeTimeMinutes, qint64 eveningStartMinutes);
    static bool isValidSchedule(qint64 bedtimeMinutes, qint64 wakeTimeMinutes, qint64 eveningStartMinutes);
};

} // namespace quenmira
