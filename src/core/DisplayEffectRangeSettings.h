#pragma once

#include "foundation/Json.h"

namespace quenmira {

// What 100 % of each effect means: the green and blue scales left at full warmth (no dimming),
// and the scale of all three channels left at full dimming (strength 0.8).
struct DisplayEffectRangeSettings {
    double greenRemainingAtFullWarmth = 0.3;
    double blueRemainingAtFullWarmth = 0.3;
    double outputRemainingAtFullDimming = 0.5;

    bool operator==(const DisplayEffectRangeSettings &) const = default;

    // Green and blue within 0...1, output within 0...0.5; a value that is not finite takes its default.
    DisplayEffectRangeSettings clamped() const
    {
        const DisplayEffectRangeSettings defaults;
        return {clampFinite(greenRemainingAtFullWarmth, 0, 1, defaults.greenRemainingAtFullWarmth),
                clampFinite(blueRemainingAtFullWarmth, 0, 1, defaults.blueRemainingAtFullWarmth),
                clampFinite(outputRemainingAtFullDimming, 0, 0.5, defaults.outputRemainingAtFullDimming)};
    }
};

} // namespace quenmira
