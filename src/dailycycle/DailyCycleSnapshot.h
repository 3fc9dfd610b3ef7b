#pragma once

#include "core/ComfortLevel.h"
#include "core/ComfortMode.h"
#include "dailycycle/DailyCyclePhase.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace quenmira {

// What the daily cycle shows now; published whole.
struct DailyCycleSnapshot {
    bool isEnabled = false;
    ComfortMode mode = ComfortMode::manual;
    DailyCyclePhase phase = DailyCyclePhase::off;
    ComfortLevel currentLevel; // the level last handed to the engine; zero while it dims nothing for want of a journal
    ComfortLevel targetLevel;  // the preview, or the schedule adjusted for room light (not zeroed by suppression)
    bool isComfortTransitionActive = false;
    std::optional<QDateTime> lastUpdatedAt; // last resolution or preview; absent while off

    // Off, levels 0, no fade, no date.
    static DailyCycleSnapshot off(ComfortMode mode);

    // "Comfort adjustment is off", or the mode and phase words joined by " · ".
    QString statusLabel() const;

    bool operator==(const DailyCycleSnapshot &) const = default;
};

// How a settings change reaches the displays: a fade from what is shown, or at once.
enum class DailyCycleUpdatePolicy { animated = 0, immediate = 1 };

} // namespace quenmira
