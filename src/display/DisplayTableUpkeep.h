#pragma once

#include "core/DisplayLUTOwnershipMode.h"
#include "display/BaseTableJournal.h"
#include "display/DimmedDisplayRecord.h"
#include "display/DisplayTransferTable.h"
#include "display/QuenmiraDisplay.h"
#include "display/UniformDisplayDimmingConfiguration.h"
#include "display/UniformDisplayDimmingSnapshot.h"
#include "foundation/Clock.h"
#include "foundation/Scheduler.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace quenmira {

// The dimming engine's upkeep: a tick, maintenanceFramesPerSecond times a second, that keeps every
// display's written table in place under the ownership mode (rewriting it when forced; waiting,
// when cooperative, for another program's table to settle and then composing the level onto
// it), and, while anything is dimmed or withheld, a look at the journal's files every two
// seconds (made by a tick while the upkeep ticks, so that it wakes the program no more often). It works on the engine's records in place and reaches the engine through the functions
// it is given. Main thread only.
class DisplayTableUpkeep
{
public:
    using Records = std::map<uint32_t, DimmedDisplayRecord>;
    using TableReader = std::function<DisplayTransferTableReadResult(uint32_t displayID)>;
    using TableWriter = std::function<DisplayTransferTableWriteResult(const DisplayTransferTable &, uint32_t displayID)>;
    // The tick reads and writes the tables of all its displays in one batch each (see
    // DisplayTransferTableAccessing::readTables and writeTables).
    using TableBatchReader = std::function<void(const std::vector<uint32_t> &displayIDs,
                                                std::vector<DisplayTransferTableReadResult> &results)>;
    using TableBatchWriter = std::function<void(const std::vector<DisplayTransferTableWrite> &writes,
                                                std::vector<DisplayTransferTableWriteResult> &results)>;

    // What the upkeep asks of the engine.
    struct Engine {
        TableReader readTable;
        TableWriter writeTable;
        // Saves the display's base in the journal with the scalings of the tables it may show: the
        // error text when it could not.
        std::function<std::optional<QString>(const QuenmiraDisplay &, const DisplayTransferTable &base,
                                             const std::vector<TableScaling> &written)>
            rememberBase;
        // After a tick that changed what the engine shows, with the error of the last display
        // whose upkeep failed in it.
        std::function<void(const std::optional<QString> &error)> ticked;
        // Whether displays left undimmed for want of a journal wait to be tried again, and trying
        // them, at each look at the journal.
        std::function<bool()> hasWithheld;
        std::function<void()> retryWithheld;
    };

    // configuration, records and ownershipMode are the engine's, read (the records also written)
    // where they are. journal: where base tables are kept (null: not kept, nothing to look at).
    DisplayTableUpkeep(const UniformDisplayDimmingConfiguration &configuration, Records &records,
                       const DisplayLUTOwnershipMode &ownershipMode, Scheduler &scheduler, Clock now,
                       BaseTableJournal *journal, Engine engine);

    // Lets the tick batch its reads and writes; for a function left null, it reads or writes each
    // display with the engine's single functions, one after the other.
    void setTableBatches(TableBatchReader readTables, TableBatchWriter writeTables);

    // Whether two tables differ by more than the verification tolerance.
    bool differs(const DisplayTransferTable &a, const DisplayTransferTable &b) const;
    // Another program's table is on the display: a table not seen before starts the wait for it
    // to settle.
    void observeExternalTable(const DisplayTransferTable &table, DimmedDisplayRecord &record, const QDateTime &now) const;

    // Keeps the display (again) from the next tick on, its tick counter from zero.
    void keep(uint32_t displayID);
    bool keeps(uint32_t displayID) const { return m_maintenanceTasks.count(displayID) > 0; }
    // Ends the display's upkeep; with no display left, the pending tick is called off.
    void stopKeeping(uint32_t displayID);
    // Ends the upkeep of a display set aside; the pending tick is left, so that a display taken
    // up in the same turn keeps its rhythm.
    void setAside(uint32_t displayID) { m_maintenanceTasks.erase(displayID); }

    // Starts or ends the looks at the journal as the engine's records and withheld displays ask.
    void updateJournalWatch();
    void stopJournalWatch() { m_journalWatch.cancel(); }

private:
    // One display's share of a tick. A tick that finds the engine's table in place, or only
    // rewrites it, changes the record itself; one that meets another program's table works on a
    // copy (draft), stored back only when the tick succeeds, so that a failure leaves the record
    // as it was.
    struct MaintenanceStep {
        uint32_t displayID = 0;
        DimmedDisplayRecord *record = nullptr;
        std::optional<DimmedDisplayRecord> draft;
        UniformDisplayDimmingSnapshot::LUTStatus statusBefore;
        enum class Write { none, reassert, rebase } write = Write::none;
        std::optional<DisplayTransferTable> rebaseOnto; // the external table a rebase adopts
        std::optional<DisplayTransferTable> scaled;     // the table a rebase writes
        std::optional<QString> error;

        DimmedDisplayRecord &working() { return draft ? *draft : *record; }
    };
    void maintenanceTick();
    // A quiet tick: every display shows the very table that the last check found to be the engine's
    // (the batch answered with the same entries), owned, with no back-off left to forget, and the
    // tick is not the one that tells the engine. Each display is counted as refreshed and nothing
    // else is done: no clock is read, nothing planned or stored; the time of the check reaches the
    // snapshot with the next full tick, within a second. False (nothing done) otherwise.
    bool quietTick();
    void stopTicking();
    // The cooperative decision of one tick on the table the display shows: which write follows, if
    // any, or the error text of a failed journal save.
    void planCooperativeMaintenance(MaintenanceStep &step, DisplayTransferTable current, const QDateTime &now);
    // Completes a step whose write succeeded.
    void finishMaintenanceWrite(MaintenanceStep &step, const QDateTime &now);
    // A look at the journal: journal files removed since they were written (their folder
    // deleted) are written again, and withheld displays are tried again.
    void journalWatchTick();
    // Whether anything is dimmed or withheld, with a journal to look at.
    bool wantsJournalLooks() const;

    const UniformDisplayDimmingConfiguration &m_configuration;
    Records &m_records;
    const DisplayLUTOwnershipMode &m_ownershipMode;
    Scheduler &m_scheduler;
    Clock m_now;
    BaseTableJournal *m_journal;
    Engine m_engine;
    TableBatchReader m_readTables;
    TableBatchWriter m_writeTables;
    // The displays kept, each with its tick counter (the engine is told when it wraps, once a
    // second); one shared wake-up ticks them all.
    std::map<uint32_t, int> m_maintenanceTasks;
    RepeatingCall m_maintenanceTick;
    // Kept between ticks so that a tick allocates no lists of its own.
    std::vector<uint32_t> m_tickDisplays;
    std::vector<DisplayTransferTableReadResult> m_tickReads;
    std::vector<MaintenanceStep> m_tickSteps;
    std::vector<DisplayTransferTableWrite> m_tickWrites;
    std::vector<DisplayTransferTableWriteResult> m_tickWriteResults;
    // The looks at the journal while the upkeep does not tick.
    ScheduledCall m_journalWatch;
    int m_ticksSinceJournalLook = 0;
};

} // namespace quenmira
