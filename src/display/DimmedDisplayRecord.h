#pragma once

#include "display/BaseTableJournal.h"
#include "display/DisplayTransferTable.h"
#include "display/QuenmiraDisplay.h"
#include "display/UniformDisplayDimmingSnapshot.h"

#include <QDateTime>

#include <optional>

namespace quenmira {

// One display the engine dims: its base, the table written onto it and what the upkeep knows of
// the table it shows.
struct DimmedDisplayRecord {
    QuenmiraDisplay display;
    DisplayTransferTable baseTable;
    DisplayTransferTable lastWrittenTable;
    // How lastWrittenTable was made from baseTable.
    TableScaling writtenScaling;
    std::optional<DisplayTransferTable> pendingExternalTable;
    std::optional<QDateTime> pendingExternalSince;
    int cooperativeRebaseCount = 0;
    std::optional<QDateTime> ownedSince;
    UniformDisplayDimmingSnapshot::Display snapshot;
    // The last read found to show lastWrittenTable, with the table it was compared with: a
    // later read that shares its entries with both needs no comparison.
    std::optional<DisplayTransferTable> matchedRead;
    std::optional<DisplayTransferTable> matchedWritten;

    // The scaling of the level the snapshot shows.
    TableScaling levelScaling() const
    {
        return {snapshot.redChannelScale, snapshot.greenChannelScale, snapshot.blueChannelScale};
    }
};

} // namespace quenmira
