#include "dailycycle/LocalTime.h"

#include <algorithm>
#include <array>

namespace quenmira::localtime {

namespace {

constexpr qint64 msPerDay = 86'400'000;

const QTimeZone &usable(const QTimeZone &zone)
{
    static const QTimeZone utc = QTimeZone::utc();
    return zone.isValid() ? zone : utc;
}

qint64 offsetMsAt(const QTimeZone &zone, qint64 instantMs)
{
    return qint64(zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(instantMs, QTimeZone::utc()))) * 1000;
}

} // namespace

QDateTime dateTime(QDate date, QTime time, const QTimeZone &zoneIn)
{
    const QTimeZone &zone = usable(zoneIn);
    // The wall time read as if it were UTC; the instant is this minus the offset in force then.
    const qint64 wall = QDateTime(date, time, QTimeZone::utc()).toMSecsSinceEpoch();

    // Offsets that may apply: those in force a day either side and at the wall time itself.
    const std::array<qint64, 3> candidates{offsetMsAt(zone, wall - msPerDay), offsetMsAt(zone, wall),
                                           offsetMsAt(zone, wall + msPerDay)};
    qint64 best = 0;
    bool found = false;
    for (qint64 offset : candidates) {
        const qint64 instant = wall - offset;
        if (offsetMsAt(zone, instant) == offset && (!found || instant < best)) {
            best = instant; // the earliest reading is the first occurrence of a repeated time
            found = true;
        }
    }
    if (!found) {
        // Skipped time: just before the gap the largest offset's instant still has the old offset.
        const qint64 largest = *std::max_element(candidates.begin(), candidates.end());
        best = wall - offsetMsAt(zone, wall - largest);
    }
    return QDateTime::fromMSecsSinceEpoch(best, zone);
}

QDateTime dateTimeWithCarry(QDate date, qint64 seconds, const QTimeZone &zone)
{
    qint64 days = seconds / 86'400;
    qint64 rest = seconds % 86'400;
    if (rest < 0) {
        rest += 86'400;
        days -= 1;
    }
    return dateTime(date.addDays(days), QTime::fromMSecsSinceStartOfDay(int(rest * 1000)), zone);
}

QDateTime startOfDay(QDate date, const QTimeZone &zone)
{
    return dateTime(date, QTime(0, 0), zone);
}

QDate localDate(const QDateTime &instant, const QTimeZone &zone)
{
    return instant.toTimeZone(usable(zone)).date();
}

QTime localTime(const QDateTime &instant, const QTimeZone &zone)
{
    return instant.toTimeZone(usable(zone)).time();
}

int localHour(const QDateTime &instant, const QTimeZone &zone)
{
    return localTime(instant, zone).hour();
}

double minuteOfDay(const QDateTime &instant, const QTimeZone &zone)
{
    const QTime t = localTime(instant, zone);
    if (!t.isValid())
        return 0;
    return t.hour() * 60.0 + t.minute() + t.second() / 60.0;
}

} // namespace quenmira::localtime
