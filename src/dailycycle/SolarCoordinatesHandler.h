#pragma once

#include "core/SolarCoordinates.h"
#include "foundation/Clock.h"

#include <functional>

namespace quenmira {

class QuenmiraState;

// What the location controller does with a fix: save it in the store with source "system" and the
// current date; the daily cycle takes it from there (and re-applies with a fade while it is on).
// Holds the store weakly: once it is gone, a fix is dropped.
std::function<void(const SolarCoordinates &)> makeSolarCoordinatesHandler(QuenmiraState *state, Clock nowProvider);

} // namespace quenmira
