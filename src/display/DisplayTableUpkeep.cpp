#include "display/DisplayTableUpkeep.h"

#include "foundation/Logging.h"

#include <algorithm>
#include <cmath>

namespace quenmira {

namespace {

using LUTStatus = UniformDisplayDimmingSnapshot::LUTStatus;

// NaN counts as the lower bound.
double clampOrLow(double v, double lo, double hi)
{
    if (std::isnan(v) || v < lo)
        return lo;
    return v > hi ? hi : v;
}

// How often the journal's files are looked at while anything is dimmed or withheld.
constexpr Duration kJournalWatchInterval(2000);

} // namespace

DisplayTableUpkeep::DisplayTableUpkeep(const UniformDisplayDimmingConfiguration &configuration, Records &records,
                                       const DisplayLUTOwnershipMode &ownershipMode, Scheduler &scheduler, Clock now,
                                       BaseTableJournal *journal, Engine engine)
    : m_configuration(configuration)
    , m_records(records)
    , m_ownershipMode(ownershipMode)
    , m_scheduler(scheduler)
    , m_now(std::move(now))
    , m_journal(journal)
    , m_engine(std::move(engine))
{
    setTableBatches(nullptr, nullptr);
}

void DisplayTableUpkeep::setTableBatches(TableBatchReader readTables, TableBatchWriter writeTables)
{
    m_readTables = readTables ? std::move(readTables)
                              : TableBatchReader([this](const std::vector<uint32_t> &ids,
                                                        std::vector<DisplayTransferTableReadResult> &results) {
                                    results.clear();
                                    for (uint32_t id : ids)
                                        results.push_back(m_engine.readTable(id));
                                });
    m_writeTables = writeTables ? std::move(writeTables)
                                : TableBatchWriter([this](const std::vector<DisplayTransferTableWrite> &writes,
                                                          std::vector<DisplayTransferTableWriteResult> &results) {
                                      results.clear();
                                      for (const DisplayTransferTableWrite &w : writes)
                                          results.push_back(m_engine.writeTable(*w.table, w.displayID));
                                  });
}

bool DisplayTableUpkeep::differs(const DisplayTransferTable &a, const DisplayTransferTable &b) const
{
    const double tolerance = clampOrLow(m_configuration.transferTableVerificationTolerance, 0, HUGE_VAL);
    const double distance = a.maximumAbsoluteDifference(b);
    return std::isnan(distance) || distance > tolerance;
}

// Keeping the written tables in place against other programs' writes.

void DisplayTableUpkeep::keep(uint32_t displayID)
{
    m_maintenanceTasks.insert_or_assign(displayID, 0);
    if (m_maintenanceTick.isActive())
        return;
    const Period period = m_configuration.maintenancePeriod();
    // While the upkeep ticks, each look at the journal is made by a tick, in the same wake-up.
    const int ticksPerJournalLook = std::max<int>(1, int(kJournalWatchInterval.count() * period.count / period.span.count()));
    m_ticksSinceJournalLook = 0;
    m_journalWatch.cancel();
    m_maintenanceTick = m_scheduler.every(period, [this, ticksPerJournalLook] {
        maintenanceTick();
        if (m_maintenanceTick.isActive() && ++m_ticksSinceJournalLook >= ticksPerJournalLook) {
            m_ticksSinceJournalLook = 0;
            if (wantsJournalLooks())
                journalWatchTick();
        }
    });
}

void DisplayTableUpkeep::stopKeeping(uint32_t displayID)
{
    m_maintenanceTasks.erase(displayID);
    if (m_maintenanceTasks.empty())
        stopTicking();
}

void DisplayTableUpkeep::stopTicking()
{
    m_maintenanceTick.cancel();
    // No batch follows: reads a platform sent ahead for one are not wanted.
    m_readTables({}, m_tickReads);
    updateJournalWatch();
}

void DisplayTableUpkeep::maintenanceTick()
{
    // One wake-up serves every maintained display, whenever each was armed; each keeps its own
    // ownership state, back-off and counters. The reads of all displays go out as one batch, then
    // the writes as another, so a tick waits for the X server once, not once per display.
    m_tickDisplays.clear();
    for (auto it = m_maintenanceTasks.begin(); it != m_maintenanceTasks.end();) {
        if (!m_records.count(it->first)) {
            it = m_maintenanceTasks.erase(it);
            continue;
        }
        m_tickDisplays.push_back(it->first);
        ++it;
    }
    if (m_tickDisplays.empty()) {
        stopTicking();
        return;
    }

    const bool force = m_ownershipMode == DisplayLUTOwnershipMode::forceReassertion;
    if (!force) {
        m_readTables(m_tickDisplays, m_tickReads);
        if (quietTick())
            return;
    }

    const QDateTime now = m_now();
    m_tickSteps.clear();
    m_tickWrites.clear();
    for (size_t i = 0; i < m_tickDisplays.size(); ++i) {
        const uint32_t id = m_tickDisplays[i];
        DimmedDisplayRecord &record = m_records.at(id);
        MaintenanceStep &step = m_tickSteps.emplace_back(MaintenanceStep{
            id, &record, std::nullopt, record.snapshot.lutStatus, MaintenanceStep::Write::none, std::nullopt,
            std::nullopt, std::nullopt});
        if (force) {
            step.write = MaintenanceStep::Write::reassert;
        } else if (i >= m_tickReads.size() || !m_tickReads[i].ok()) {
            step.error = i < m_tickReads.size() && m_tickReads[i].error ? m_tickReads[i].error->text()
                                                                          : DisplayTransferTableError::readFailed(0).text();
        } else {
            planCooperativeMaintenance(step, std::move(*m_tickReads[i].table), now);
        }
    }
    // The tables to write live in the steps, which do not move from here on.
    for (const MaintenanceStep &step : m_tickSteps) {
        if (step.error || step.write == MaintenanceStep::Write::none)
            continue;
        const DisplayTransferTable *table =
            step.write == MaintenanceStep::Write::rebase ? &*step.scaled : &step.record->lastWrittenTable;
        m_tickWrites.push_back({step.displayID, table});
    }
    m_tickWriteResults.clear();
    if (!m_tickWrites.empty())
        m_writeTables(m_tickWrites, m_tickWriteResults);

    bool publish = false;
    std::optional<QString> lastError;
    size_t written = 0;
    const int fps = std::max(1, m_configuration.maintenanceFramesPerSecond);
    for (MaintenanceStep &step : m_tickSteps) {
        if (!step.error && step.write != MaintenanceStep::Write::none) {
            const size_t w = written++;
            if (w >= m_tickWriteResults.size())
                step.error = DisplayTransferTableError::writeFailed(0).text();
            else if (const auto &failed = m_tickWriteResults[w])
                step.error = failed->text();
            else
                finishMaintenanceWrite(step, now);
        }
        if (step.error) {
            // The display keeps its record as it was before this tick (the draft is dropped) and
            // has no maintenance until the next refresh.
            lastError = *step.error;
            m_maintenanceTasks.erase(step.displayID);
            publish = true;
            qCCritical(lcDimming, "Dimming maintenance failed for display ID %u: %s", step.displayID,
                       qPrintable(*step.error));
            continue;
        }
        int &counter = m_maintenanceTasks[step.displayID];
        counter = (counter + 1) % fps;
        if (step.draft)
            *step.record = std::move(*step.draft);
        publish |= counter == 0 || step.record->snapshot.lutStatus != step.statusBefore;
    }
    m_tickSteps.clear(); // drops the tables this tick read
    if (m_maintenanceTasks.empty())
        stopTicking();
    if (publish)
        m_engine.ticked(lastError);
}

bool DisplayTableUpkeep::quietTick()
{
    const int fps = std::max(1, m_configuration.maintenanceFramesPerSecond);
    for (size_t i = 0; i < m_tickDisplays.size(); ++i) {
        const DimmedDisplayRecord &record = m_records.at(m_tickDisplays[i]);
        const DisplayTransferTableReadResult *read = i < m_tickReads.size() ? &m_tickReads[i] : nullptr;
        if (!read || !read->ok() || !record.matchedRead || !read->table->sharesEntriesWith(*record.matchedRead)
            || !record.matchedWritten || !record.lastWrittenTable.sharesEntriesWith(*record.matchedWritten)
            || record.pendingExternalTable || !record.ownedSince || record.cooperativeRebaseCount != 0
            || record.snapshot.lutStatus != LUTStatus::owned || m_maintenanceTasks.at(m_tickDisplays[i]) + 1 >= fps)
            return false;
    }
    for (const uint32_t id : m_tickDisplays) {
        m_maintenanceTasks.at(id) += 1;
        m_records.at(id).snapshot.maintenanceRefreshCount += 1;
    }
    return true;
}

void DisplayTableUpkeep::planCooperativeMaintenance(MaintenanceStep &step, DisplayTransferTable current,
                                                    const QDateTime &now)
{
    const DimmedDisplayRecord &live = *step.record;
    const bool unchangedSinceMatch = live.matchedRead && current.sharesEntriesWith(*live.matchedRead)
                                     && live.matchedWritten
                                     && live.lastWrittenTable.sharesEntriesWith(*live.matchedWritten);
    if (!unchangedSinceMatch && differs(current, live.lastWrittenTable)) {
        // Another program has changed the display: what follows may fail, so it works on a copy.
        DimmedDisplayRecord &record = step.draft.emplace(live);
        observeExternalTable(current, record, now);
        const double elapsed = record.pendingExternalSince->msecsTo(now) / 1000.0;
        const double required = m_configuration.externalLUTStabilityDurationSeconds
                                * std::pow(2.0, std::min(record.cooperativeRebaseCount, 5));
        if (elapsed < required)
            return; // keep waiting, write nothing
        // The batch may have answered with the table as it was at the end of the last tick: the
        // display is read once more, so that a table the other program has put there since is
        // not overwritten but waited for in turn.
        const DisplayTransferTableReadResult again = m_engine.readTable(step.displayID);
        if (!again.ok()) {
            step.error = again.error->text();
            return;
        }
        if (differs(*again.table, current)) {
            observeExternalTable(*again.table, record, now);
            return;
        }
        // The base is on disk before the table composed onto it reaches the display.
        if (auto error = m_engine.rememberBase(record.display, current, {record.levelScaling()})) {
            step.error = std::move(error);
            return;
        }
        step.scaled = current.applyingChannelScales(record.snapshot.redChannelScale, record.snapshot.greenChannelScale,
                                                    record.snapshot.blueChannelScale);
        step.rebaseOnto = std::move(current);
        step.write = MaintenanceStep::Write::rebase;
        return;
    }

    // The display shows the engine's table; nothing below can fail.
    DimmedDisplayRecord &record = *step.record;
    record.pendingExternalTable.reset();
    record.pendingExternalSince.reset();
    if (!record.ownedSince)
        record.ownedSince = now;
    else if (record.ownedSince->msecsTo(now) / 1000.0 >= m_configuration.externalLUTConflictResetDurationSeconds)
        record.cooperativeRebaseCount = 0;
    record.snapshot.transferTableMatchesProtected = true;
    record.snapshot.lutStatus = LUTStatus::owned;
    record.snapshot.lastVerifiedAt = now;
    record.matchedRead = std::move(current);
    record.matchedWritten = record.lastWrittenTable;
    // The engine's table is in place and counts as refreshed. It is not written again: the same
    // entries would change nothing, and the read may be a tick old, so a write could overwrite a
    // table another program has put there since.
    record.snapshot.maintenanceRefreshCount += 1;
}

void DisplayTableUpkeep::finishMaintenanceWrite(MaintenanceStep &step, const QDateTime &now)
{
    DimmedDisplayRecord &record = step.working();
    switch (step.write) {
    case MaintenanceStep::Write::none:
        return;
    case MaintenanceStep::Write::reassert:
        record.snapshot.transferTableMatchesProtected = true;
        record.snapshot.lutStatus = LUTStatus::forceReassertion;
        record.snapshot.lastVerifiedAt = now;
        break;
    case MaintenanceStep::Write::rebase:
        record.baseTable = std::move(*step.rebaseOnto);
        record.lastWrittenTable = std::move(*step.scaled);
        record.writtenScaling = record.levelScaling();
        record.pendingExternalTable.reset();
        record.pendingExternalSince.reset();
        record.cooperativeRebaseCount += 1;
        record.ownedSince = now;
        record.snapshot.transferTableMatchesProtected = true;
        record.snapshot.lutStatus = LUTStatus::owned;
        record.snapshot.lastVerifiedAt = now;
        qCInfo(lcDimming, "Rebased Quenmira effects onto a stable external LUT for display ID %u", step.displayID);
        break;
    }
    record.snapshot.maintenanceRefreshCount += 1;
}

void DisplayTableUpkeep::observeExternalTable(const DisplayTransferTable &table, DimmedDisplayRecord &record,
                                              const QDateTime &now) const
{
    if (!record.pendingExternalTable || differs(table, *record.pendingExternalTable)) {
        record.pendingExternalTable = table;
        record.pendingExternalSince = now;
        record.snapshot.externalLUTChangeCount += 1;
        record.snapshot.lastExternalLUTChangeAt = now;
    }
    record.ownedSince.reset();
    record.snapshot.transferTableMatchesProtected = false;
    record.snapshot.lutStatus = LUTStatus::waitingForExternalStability;
    record.snapshot.lastVerifiedAt = now;
}

// Looking at the journal.

bool DisplayTableUpkeep::wantsJournalLooks() const
{
    return m_journal && (!m_records.empty() || m_engine.hasWithheld());
}

void DisplayTableUpkeep::updateJournalWatch()
{
    // While the upkeep ticks, its ticks make the looks.
    if (!wantsJournalLooks() || m_maintenanceTick.isActive()) {
        m_journalWatch.cancel();
        return;
    }
    if (!m_journalWatch.isPending())
        m_journalWatch = m_scheduler.after(kJournalWatchInterval, [this] { journalWatchTick(); });
}

void DisplayTableUpkeep::journalWatchTick()
{
    // A night at one level writes nothing: a deleted journal folder is noticed here, not at a frame.
    if (!m_records.empty())
        m_journal->remakeRemovedFiles();
    m_engine.retryWithheld();
    updateJournalWatch();
}

} // namespace quenmira
