#pragma once

#include <QDateTime>
#include <QTimeZone>

#include <functional>

namespace quenmira {

// Returns the current wall-clock date. Injected everywhere so tests control time.
using Clock = std::function<QDateTime()>;

// The real wall clock (UTC-based QDateTime; convert with a QTimeZone where local time matters).
Clock systemClock();

// The zone local times of day are built in. Production: the system's zone, built once and again
// only after systemTimeZoneMayHaveChanged(). Main thread only.
QTimeZone systemTimeZone();
// The system's zone setting may have changed (the platform tells): the next systemTimeZone() asks
// the system again.
void systemTimeZoneMayHaveChanged();

// Gives the zone to build local times in, asked afresh at every use. A fixed zone converts to it
// implicitly; system() follows a change of the system's zone while the program runs.
class TimeZoneSource
{
public:
    TimeZoneSource(QTimeZone fixed) // NOLINT(google-explicit-constructor): a fixed zone is a source
        : m_zone([zone = std::move(fixed)] { return zone; })
    {
    }
    explicit TimeZoneSource(std::function<QTimeZone()> zone) : m_zone(std::move(zone)) {}

    static TimeZoneSource system() { return TimeZoneSource(&systemTimeZone); }

    QTimeZone operator()() const { return m_zone(); }

private:
    std::function<QTimeZone()> m_zone;
};

} // namespace quenmira
