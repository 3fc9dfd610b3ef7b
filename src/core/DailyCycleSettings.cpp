/*
 * Brings times into one day and judges a schedule by distances measured forward around the clock,
 * so a night across midnight needs no special case.
 */
#include "core/DailyCycleSettings.h"

namespace quenmira {

const DailyCycleSettings &DailyCycleSettings::defaults()
{
    static const DailyCycleSettings value{};
    return value;
}

int DailyCycleSettings::wrapMinutesOfDay(qint64 minutes)
{
    // The remainder takes the sign of the dividend, so -30 stays -30 here and becomes 1410 only
    // through the added 1440.
    qint64 r = minutes % 1440;
    if (r < 0)
        r += 1440;
    return static_cast<int>(r);
}

DailyCycleSettings::ScheduleCheck DailyCycleSettings::checkSchedule(qint64 bedtimeMinutes, qint64 wakeTimeMinutes,
                                                                   qint64 eveningStartMinutes)
{
    ScheduleCheck check;
    check.bedtimeMinutes = wrapMinutesOfDay(bedtimeMinutes);
    check.wakeTimeMinutes = wrapMinutesOfDay(wakeTimeMinutes);
    check.eveningStartMinutes = wrapMinutesOfDay(eveningStartMinutes);
    // With bedtime 1380, wake time 420 and evening start 1140, the night is 480 minutes, awake is
    // 960 and offset is 720, which lies inside the waking span.
    check.nightMinutes = wrapMinutesOfDay(check.wakeTimeMinutes - check.bedtimeMinutes);
    const int awake = wrapMinutesOfDay(check.bedtimeMinutes - check.wakeTimeMinutes);
    const int offset = wrapMinutesOfDay(check.eveningStartMinutes - check.wakeTimeMinutes);
    if (check.nightMinutes < ScheduleCheck::shortestNight || check.nightMinutes > ScheduleCheck::longestNight)
        check.broken = ScheduleCheck::Broken::nightLength;
    else if (offset <= 0 || offset >= awake)
        check.broken = ScheduleCheck::Broken::eveningStart;
    return check;
}

bool DailyCycleSettings::isValidSchedule(qint64 bedtimeMinutes, qint64 wakeTimeMinutes, qint64 eveningStartMinutes)
{
    return checkSchedule(bedtimeMinutes, wakeTimeMinutes, eveningStartMinutes).broken == ScheduleCheck::Broken::none;
}

} // namespace quenmira
