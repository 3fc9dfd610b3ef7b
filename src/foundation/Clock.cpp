#include "foundation/Clock.h"

#include <optional>

namespace quenmira {

Clock systemClock()
{
    return [] { return QDateTime::currentDateTimeUtc(); };
}

namespace {

// Building the system's zone looks it up afresh each time (the environment, the zone file, the
// zone's rules): the zone is kept until the system's setting may have changed.
std::optional<QTimeZone> &keptSystemTimeZone()
{
    static std::optional<QTimeZone> zone;
    return zone;
}

} // namespace

QTimeZone systemTimeZone()
{
    std::optional<QTimeZone> &zone = keptSystemTimeZone();
    if (!zone)
        zone = QTimeZone::systemTimeZone();
    return *zone;
}

void systemTimeZoneMayHaveChanged()
{
    keptSystemTimeZone().reset();
}

} // namespace quenmira
