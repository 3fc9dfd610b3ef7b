/*
 * Converts the two activation enums to their stored strings and back through their row tables,
 * with rawString chosen by the argument's type.
 */
#include "core/ContentProtectionSettings.h"

namespace quenmira {

QString rawString(ActivationSensitivity value)
{
    return fieldOfRow<&ActivationSensitivityRow::rawString>(activationSensitivityRows, value).toString();
}

QString rawString(ActivationSpeed value)
{
    return fieldOfRow<&ActivationSpeedRow::rawString>(activationSpeedRows, value).toString();
}

std::optional<ActivationSensitivity> activationSensitivityFromRawString(const QString &raw)
{
    // "balanced" is in both tables, so the caller must pick the function that matches the setting.
    return keyOfRowWhere<&ActivationSensitivityRow::sensitivity, &ActivationSensitivityRow::rawString>(
        activationSensitivityRows, raw);
}

std::optional<ActivationSpeed> activationSpeedFromRawString(const QString &raw)
{
    return keyOfRowWhere<&ActivationSpeedRow::speed, &ActivationSpeedRow::rawString>(activationSpeedRows, raw);
}

} // namespace quenmira
