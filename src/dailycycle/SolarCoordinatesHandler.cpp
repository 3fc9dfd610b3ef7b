#include "dailycycle/SolarCoordinatesHandler.h"

#include "core/QuenmiraState.h"
#include "dailycycle/DailyCycleController.h"

#include <QPointer>

namespace quenmira {

std::function<void(const SolarCoordinates &)> makeSolarCoordinatesHandler(QuenmiraState *state,
                                                                          DailyCycleController *dailyCycleController,
                                                                          Clock nowProvider)
{
    return [state = QPointer<QuenmiraState>(state), cycle = QPointer<DailyCycleController>(dailyCycleController),
            now = std::move(nowProvider)](const SolarCoordinates &coordinates) {
        if (state)
            state->setSolarCoordinates(coordinates, SolarLocationSource::system, now());
        if (cycle)
            cycle->updateSolarCoordinates(coordinates);
    };
}

} // namespace quenmira
