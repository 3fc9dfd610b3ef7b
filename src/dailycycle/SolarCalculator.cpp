/*
 * Computes solar noon, sunrise, sunset and civil twilight for the local calendar day that holds an
 * instant. The declination and the equation of time are evaluated once, for local noon, and used
 * for the whole day. Events are first worked out as minutes from local midnight: solar noon, then
 * pairs at equal distance on either side of it, taken from an hour angle. localDate turns those
 * minutes into instants in the zone.
 */
#include "dailycycle/SolarCalculator.h"

#include "dailycycle/LocalTime.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quenmira {

namespace {

constexpr double degreesToRadians = std::numbers::pi / 180.0;
constexpr double sunriseZenith = 90.833;
constexpr double civilZenith = 96.0;

} // namespace

SolarEvents SolarCalculator::events(const QDateTime &date, const SolarCoordinates &coordinates,
                                    const QTimeZone &zone) const
{
    const QDate day = localtime::localDate(date, zone);
    const QDateTime dayStart = localtime::startOfDay(day, zone);
    const QDateTime localNoon = localDate(720, dayStart, zone);
    const SolarTerms terms = solarTerms(localNoon, zone);
    const double zoneMinutes = zone.offsetFromUtc(localNoon) / 60.0;
    // The sun moves one degree in 4 minutes. At longitude 10 (east is positive), with an equation
    // of time of 0 and an offset of 60 minutes, noon is 720 - 40 + 60 = 740, or 12:20.
    const double noon = 720 - 4 * coordinates.longitude - terms.equationOfTimeMinutes + zoneMinutes;

    SolarEvents result;
    result.localDate = dayStart;
    result.coordinates = coordinates;
    result.timeZoneIdentifier = QString::fromUtf8(zone.id());
    result.solarNoon = localDate(noon, dayStart, zone);

    const HourAngle rise = hourAngleDegrees(coordinates.latitude, terms.declinationRadians, sunriseZenith);
    switch (rise.kind) {
    case HourAngleKind::value:
        result.condition = SolarDaylightCondition::normal;
        // An hour angle of 90 degrees is 360 minutes, so a noon of 740 gives 380 (06:20) and 1100
        // (18:20).
        result.sunrise = localDate(noon - 4 * rise.degrees, dayStart, zone);
        result.sunset = localDate(noon + 4 * rise.degrees, dayStart, zone);
        break;
    case HourAngleKind::sunAlwaysAbove:
        result.condition = SolarDaylightCondition::polarDay;
        break;
    case HourAngleKind::sunNeverReaches:
        result.condition = SolarDaylightCondition::polarNight;
        break;
    }

    // Civil twilight is independent of sunrise: a polar night can still have a civil dawn.
    const HourAngle civil = hourAngleDegrees(coordinates.latitude, terms.declinationRadians, civilZenith);
    if (civil.kind == HourAngleKind::value) {
        result.civilDawn = localDate(noon - 4 * civil.degrees, dayStart, zone);
        result.civilDusk = localDate(noon + 4 * civil.degrees, dayStart, zone);
    }
    return result;
}

// dayStart supplies only the date: minutes count from 00:00 on the clock even where the day begins
// later because the clocks skipped midnight.
QDateTime SolarCalculator::localDate(double minutes, const QDateTime &dayStart, const QTimeZone &zone)
{
    // Tested before the cast below, because converting a double outside the range of qint64 is
    // undefined.
    if (!std::isfinite(minutes) || std::abs(minutes) > 1e9)
        return dayStart;
    const qint64 seconds = qint64(std::trunc(minutes * 60));
    return localtime::dateTimeWithCarry(localtime::localDate(dayStart, zone), seconds, zone);
}

SolarCalculator::SolarTerms SolarCalculator::solarTerms(const QDateTime &date, const QTimeZone &zone)
{
    const QDateTime local = date.toTimeZone(zone.isValid() ? zone : QTimeZone::utc());
    const int ordinal = local.date().isValid() ? local.date().dayOfYear() : 1;
    const QTime t = local.time().isValid() ? local.time() : QTime(0, 0);
    const double hours = t.hour() + t.minute() / 60.0 + t.second() / 3600.0;

    // Fractional year in radians (2 pi / 365, also in leap years).
    const double g = 0.01721420632103996 * (ordinal - 1 + (hours - 12) / 24);
    const double equationOfTime = 229.18
        * (0.000075 + 0.001868 * std::cos(g) - 0.032077 * std::sin(g) - 0.014615 * std::cos(2 * g)
           - 0.040849 * std::sin(2 * g));
    const double declination = 0.006918 - 0.399912 * std::cos(g) + 0.070257 * std::sin(g)
        - 0.006758 * std::cos(2 * g) + 0.000907 * std::sin(2 * g) - 0.002697 * std::cos(3 * g)
        + 0.00148 * std::sin(3 * g);
    return {equationOfTime, declination};
}

SolarCalculator::HourAngle SolarCalculator::hourAngleDegrees(double latitude, double declinationRadians,
                                                              double zenithDegrees)
{
    // At the poles cos(latitude) would be 0: stay just short of them.
    const double phi = std::clamp(latitude, -89.999999, 89.999999) * degreesToRadians;
    const double zenith = zenithDegrees * degreesToRadians;
    const double x = (std::cos(zenith) - std::sin(declinationRadians) * std::sin(phi))
        / (std::cos(declinationRadians) * std::cos(phi));
    // acos is defined only from -1 to 1; outside that range the sun does not cross the zenith
    // angle on that day. On the equator with declination 0 and a zenith of 96, x is cos(96
    // degrees) and the result is 96.
    if (x > 1)
        return {HourAngleKind::sunNeverReaches, 0};
    if (x < -1)
        return {HourAngleKind::sunAlwaysAbove, 0};
    return {HourAngleKind::value, std::acos(x) / degreesToRadians};
}

} // namespace quenmira
