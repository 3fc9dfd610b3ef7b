/*
 * Checks the sunrise and sunset calculation against known times and in places where some events do
 * not occur. SolarCalculator::events takes an instant, coordinates and a time zone and returns the
 * events of that local date with a condition; sunrise, sunset and both civil twilights are
 * optional, while solar noon is a plain value. The static localDate, tested on its own, turns
 * minutes of the day into an instant. The first tests cover the coordinate and location types.
 */
#include "dailycycle/SolarCalculator.h"

#include <QJsonDocument>
#include <QTest>

#include <cmath>
#include <limits>

using namespace quenmira;

namespace {

const QTimeZone berlin("Europe/Berlin");
const SolarCoordinates berlinCoordinates{52.52, 13.405};
const SolarCoordinates svalbard{78.22, 15.65};

QDateTime local(QDate date, QTime time, const QTimeZone &zone = berlin)
{
    return QDateTime(date, time, zone);
}

} // namespace

class TestSolarCalculator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void coordinatesAreCheckedOnConstruction_data()
    {
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        QTest::addColumn<bool>("accepted");
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("latitude 91") << 91.0 << 0.0 << false;
        QTest::newRow("longitude 181") << 0.0 << 181.0 << false;
        QTest::newRow("latitude -90.0001") << -90.0001 << 0.0 << false;
        // Ordering comparisons with NaN are false, so a check written as "less than -90 or greater
        // than 90" would let it through. The check has to ask whether the value lies inside the
        // range.
        QTest::newRow("NaN latitude") << std::nan("") << 0.0 << false;
        QTest::newRow("infinite longitude") << 0.0 << inf << false;
        // Both limits belong to the range: exactly 90 and -180 are accepted.
        QTest::newRow("bounds") << 90.0 << -180.0 << true;
        QTest::newRow("Berlin") << 52.52 << 13.405 << true;
    }
    void coordinatesAreCheckedOnConstruction()
    {
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        QFETCH(bool, accepted);
        const auto c = SolarCoordinates::make(latitude, longitude);
        QCOMPARE(c.has_value(), accepted);
        if (accepted)
            QCOMPARE(*c, (SolarCoordinates{latitude, longitude}));
    }

    void coordinatesJsonTakesNumbersAsTheyAre()
    {
        const SolarCoordinates c{52.52, 13.405};
        QCOMPARE(SolarCoordinates::fromJson(c.toJson()), c);
        // JSON is read without the range check of make: 95 and -200 come back unchanged and the
        // extra key is ignored. A missing number, or one given as a string, yields no value.
        const auto wide = QJsonDocument::fromJson(R"({"latitude": 95, "longitude": -200, "x": 1})").object();
        QCOMPARE(SolarCoordinates::fromJson(wide), (SolarCoordinates{95, -200}));
        QVERIFY(!SolarCoordinates::fromJson(QJsonDocument::fromJson(R"({"latitude": 1})").object()));
        QVERIFY(!SolarCoordinates::fromJson(QJsonDocument::fromJson(R"({"latitude": "1", "longitude": 2})").object()));
    }

    void locationSourceRawValues()
    {
        QCOMPARE(rawValue(SolarLocationSource::manual), QStringLiteral("manual"));
        QCOMPARE(rawValue(SolarLocationSource::system), QStringLiteral("system"));
        QCOMPARE(solarLocationSourceFromRawValue(u"system"), SolarLocationSource::system);
        QVERIFY(!solarLocationSourceFromRawValue(u"System"));
        QCOMPARE(SolarLocationSettings::empty(), SolarLocationSettings{});
        QVERIFY(!SolarLocationSettings::empty().coordinates && !SolarLocationSettings::empty().updatedAt);
    }

    // Local reference times: sunrise, noon and sunset to the minute as commonly given for Berlin,
    // the rest from the NOAA solar calculator. Every event must lie within a minute of them.
    void berlinEventsMatchReferenceTimes_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QTime>("civilDawn");
        QTest::addColumn<QTime>("sunrise");
        QTest::addColumn<QTime>("solarNoon");
        QTest::addColumn<QTime>("sunset");
        QTest::addColumn<QTime>("civilDusk");
        QTest::newRow("21 June 2024") << QDate(2024, 6, 21) << QTime(3, 52, 56) << QTime(4, 42) << QTime(13, 7)
                                      << QTime(21, 33) << QTime(22, 23, 37);
        QTest::newRow("21 December 2024") << QDate(2024, 12, 21) << QTime(7, 33, 28) << QTime(8, 15) << QTime(12, 4, 40)
                                          << QTime(15, 54, 12) << QTime(16, 35, 53);
    }
    void berlinEventsMatchReferenceTimes()
    {
        QFETCH(QDate, date);
        QFETCH(QTime, civilDawn);
        QFETCH(QTime, sunrise);
        QFETCH(QTime, solarNoon);
        QFETCH(QTime, sunset);
        QFETCH(QTime, civilDusk);
        // The afternoon time serves to pick the date: the localDate checked below is the midnight
        // that began that day.
        const SolarEvents e = SolarCalculator().events(local(date, QTime(17, 45)), berlinCoordinates, berlin);
        QCOMPARE(e.condition, SolarDaylightCondition::normal);
        QCOMPARE(e.localDate, local(date, QTime(0, 0)));
        QCOMPARE(e.timeZoneIdentifier, QStringLiteral("Europe/Berlin"));
        QCOMPARE(e.coordinates, berlinCoordinates);
        // An absent event fails here instead of being dereferenced. Solar noon is not optional but
        // converts to the parameter type, so one helper serves all five events.
        const auto within = [&](const std::optional<QDateTime> &got, QTime want) {
            return got && std::abs(got->secsTo(local(date, want))) <= 60;
        };
        QVERIFY2(within(e.civilDawn, civilDawn), qPrintable(e.civilDawn.value_or(QDateTime()).toString()));
        QVERIFY2(within(e.sunrise, sunrise), qPrintable(e.sunrise.value_or(QDateTime()).toString()));
        QVERIFY2(within(e.solarNoon, solarNoon), qPrintable(e.solarNoon.toString()));
        QVERIFY2(within(e.sunset, sunset), qPrintable(e.sunset.value_or(QDateTime()).toString()));
        QVERIFY2(within(e.civilDusk, civilDusk), qPrintable(e.civilDusk.value_or(QDateTime()).toString()));
    }

    void polarDayAndNight()
    {
        const QTimeZone zone("Europe/Oslo");
        // At 78.22 degrees north the June sun stands about 78.22 + 23.44 - 90 = 11.7 degrees above
        // the horizon even at its lowest, so neither the horizon nor the civil twilight limit of
        // -6 degrees is crossed.
        const SolarEvents june = SolarCalculator().events(local(QDate(2024, 6, 21), QTime(12, 0), zone), svalbard, zone);
        QCOMPARE(june.condition, SolarDaylightCondition::polarDay);
        QVERIFY(!june.sunrise && !june.sunset && !june.civilDawn && !june.civilDusk);
        QCOMPARE(june.solarNoon.toTimeZone(zone).date(), QDate(2024, 6, 21));

        // In December the noon height is 90 - 78.22 - 23.44, about -11.7 degrees. That is below
        // -6, so even civil twilight is absent, unlike in the next test.
        const SolarEvents december = SolarCalculator().events(local(QDate(2024, 12, 21), QTime(12, 0), zone), svalbard, zone);
        QCOMPARE(december.condition, SolarDaylightCondition::polarNight);
        QVERIFY(!december.sunrise && !december.sunset && !december.civilDawn && !december.civilDusk);
        QVERIFY(december.solarNoon.isValid());
    }

    void polarNightCanStillHaveCivilTwilight()
    {
        // Tromsø in mid-December: the sun stays below the horizon but rises above -6 degrees.
        const QTimeZone zone("Europe/Oslo");
        // Noon height here is about 90 - 69.65 - 23.44 = -3.1 degrees, between the two limits. The
        // condition speaks of sunrise and sunset alone, so it can be polar night while both
        // twilights exist around noon.
        const SolarEvents e = SolarCalculator().events(local(QDate(2024, 12, 21), QTime(12, 0), zone), {69.65, 18.96}, zone);
        QCOMPARE(e.condition, SolarDaylightCondition::polarNight);
        QVERIFY(!e.sunrise && !e.sunset);
        QVERIFY(e.civilDawn && e.civilDusk && *e.civilDawn < e.solarNoon && e.solarNoon < *e.civilDusk);
    }

    void polesAreComputedWithoutDividingByZero()
    {
        const QTimeZone utc = QTimeZone::utc();
        const SolarCalculator calculator;
        const QDateTime june(QDate(2024, 6, 21), QTime(12, 0), utc);
        const QDateTime december(QDate(2024, 12, 21), QTime(12, 0), utc);
        // The cosine of the latitude is a divisor in the usual hour-angle formula and vanishes at
        // 90 degrees. The condition must still come out right, and the two poles must be opposite
        // in each season.
        QCOMPARE(calculator.events(june, {90, 0}, utc).condition, SolarDaylightCondition::polarDay);
        QCOMPARE(calculator.events(december, {90, 0}, utc).condition, SolarDaylightCondition::polarNight);
        QCOMPARE(calculator.events(june, {-90, 0}, utc).condition, SolarDaylightCondition::polarNight);
        QCOMPARE(calculator.events(december, {-90, 0}, utc).condition, SolarDaylightCondition::polarDay);
    }

    void minutesOutsideTheDayCarryIntoNeighbouringDays_data()
    {
        QTest::addColumn<double>("minutes");
        QTest::addColumn<QDateTime>("expected");
        const QDate day(2024, 6, 21);
        QTest::newRow("-10") << -10.0 << local(day.addDays(-1), QTime(23, 50));
        QTest::newRow("1450") << 1450.0 << local(day.addDays(1), QTime(0, 10));
        // -1450 is -2 * 1440 + 1430, so it falls two days back at 23:50. Truncating the division
        // towards zero would go back one day only.
        QTest::newRow("-1450") << -1450.0 << local(day.addDays(-2), QTime(23, 50));
        QTest::newRow("2890") << 2890.0 << local(day.addDays(2), QTime(0, 10));
        QTest::newRow("fraction truncated to seconds") << 754.5083 << local(day, QTime(12, 34, 30));
        // -0.5083 minutes is -30.498 seconds, truncated towards zero to -30 and then taken from
        // midnight. Wrapping into the previous day first and truncating afterwards would give
        // 23:59:29.
        QTest::newRow("negative fraction") << -0.5083 << local(day.addDays(-1), QTime(23, 59, 30));
    }
    void minutesOutsideTheDayCarryIntoNeighbouringDays()
    {
        QFETCH(double, minutes);
        QFETCH(QDateTime, expected);
        QCOMPARE(SolarCalculator::localDate(minutes, local(QDate(2024, 6, 21), QTime(0, 0)), berlin), expected);
    }

    void daylightSavingDaysKeepWallClockTimes_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QTime>("sunrise");
        QTest::addColumn<QTime>("solarNoon");
        QTest::addColumn<QTime>("sunset");
        // Sunrise at 06:42 is minute 402. Added to midnight as elapsed time it would land on
        // 07:42, because the hour from 02:00 to 03:00 is missing on this date.
        QTest::newRow("clocks go forward") << QDate(2024, 3, 31) << QTime(6, 42, 13) << QTime(13, 10, 22) << QTime(19, 39, 38);
        // Here the hour from 02:00 is repeated, so counting elapsed time would show 06:54 as
        // 05:54.
        QTest::newRow("clocks go back") << QDate(2024, 10, 27) << QTime(6, 54, 9) << QTime(11, 50, 9) << QTime(16, 45, 23);
    }
    void daylightSavingDaysKeepWallClockTimes()
    {
        // Minutes of the day are wall-clock minutes in the offset of local noon, not time elapsed
        // since midnight: on the days the clocks change nothing is off by an hour. (Near the
        // equinoxes the terms taken once at noon put sunset up to about a minute and a
        // quarter from the reference, hence two minutes here.)
        QFETCH(QDate, date);
        QFETCH(QTime, sunrise);
        QFETCH(QTime, solarNoon);
        QFETCH(QTime, sunset);
        const SolarEvents e = SolarCalculator().events(local(date, QTime(9, 0)), berlinCoordinates, berlin);
        QCOMPARE(e.localDate, local(date, QTime(0, 0)));
        QVERIFY(e.sunrise && std::abs(e.sunrise->secsTo(local(date, sunrise))) <= 120);
        QVERIFY(std::abs(e.solarNoon.secsTo(local(date, solarNoon))) <= 120);
        QVERIFY(e.sunset && std::abs(e.sunset->secsTo(local(date, sunset))) <= 120);
    }
};

QTEST_GUILESS_MAIN(TestSolarCalculator)
#include "tst_SolarCalculator.moc"
