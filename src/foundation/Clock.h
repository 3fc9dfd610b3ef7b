#pragma once

#include <QDateTime>
#include <QTimeZone>

#include <functional>

namespace quenmira {

// Returns the current wall-clock date. Injected everywhere so tests control time.
using Clock = std::function<QDateTime()>;

// The real wall clock (UTC-based QDateTime; convert with a QTimeZone where local time matters).
Clock systemClock();

// The zone local times of day are built in. Production: the system zone.
QTimeZone systemTimeZone();

} // namespace quenmira
