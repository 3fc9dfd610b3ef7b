#pragma once

namespace quenmira {

// The evening ramp of one effect in the manual profile.
struct EveningSchedule {
    int eveningStartMinutes = 0;   // time of day the ramp starts, 0..1439
    int rampUpDurationMinutes = 0; // length of the linear ramp from zero, 0..180
    double nightStrength = 0;      // level held after the ramp: 0..0.8 for dimming, 0..1 for warmth

    bool operator==(const EveningSchedule &) const = default;
};

} // namespace quenmira
