#pragma once

#include "foundation/EnumRows.h"

#include <QJsonValue>
#include <QString>

#include <optional>

namespace quenmira {

// Which of the two schedules drives the daily cycle.
// A new mode goes before `count`, with its row below.
enum class ComfortMode {
    manual,    // the user's own profile
    automatic, // the automatic schedule, personalised by learning
    count,
};

struct ComfortModeRow {
    ComfortMode mode;
    QStringView rawString; // as stored and as automation names it
    QStringView title;     // as the status line shows it
};

// Every mode, in the order of the enumeration: a missing or misplaced row does not compile.
inline constexpr ComfortModeRow comfortModeRows[] = {
    {ComfortMode::manual, u"manual", u"Manual"},
    {ComfortMode::automatic, u"automatic", u"Automatic"},
};
static_assert(rowsInEnumOrder<&ComfortModeRow::mode>(comfortModeRows, ComfortMode::count));

// "manual" or "automatic"; empty for `count`.
QString rawString(ComfortMode mode);
// "Manual" or "Automatic"; empty for `count`.
QString title(ComfortMode mode);
// Exact match of a raw string (case-sensitive); nothing for any other string.
std::optional<ComfortMode> comfortModeFromRawString(const QString &raw);

// JSON form: the raw string. Decoding fails (nothing) for a non-string or an unknown string.
QJsonValue toJson(ComfortMode mode);
std::optional<ComfortMode> comfortModeFromJson(const QJsonValue &value);

} // namespace quenmira
