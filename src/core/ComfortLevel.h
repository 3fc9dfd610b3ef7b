#pragma once

namespace quenmira {

// One level of the two effects, as fractions. The store enforces the ranges; the record does not.
struct ComfortLevel {
    double strength = 0; // dimming, 0 (none) to 0.8 (the strongest allowed)
    double warmth = 0;   // 0 (none) to 1 (full)

    bool operator==(const ComfortLevel &) const = default;
};

} // namespace quenmira
