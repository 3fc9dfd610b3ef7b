#include "core/AmbientLightSettings.h"

#include "foundation/Json.h"

#include <cmath>

namespace quenmira {

void AmbientLightSettings::normalize()
{
    const AmbientLightSettings d = defaults();
    maximumExtraDimming = clampFinite(maximumExtraDimming, 0, 0.5, d.maximumExtraDimming);
    maximumExtraWarmth = clampFinite(maximumExtraWarmth, 0, 0.5, d.maximumExtraWarmth);
    pollingIntervalSeconds = clampFinite(pollingIntervalSeconds, 2, 60, d.pollingIntervalSeconds);
    fullEffectLux = clampFinite(fullEffectLux, 0.1, 999.9, d.fullEffectLux);

    if (!std::isfinite(adaptationStartLux))
        adaptationStartLux = d.adaptationStartLux;
    // At least 0.1 lux above the full effect (the tolerance keeps 0.3 over 0.2 as written rather
    // than raising it by a rounding error).
    if (adaptationStartLux < fullEffectLux + 0.1 - 1e-9)
        adaptationStartLux = fullEffectLux + 0.1;
    if (adaptationStartLux > 1000)
        adaptationStartLux = 1000;
}

double AmbientLightAdjustment::darknessFactor(double lux, const AmbientLightSettings &settings)
{
    const double full = settings.fullEffectLux;
    const double start = settings.adaptationStartLux;
    if (!std::isfinite(lux))
        return 0;
    if (lux <= full)
        return 1;
    if (lux >= start)
        return 0;
    const double factor = (std::log(start) - std::log(lux)) / (std::log(start) - std::log(full));
    // Settings that were never normalised can make the ratio meaningless; treat that as no darkness.
    if (!std::isfinite(factor) || factor <= 0)
        return 0;
    return factor > 1 ? 1 : factor;
}

} // namespace quenmira
