#pragma once

#include <QJsonValue>
#include <QString>

#include <array>
#include <optional>

namespace quenmira {

// Which of the two schedules drives the daily cycle.
enum class ComfortMode {
    manual,    // the user's own profile
    automatic, // the automatic schedule, personalised by learning
};

inline constexpr std::array<ComfortMode, 2> allComfortModes{ComfortMode::manual, ComfortMode::automatic};

// "manual" or "automatic".
QString rawString(ComfortMode mode);
// Exact match of a raw string (case-sensitive); nothing for any other string.
std::optional<ComfortMode> comfortModeFromRawString(const QString &raw);

// JSON form: the raw string. Decoding fails (nothing) for a non-string or an unknown string.
QJsonValue toJson(ComfortMode mode);
std::optional<ComfortMode> comfortModeFromJson(const QJsonValue &value);

} // namespace quenmira
