/*
 * Builds the off snapshot from the member defaults plus the mode, and words a snapshot for
 * display, ignoring mode and phase while disabled.
 */
#include "dailycycle/DailyCycleSnapshot.h"

namespace quenmira {

DailyCycleSnapshot DailyCycleSnapshot::off(ComfortMode mode)
{
    DailyCycleSnapshot s;
    s.mode = mode;
    return s;
}

QString DailyCycleSnapshot::statusLabel() const
{
    if (!isEnabled)
        return QStringLiteral("Comfort adjustment is off");
    return title(mode) + QStringLiteral(" \u00B7 ") + title(phase);
}

} // namespace quenmira
