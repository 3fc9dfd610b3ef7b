#pragma once

#include "core/SolarCoordinates.h"
#include "foundation/Clock.h"

#include <functional>

namespace quenmira {

class DailyCycleController;
class QuenmiraState;

// What the location controller does with a fix: save it in the store with source "system" and the
// current date, then hand it to the daily cycle (which re-applies with a fade while it is on). Holds
// the store and the cycle weakly: whichever is gone is skipped.
std::function<void(const SolarCoordinates &)> makeSolarCoordinatesHandler(QuenmiraState *state,
                                                                          DailyCycleController *dailyCycleController,
                                                                          Clock nowProvider);

} // namespace quenmira
