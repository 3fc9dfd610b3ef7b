#pragma once

#include "foundation/Json.h"

namespace quenmira {

// One level of the two effects, as fractions. The store enforces the ranges; the record does not.
struct ComfortLevel {
    // The strongest dimming allowed: a strength runs from 0 (none) to this.
    static constexpr double maximumStrength = 0.8;

    double strength = 0; // dimming, 0 (none) to maximumStrength
    double warmth = 0;   // 0 (none) to 1 (full)

    // A strength within 0...maximumStrength; NaN and infinities become fallback first.
    static double clampedStrength(double strength, double fallback = 0)
    {
        return clampFinite(strength, 0, maximumStrength, fallback);
    }

    // Strength within 0...maximumStrength and warmth within 0...1; what is not a finite number
    // becomes 0.
    ComfortLevel clamped() const { return {clampedStrength(strength), clampFinite(warmth, 0, 1, 0)}; }

    bool operator==(const ComfortLevel &) const = default;
};

} // namespace quenmira
