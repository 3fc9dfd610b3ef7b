/*
 * Puts a refusal into words. Two kinds wrap their payload in a sentence and add the full stop, so
 * that payload must not end with one: the key "minutes" gives "The command is missing minutes."
 */
#include "automation/QuenmiraAutomationError.h"

namespace quenmira {

QString QuenmiraAutomationError::description() const
{
    switch (kind) {
    case Kind::effectsSuppressed:
        return QStringLiteral("Quenmira effects are currently suppressed: ") + payload + QLatin1Char('.');
    case Kind::missingParameter:
        return QStringLiteral("The command is missing ") + payload + QLatin1Char('.');
    case Kind::invalidValue:
        return payload;
    case Kind::unavailable:
        return QStringLiteral("Quenmira automation is not available yet.");
    case Kind::learningUnavailable:
        return QStringLiteral("Learning adjustments are available only in Automatic mode during the evening while "
                              "Learning is on.");
    }
    return payload;
}

} // namespace quenmira
