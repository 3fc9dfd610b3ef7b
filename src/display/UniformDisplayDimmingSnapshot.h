#pragma once

#include "core/DisplayLUTOwnershipMode.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace quenmira {

// What the engine shows now.
struct UniformDisplayDimmingSnapshot {
    enum class LUTStatus {
        owned,                       // the display shows the engine's table (cooperative)
        waitingForExternalStability, // another program changed it; the engine waits to rebase
        forceReassertion,            // the engine rewrites its table on every tick
    };

    struct Display {
        uint32_t id = 0;
        QString displayDescription;
        double strength = 0;
        double warmth = 0;
        double outputScale = 1;
        double redChannelScale = 1;
        double greenChannelScale = 1;
        double blueChannelScale = 1;
        QDateTime protectionReadyAt;
        std::optional<QDateTime> lastTransitionAt;
        std::optional<double> protectionLeadTimeMilliseconds;
        int effectCount = 0;
        int maintenanceRefreshCount = 0;
        bool transferTableMatchesProtected = true;
        QDateTime lastVerifiedAt;
        LUTStatus lutStatus = LUTStatus::owned;
        int externalLUTChangeCount = 0;
        std::optional<QDateTime> lastExternalLUTChangeAt;

        bool operator==(const Display &) const = default;
    };

    std::vector<Display> displays; // ascending display ID
    std::optional<QString> lastError;
    // While the effect is on and a display is left undimmed because no folder can hold its part of
    // the journal of base tables (a dimmed display without it could be left dimmed by a crash):
    // which and why, in full sentences for the user. Absent otherwise.
    std::optional<QString> dimmingWithheld;
    // The displays left undimmed so, ascending display ID.
    std::vector<uint32_t> withheldDisplayIDs;
    DisplayLUTOwnershipMode ownershipMode = DisplayLUTOwnershipMode::cooperative;

    bool operator==(const UniformDisplayDimmingSnapshot &) const = default;
};

} // namespace quenmira
