#include "foundation/Clock.h"

namespace quenmira {

Clock systemClock()
{
    return [] { return QDateTime::currentDateTimeUtc(); };
}

QTimeZone systemTimeZone()
{
    return QTimeZone::systemTimeZone();
}

} // namespace quenmira
