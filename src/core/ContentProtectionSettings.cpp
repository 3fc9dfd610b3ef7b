#include "core/ContentProtectionSettings.h"

namespace quenmira {

QString rawString(ActivationSensitivity value)
{
    switch (value) {
    case ActivationSensitivity::conservative:
        return QStringLiteral("conservative");
    case ActivationSensitivity::balanced:
        return QStringLiteral("balanced");
    case ActivationSensitivity::eager:
        return QStringLiteral("eager");
    }
    return QStringLiteral("balanced");
}

QString rawString(ActivationSpeed value)
{
    switch (value) {
    case ActivationSpeed::deliberate:
        return QStringLiteral("deliberate");
    case ActivationSpeed::balanced:
        return QStringLiteral("balanced");
    case ActivationSpeed::fast:
        return QStringLiteral("fast");
    }
    return QStringLiteral("balanced");
}

std::optional<ActivationSensitivity> activationSensitivityFromRawString(const QString &raw)
{
    for (ActivationSensitivity v : allActivationSensitivities)
        if (rawString(v) == raw)
            return v;
    return std::nullopt;
}

std::optional<ActivationSpeed> activationSpeedFromRawString(const QString &raw)
{
    for (ActivationSpeed v : allActivationSpeeds)
        if (rawString(v) == raw)
            return v;
    return std::nullopt;
}

} // namespace quenmira
