#pragma once

#include <QSet>
#include <QString>

namespace quenmira {

// The user's settings for ambient adaptation: how much extra dimming and warmth a dark room adds,
// how often the sensors are read, the lux range over which the extras fade in, and the sensors the
// user switched off.
struct AmbientLightSettings
{
    bool isEnabled = true;
    double maximumExtraDimming = 0.1;    // fraction added at darkness factor 1
    double maximumExtraWarmth = 0.1;     // fraction added at darkness factor 1
    double pollingIntervalSeconds = 5;   // time between two sensor reads
    double fullEffectLux = 1;            // at or below: darkness factor 1
    double adaptationStartLux = 20;      // at or above: darkness factor 0
    QSet<QString> disabledSensorIDs;     // AmbientLightSensorReading::id values

    // The defaults above (the same as a default-constructed value).
    static AmbientLightSettings defaults() { return {}; }

    // Brings every number into its range, in place: extras to [0, 0.5], polling interval to
    // [2, 60] s, full-effect lux to [0.1, 999.9], then the start lux to at least 0.1 above the
    // full-effect lux and at most 1000. A value that is NaN or infinite takes its default first.
    // isEnabled and disabledSensorIDs are left alone.
    void normalize();

    bool operator==(const AmbientLightSettings &) const = default;
};

// The darkness computation.
namespace AmbientLightAdjustment {

// 1 at or below the full-effect lux, 0 at or above the start lux, and in between falling linearly
// in the logarithm of lux (0.5 at the geometric mean of the two). A lux that is NaN or infinite
// gives 0.
double darknessFactor(double lux, const AmbientLightSettings &settings);

} // namespace AmbientLightAdjustment

} // namespace quenmira
