#pragma once

#include "foundation/EnumRows.h"

#include <QJsonValue>
#include <QString>

#include <optional>

namespace quenmira {

// How the dimming engine keeps its tables on the displays once written. A new mode goes before
// `count`, with its row below.
enum class DisplayLUTOwnershipMode {
    cooperative,      // gives way to another program's table and rebases onto it once it settles
    forceReassertion, // rewrites its own table on every maintenance tick
    count,
};

struct DisplayLUTOwnershipModeRow {
    DisplayLUTOwnershipMode mode;
    QStringView rawString; // as stored
};

// Every mode, in the order of the enumeration: a missing or misplaced row does not compile.
inline constexpr DisplayLUTOwnershipModeRow displayLUTOwnershipModeRows[] = {
    {DisplayLUTOwnershipMode::cooperative, u"cooperative"},
    {DisplayLUTOwnershipMode::forceReassertion, u"forceReassertion"},
};
static_assert(rowsInEnumOrder<&DisplayLUTOwnershipModeRow::mode>(displayLUTOwnershipModeRows,
                                                                 DisplayLUTOwnershipMode::count));

// "cooperative" or "forceReassertion"; empty for `count`.
QString rawString(DisplayLUTOwnershipMode mode);
// Exact match of a raw string; nothing for any other string.
std::optional<DisplayLUTOwnershipMode> displayLUTOwnershipModeFromRawString(const QString &raw);

// JSON form: the raw string. Decoding fails (nothing) for a non-string or an unknown string.
QJsonValue toJson(DisplayLUTOwnershipMode mode);
std::optional<DisplayLUTOwnershipMode> displayLUTOwnershipModeFromJson(const QJsonValue &value);

} // namespace quenmira
