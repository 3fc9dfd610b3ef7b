#include "core/DailyCycleSettings.h"

namespace quenmira {

const DailyCycleSettings &DailyCycleSettings::defaults()
{
    static const DailyCycleSettings value{};
    return value;
}

int DailyCycleSettings::wrapMinutesOfDay(qint64 minutes)
{
    qint64 r = minutes % 1440;
    if (r < 0)
        r += 1440;
    return static_cast<int>(r);
}

bool DailyCycleSettings::isValidSchedule(qint64 bedtimeMinutes, qint64 wakeTimeMinutes, qint64 eveningStartMinutes)
{
    const int b = wrapMinutesOfDay(bedtimeMinutes);
    const int w = wrapMinutesOfDay(wakeTimeMinutes);
    const int e = wrapMinutesOfDay(eveningStartMinutes);
    const int night = wrapMinutesOfDay(w - b);
    if (night < 330 || night > 720)
        return false;
    const int awake = wrapMinutesOfDay(b - w);
    const int offset = wrapMinutesOfDay(e - w);
    return offset > 0 && offset < awake;
}

} // namespace quenmira
