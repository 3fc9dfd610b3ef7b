#pragma once

#include "core/DisplayEffectRangeSettings.h"
#include "foundation/Scheduler.h"

#include <algorithm>

namespace quenmira {

// The level, the effect range and the engine's timing constants.
struct UniformDisplayDimmingConfiguration {
    double strength = 0.4;
    double warmth = 0.0;
    DisplayEffectRangeSettings effectRange;
    int maintenanceFramesPerSecond = 10;
    double transferTableVerificationTolerance = 0.002;
    double externalLUTStabilityDurationSeconds = 1.0;
    double externalLUTConflictResetDurationSeconds = 5.0;
    double comfortTransitionDurationSeconds = 2.0;
    int comfortTransitionFramesPerSecond = 30;

    bool operator==(const UniformDisplayDimmingConfiguration &) const = default;

    // The pace of the maintenance ticks, and of the frames of a catch-up (a rate below one counts
    // as one).
    Period maintenancePeriod() const { return Period::perSecond(std::max(1, maintenanceFramesPerSecond)); }
    Period comfortTransitionPeriod() const { return Period::perSecond(std::max(1, comfortTransitionFramesPerSecond)); }
};

} // namespace quenmira
