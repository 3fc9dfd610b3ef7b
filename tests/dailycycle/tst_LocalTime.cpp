/*
 * Checks the conversion between wall-clock times and instants on days when the clocks change. Most
 * cases use Berlin, where 31 March 2024 lacks the hour from 02:00 and 27 October 2024 has it
 * twice; expected instants are written in UTC, where neither happens.
 */
#include "dailycycle/LocalTime.h"

#include <QTest>

using namespace quenmira;

namespace {

const QTimeZone berlin("Europe/Berlin");

QDateTime utc(QDate date, QTime time)
{
    return QDateTime(date, time, QTimeZone::utc());
}

} // namespace

class TestLocalTime : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Berlin is one hour ahead of UTC in winter and two in summer, so 20:00 is 19:00 or 18:00 UTC.
    void wallTimesResolveToOneInstant_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QDateTime>("instant");
        const QDate spring(2024, 3, 31);
        const QDate autumn(2024, 10, 27);
        QTest::newRow("winter time") << QDate(2024, 1, 15) << QTime(20, 0) << utc(QDate(2024, 1, 15), QTime(19, 0));
        QTest::newRow("summer time") << QDate(2024, 6, 21) << QTime(20, 0) << utc(QDate(2024, 6, 21), QTime(18, 0));
        QTest::newRow("just before the gap") << spring << QTime(1, 59, 59) << utc(spring, QTime(0, 59, 59));
        // Skipped wall times move forward by the length of the gap.
        QTest::newRow("start of the gap") << spring << QTime(2, 0) << utc(spring, QTime(1, 0));
        QTest::newRow("inside the gap") << spring << QTime(2, 30) << utc(spring, QTime(1, 30));
        // The same instant as the start of the gap: 02:00 moved forward by an hour is 03:00 too,
        // so two wall times can share one instant.
        QTest::newRow("end of the gap") << spring << QTime(3, 0) << utc(spring, QTime(1, 0));
        // Repeated wall times take their first occurrence.
        QTest::newRow("start of the repeated hour") << autumn << QTime(2, 0) << utc(autumn, QTime(0, 0));
        QTest::newRow("inside the repeated hour") << autumn << QTime(2, 30) << utc(autumn, QTime(0, 30));
        // Two hours of real time after the first 02:00, since the repeated hour lies between them.
        QTest::newRow("after the repeated hour") << autumn << QTime(3, 0) << utc(autumn, QTime(2, 0));
    }
    void wallTimesResolveToOneInstant()
    {
        QFETCH(QDate, date);
        QFETCH(QTime, time);
        QFETCH(QDateTime, instant);
        const QDateTime got = localtime::dateTime(date, time, berlin);
        QVERIFY(got.isValid());
        QCOMPARE(got.toUTC(), instant);
    }

    void secondsCarryIntoNeighbouringDays()
    {
        const QDate day(2024, 3, 31);
        // 600 s before midnight is 23:50 of the day before; 87'000 s is a full 86'400 s day plus
        // 600 s, so 00:10 of the next.
        QCOMPARE(localtime::dateTimeWithCarry(day, -600, berlin), QDateTime(QDate(2024, 3, 30), QTime(23, 50), berlin));
        QCOMPARE(localtime::dateTimeWithCarry(day, 87'000, berlin), QDateTime(QDate(2024, 4, 1), QTime(0, 10), berlin));
        // 06:00 wall time on the short day is 06:00 summer time, five hours after midnight.
        const QDateTime six = localtime::dateTimeWithCarry(day, 6 * 3600, berlin);
        QCOMPARE(six.toUTC(), utc(day, QTime(4, 0)));
        // The seconds count along the wall clock. Adding 6 hours of real time to midnight would
        // give 07:00 on this day.
        QCOMPARE(localtime::startOfDay(day, berlin).secsTo(six), 5 * 3600);
    }

    void startOfDayWhenMidnightIsSkipped()
    {
        // São Paulo skipped from 00:00 to 01:00 on 4 November 2018: the day starts at 01:00.
        const QTimeZone saoPaulo("America/Sao_Paulo");
        const QDateTime start = localtime::startOfDay(QDate(2018, 11, 4), saoPaulo);
        QVERIFY(start.isValid());
        QCOMPARE(localtime::localTime(start, saoPaulo), QTime(1, 0));
        QCOMPARE(localtime::localDate(start, saoPaulo), QDate(2018, 11, 4));
    }

    void minuteOfDayIsWallClockTime()
    {
        // 14 x 60 + 30 = 870, and 30 s add half a minute. The 900 ms are dropped.
        QCOMPARE(localtime::minuteOfDay(QDateTime(QDate(2024, 6, 21), QTime(14, 30, 30, 900), berlin), berlin), 870.5);
        // The second 02:15 of the repeated hour is still minute 135.
        QCOMPARE(localtime::minuteOfDay(utc(QDate(2024, 10, 27), QTime(1, 15)), berlin), 135.0);
        QCOMPARE(localtime::minuteOfDay(utc(QDate(2024, 10, 27), QTime(0, 15)), berlin), 135.0);
        // 01:00 UTC is the moment the clocks jump, so the hour is already 3.
        QCOMPARE(localtime::localHour(utc(QDate(2024, 3, 31), QTime(1, 0)), berlin), 3);
    }
};

QTEST_GUILESS_MAIN(TestLocalTime)
#include "tst_LocalTime.moc"
