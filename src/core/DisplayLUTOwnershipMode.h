#pragma once

#include <QJsonValue>
#include <QString>

#include <array>
#include <optional>

namespace quenmira {

// How the dimming engine keeps its tables on the displays once written.
enum class DisplayLUTOwnershipMode {
    cooperative,      // gives way to another program's table and rebases onto it once it settles
    forceReassertion, // rewrites its own table on every maintenance tick
};

inline constexpr std::array<DisplayLUTOwnershipMode, 2> allDisplayLUTOwnershipModes{
    DisplayLUTOwnershipMode::cooperative, DisplayLUTOwnershipMode::forceReassertion};

// "cooperative" or "forceReassertion".
QString rawString(DisplayLUTOwnershipMode mode);
// Exact match of a raw string; nothing for any other string.
std::optional<DisplayLUTOwnershipMode> displayLUTOwnershipModeFromRawString(const QString &raw);

// JSON form: the raw string. Decoding fails (nothing) for a non-string or an unknown string.
QJsonValue toJson(DisplayLUTOwnershipMode mode);
std::optional<DisplayLUTOwnershipMode> displayLUTOwnershipModeFromJson(const QJsonValue &value);

} // namespace quenmira
