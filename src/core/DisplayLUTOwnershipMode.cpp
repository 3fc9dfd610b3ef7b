/*
 * Converts the ownership mode to and from its stored string, as plain text and as JSON; both
 * directions use the same row table, so a string written by one is recognised by the other.
 */
#include "core/DisplayLUTOwnershipMode.h"

namespace quenmira {

QString rawString(DisplayLUTOwnershipMode mode)
{
    return fieldOfRow<&DisplayLUTOwnershipModeRow::rawString>(displayLUTOwnershipModeRows, mode).toString();
}

std::optional<DisplayLUTOwnershipMode> displayLUTOwnershipModeFromRawString(const QString &raw)
{
    return keyOfRowWhere<&DisplayLUTOwnershipModeRow::mode, &DisplayLUTOwnershipModeRow::rawString>(
        displayLUTOwnershipModeRows, raw);
}

QJsonValue toJson(DisplayLUTOwnershipMode mode)
{
    return rawString(mode);
}

std::optional<DisplayLUTOwnershipMode> displayLUTOwnershipModeFromJson(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    return displayLUTOwnershipModeFromRawString(value.toString());
}

} // namespace quenmira
