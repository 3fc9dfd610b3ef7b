/*
 * Builds the callback that writes a location fix into the state store, reading the clock on each
 * call rather than when the callback is made.
 */
#include "dailycycle/SolarCoordinatesHandler.h"

#include "core/QuenmiraState.h"

#include <QPointer>

namespace quenmira {

std::function<void(const SolarCoordinates &)> makeSolarCoordinatesHandler(QuenmiraState *state, Clock nowProvider)
{
    return [state = QPointer<QuenmiraState>(state), now = std::move(nowProvider)](const SolarCoordinates &coordinates) {
        if (state)
            state->setSolarCoordinates(coordinates, SolarLocationSource::system, now());
    };
}

} // namespace quenmira
