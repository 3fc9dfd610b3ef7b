#include "core/DisplayLUTOwnershipMode.h"

namespace quenmira {

QString rawString(DisplayLUTOwnershipMode mode)
{
    switch (mode) {
    case DisplayLUTOwnershipMode::cooperative:
        return QStringLiteral("cooperative");
    case DisplayLUTOwnershipMode::forceReassertion:
        return QStringLiteral("forceReassertion");
    }
    return QStringLiteral("cooperative");
}

std::optional<DisplayLUTOwnershipMode> displayLUTOwnershipModeFromRawString(const QString &raw)
{
    for (DisplayLUTOwnershipMode mode : allDisplayLUTOwnershipModes)
        if (rawString(mode) == raw)
            return mode;
    return std::nullopt;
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
