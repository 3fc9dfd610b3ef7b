#pragma once

#include "foundation/EnumRows.h"

#include <QString>

#include <optional>

namespace quenmira {

// Where the daily cycle stands. Resolution gives day, night and transitioningToNight; the
// controller gives off while it is switched off; manual is a valid case that nothing produces.
// A new phase goes before `count`, with its row below.
enum class DailyCyclePhase { off, manual, day, night, transitioningToNight, count };

struct DailyCyclePhaseRow {
    DailyCyclePhase phase;
    QStringView rawValue; // as automation reports it
    QStringView title;    // as the status line and Diagnostics show it
};

// Every phase, in the order of the enumeration: a missing or misplaced row does not compile.
inline constexpr DailyCyclePhaseRow dailyCyclePhaseRows[] = {
    {DailyCyclePhase::off, u"off", u"Off"},
    {DailyCyclePhase::manual, u"manual", u"Manual"},
    {DailyCyclePhase::day, u"day", u"Day"},
    {DailyCyclePhase::night, u"night", u"Night"},
    {DailyCyclePhase::transitioningToNight, u"transitioningToNight", u"Transitioning to Night"},
};
static_assert(rowsInEnumOrder<&DailyCyclePhaseRow::phase>(dailyCyclePhaseRows, DailyCyclePhase::count));

// The raw strings ("off", "manual", "day", "night", "transitioningToNight") that automation
// reports; empty for `count`.
QString rawValue(DailyCyclePhase phase);
// "Off", "Manual", "Day", "Night", "Transitioning to Night"; empty for `count`.
QString title(DailyCyclePhase phase);
std::optional<DailyCyclePhase> dailyCyclePhaseFromRawValue(QStringView raw);

} // namespace quenmira
