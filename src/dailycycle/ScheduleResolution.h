#pragma once

#include "core/ComfortLevel.h"
#include "core/DailyCycleSettings.h"
#include "core/LearningExample.h"
#include "core/LearningModelConfiguration.h"
#include "dailycycle/DailyCyclePhase.h"

#include <QDateTime>
#include <QList>
#include <QTimeZone>

#include <optional>

namespace quenmira {

// The phase and level the schedule asks for at one moment.
struct ResolvedComfort {
    DailyCyclePhase phase = DailyCyclePhase::day;
    ComfortLevel level;    // strength within 0..0.8, warmth within 0..1
    QDateTime evaluatedAt; // the moment that was resolved

    bool operator==(const ResolvedComfort &) const = default;
};

// Schedule resolution: pure functions of the settings and a moment.
//
// Each effect ramps up linearly from its evening start over its ramp-up (at most 180 minutes) to
// its night strength, holds it, and ends at the earliest, in clock order after midnight, of the
// wake time, the mode's latest end (06:00 in Manual mode, the "Effects off by" time in Automatic
// mode) and an optional extra end (the local sunrise). Times are wall-clock times in the given
// zone: on the night the clocks go forward the skipped hour simply does not occur, on the night
// they go back the repeated hour is resolved twice alike, and the end stays at its wall time.
namespace ScheduleResolution {

struct EffectiveSchedule {
    DailyCyclePhase phase = DailyCyclePhase::day;
    ComfortLevel level;

    bool operator==(const EffectiveSchedule &) const = default;
};

// The moment `at` in the zone. In Automatic mode with Learning on, the night strengths are the
// learned ones and, once tonight holds a correction, the level is that correction.
// morningCutoffMinutes is the optional extra end (the sunrise minute of the day).
ResolvedComfort resolved(const DailyCycleSettings &settings, const QDateTime &at, const QTimeZone &zone,
                         bool learningEnabled, const QList<LearningExample> &learningExamples,
                         const LearningModelConfiguration &learningConfiguration,
                         std::optional<int> morningCutoffMinutes);

// The schedule of the settings' mode at a fractional minute of the day. latestMorningEffectMinutes
// replaces the mode's default latest end when given.
EffectiveSchedule resolvedEffectiveSchedule(const DailyCycleSettings &settings, double minuteOfDay,
                                            std::optional<int> morningCutoffMinutes,
                                            std::optional<int> latestMorningEffectMinutes);

} // namespace ScheduleResolution

} // namespace quenmira
