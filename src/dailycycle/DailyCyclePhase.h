#pragma once

#include <QString>

#include <optional>

namespace quenmira {

// Where the daily cycle stands. Resolution gives day, night and transitioningToNight; the
// controller gives off while it is switched off; manual is a valid case that nothing produces.
enum class DailyCyclePhase { off, manual, day, night, transitioningToNight };

// The raw strings ("off", "manual", "day", "night", "transitioningToNight") that automation reports.
QString rawValue(DailyCyclePhase phase);
std::optional<DailyCyclePhase> dailyCyclePhaseFromRawValue(QStringView raw);

} // namespace quenmira
