/*
 * Computes where a fade stands: 1 s into a 4 s fade from 0.4 to 0.8 the strength is 0.5.
 */
#include "dailycycle/ComfortTransition.h"

#include "foundation/Json.h"

#include <algorithm>

namespace quenmira {

ComfortLevel ComfortTransition::level(const QDateTime &date) const
{
    // Written as a negation so a NaN duration also gives the target.
    if (!(duration > 0))
        return target;
    double p = startedAt.msecsTo(date) / 1000.0 / duration;
    p = clampFinite(p, 0, 1, 0);
    return ComfortLevel{start.strength + (target.strength - start.strength) * p,
                        start.warmth + (target.warmth - start.warmth) * p}
        .clamped();
}

} // namespace quenmira
