#pragma once

#include "core/SolarCoordinates.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace quenmira {

enum class SolarDaylightCondition { normal, polarDay, polarNight };

// The sun's events of one local day.
struct SolarEvents {
    QDateTime localDate; // start of the local day
    SolarCoordinates coordinates;
    QString timeZoneIdentifier;
    SolarDaylightCondition condition = SolarDaylightCondition::normal;
    std::optional<QDateTime> civilDawn; // sun 6 degrees below the horizon, morning (zenith 96)
    std::optional<QDateTime> sunrise;   // apparent sunrise (zenith 90.833)
    QDateTime solarNoon;
    std::optional<QDateTime> sunset;
    std::optional<QDateTime> civilDusk;

    bool operator==(const SolarEvents &) const = default;
};

// Stateless sunrise and sunset calculator after the NOAA general solar position equations
// (fractional year, equation of time and declination by Fourier series, hour angle of a zenith).
class SolarCalculator
{
public:
    // The events of the local day (in zone) that holds date. Never fails.
    SolarEvents events(const QDateTime &date, const SolarCoordinates &coordinates, const QTimeZone &zone) const;

    // The instant `minutes` (fractional, truncated to whole seconds) after the start of the local
    // day dayStart; values outside the day carry into the neighbouring days.
    static QDateTime localDate(double minutes, const QDateTime &dayStart, const QTimeZone &zone);

private:
    struct SolarTerms {
        double equationOfTimeMinutes;
        double declinationRadians;
    };
    enum class HourAngleKind { value, sunAlwaysAbove, sunNeverReaches };
    struct HourAngle {
        HourAngleKind kind;
        double degrees;
    };

    static SolarTerms solarTerms(const QDateTime &date, const QTimeZone &zone);
    static HourAngle hourAngleDegrees(double latitude, double declinationRadians, double zenithDegrees);
};

} // namespace quenmira
