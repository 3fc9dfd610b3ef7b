#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QTimeZone>

namespace quenmira::localtime {

// Local wall-clock times in an injected zone.
//
// A wall time that does not exist (the hour skipped when clocks go forward) and one that exists
// twice (the hour repeated when clocks go back) are both resolved with the UTC offset in force
// before the change: a skipped 02:30 becomes 03:30 of the new offset (moved forward by the
// length of the gap), a repeated 02:30 its first occurrence. Every local time therefore gives a
// valid instant, and the day's other times keep their wall-clock meaning.

// The instant at which the zone's clocks show date and time.
QDateTime dateTime(QDate date, QTime time, const QTimeZone &zone);

// The instant `seconds` of wall-clock time after midnight of date; values below 0 or of a day
// and more carry into the neighbouring days (-600 is 23:50 of the day before).
QDateTime dateTimeWithCarry(QDate date, qint64 seconds, const QTimeZone &zone);

// The first instant of the local day.
QDateTime startOfDay(QDate date, const QTimeZone &zone);

// The local calendar date, wall time and parts of an instant.
QDate localDate(const QDateTime &instant, const QTimeZone &zone);
QTime localTime(const QDateTime &instant, const QTimeZone &zone);
int localHour(const QDateTime &instant, const QTimeZone &zone);

// Fractional minute of the local day: hour * 60 + minute + second / 60 (14:30:30 is 870.5).
double minuteOfDay(const QDateTime &instant, const QTimeZone &zone);

} // namespace quenmira::localtime
