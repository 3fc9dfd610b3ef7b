/*
 * Converts a ComfortMode to its texts and back by lookup in comfortModeRows, so a new row there
 * needs no change here.
 */
#include "core/ComfortMode.h"

namespace quenmira {

QString rawString(ComfortMode mode)
{
    return fieldOfRow<&ComfortModeRow::rawString>(comfortModeRows, mode).toString();
}

QString title(ComfortMode mode)
{
    return fieldOfRow<&ComfortModeRow::title>(comfortModeRows, mode).toString();
}

std::optional<ComfortMode> comfortModeFromRawString(const QString &raw)
{
    return keyOfRowWhere<&ComfortModeRow::mode, &ComfortModeRow::rawString>(comfortModeRows, raw);
}

QJsonValue toJson(ComfortMode mode)
{
    return rawString(mode);
}

std::optional<ComfortMode> comfortModeFromJson(const QJsonValue &value)
{
    // toString() turns a number or null into an empty string, so the type is tested first.
    if (!value.isString())
        return std::nullopt;
    return comfortModeFromRawString(value.toString());
}

} // namespace quenmira
