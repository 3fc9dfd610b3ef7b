#pragma once

#include "core/ComfortLevel.h"

#include <QDateTime>

namespace quenmira {

// One fade between two levels.
struct ComfortTransition {
    ComfortLevel start;
    ComfortLevel target;
    QDateTime startedAt;
    double duration = 0; // seconds

    // The level at date: linear from start to target, the start before startedAt, the target
    // from the end on (and always when the duration is not positive).
    ComfortLevel level(const QDateTime &date) const;

    bool operator==(const ComfortTransition &) const = default;
};

} // namespace quenmira
