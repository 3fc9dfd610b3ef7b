#include "core/ComfortMode.h"

namespace quenmira {

QString rawString(ComfortMode mode)
{
    switch (mode) {
    case ComfortMode::manual:
        return QStringLiteral("manual");
    case ComfortMode::automatic:
        return QStringLiteral("automatic");
    }
    return QStringLiteral("manual");
}

std::optional<ComfortMode> comfortModeFromRawString(const QString &raw)
{
    for (ComfortMode mode : allComfortModes)
        if (rawString(mode) == raw)
            return mode;
    return std::nullopt;
}

QJsonValue toJson(ComfortMode mode)
{
    return rawString(mode);
}

std::optional<ComfortMode> comfortModeFromJson(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    return comfortModeFromRawString(value.toString());
}

} // namespace quenmira
