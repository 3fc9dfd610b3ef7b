/*
 * Dims and warms displays by scaling their transfer tables, and puts the unscaled base tables back
 * when the effect ends. Each dimmed display has a record with its base, the table last written and
 * its published state; a refresh moves records between m_records and m_detachedRecords as displays
 * go and return. A scaled write follows one order: save the base in the journal, write the table,
 * then update the record. The upkeep object works on the same records and calls back through the
 * functions given to it here. Changes are reported by publishSnapshot, which OnePublish holds back
 * so that a whole pass gives one snapshot.
 */
#include "display/UniformDisplayDimmingController.h"

#include "display/BaseTableJournal.h"
#include "foundation/Logging.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace quenmira {

namespace {

using LUTStatus = UniformDisplayDimmingSnapshot::LUTStatus;

// The overall output scale is left out because the red channel carries the same value.
TableScaling scalingOf(const DisplayChannelScales &scales)
{
    return {scales.red, scales.green, scales.blue};
}

} // namespace

// Strength lowers all three channels and warmth lowers green and blue further, so red equals the
// output scale. With half of the maximum strength, warmth 0.5 and remainders of 0.5 for output,
// 0.8 for green and 0.6 for blue, the output scale is 1 - 0.5 * 0.5 = 0.75, green is 0.75 * 0.9 =
// 0.675 and blue is 0.75 * 0.8 = 0.6. Strength 0 and warmth 0 give 1 on each channel.
DisplayChannelScales DisplayChannelScales::forLevel(double strength, double warmth, const DisplayEffectRangeSettings &range)
{
    const ComfortLevel level = ComfortLevel{strength, warmth}.clamped();
    const double s = level.strength;
    const double w = level.warmth;
    double f = s / ComfortLevel::maximumStrength;
    f = f <= 0 ? 0 : (f > 1 ? 1 : f);
    DisplayChannelScales scales;
    scales.outputScale = 1 - (1 - range.outputRemainingAtFullDimming) * f;
    scales.red = scales.outputScale;
    scales.green = scales.outputScale * (1 - (1 - range.greenRemainingAtFullWarmth) * w);
    scales.blue = scales.outputScale * (1 - (1 - range.blueRemainingAtFullWarmth) * w);
    return scales;
}

UniformDisplayDimmingController::UniformDisplayDimmingController(const UniformDisplayDimmingConfiguration &configuration,
                                                                 DisplayProvider displayProvider, TableReader readTable,
                                                                 TableWriter writeTable, Scheduler &scheduler, Clock now,
                                                                 UserDefaults *adjustmentDefaults,
                                                                 BaseTableJournal *journal, QObject *parent)
    : QObject(parent)
    , m_displayAdjustments(std::make_unique<DisplayAdjustmentStore>(adjustmentDefaults))
    , m_configuration(configuration)
    , m_displayProvider(std::move(displayProvider))
    , m_readTable(std::move(readTable))
    , m_writeTable(std::move(writeTable))
    , m_scheduler(scheduler)
    , m_now(std::move(now))
    , m_journal(journal)
    , m_upkeep(m_configuration, m_records, m_ownershipMode, scheduler, m_now, journal,
               DisplayTableUpkeep::Engine{
                   .readTable = [this](uint32_t id) { return m_readTable(id); },
                   .writeTable = [this](const DisplayTransferTable &table, uint32_t id) { return m_writeTable(table, id); },
                   .rememberBase = [this](const QuenmiraDisplay &display, const DisplayTransferTable &base,
                                          const std::vector<TableScaling> &written) {
                       return rememberBase(display, base, written);
                   },
                   .ticked = [this](const std::optional<QString> &error) {
                       // A tick without an error leaves an earlier m_lastError standing; it does
                       // not clear it.
                       if (error)
                           m_lastError = *error;
                       publishSnapshot();
                   },
                   .hasWithheld = [this] { return m_directComfortEnabled && !m_withheld.empty(); },
                   .retryWithheld = [this] { retryWithheldDisplays(); },
               })
{
    // The store lives and dies with the engine, so the callback may hold it directly.
    m_displayAdjustments->onChange = [this](const std::set<uint32_t> &displayIDs) {
        const ComfortLevel level = clampedConfiguredLevel();
        // A display that is still ramping in is skipped, because its next catch-up step works out
        // the adjusted level afresh and so picks the change up.
        for (uint32_t id : displayIDs)
            if (!m_comfortCatchUpTasks.count(id))
                apply(level, id);
        publishSnapshot();
    };
    // No record exists yet, so with a journal this first refresh checks each connected display for
    // a saved base left by an earlier run and gives it back where the display still shows a scaled
    // copy.
    refreshConnectedDisplays(true);
}

// Dimmed displays stay dimmed when the engine is destroyed. To have the bases back on the
// displays, call applicationWillTerminate or deactivateComfort before.
UniformDisplayDimmingController::~UniformDisplayDimmingController()
{
    // Pending tasks are cancelled by their handles; nothing is written.
    m_displayAdjustments->onChange = nullptr;
}

void UniformDisplayDimmingController::setTableBatches(TableBatchReader readTables, TableBatchWriter writeTables)
{
    m_upkeep.setTableBatches(std::move(readTables), std::move(writeTables));
}

// The level the configuration allows and the channel scales it gives.

ComfortLevel UniformDisplayDimmingController::clampedConfiguredLevel() const
{
    return ComfortLevel{m_configuration.strength, m_configuration.warmth}.clamped();
}

// The result is clamped again after the display's own adjustment, so the scales are computed from
// a level in range whatever the adjustment gives.
ComfortLevel UniformDisplayDimmingController::adjustedLevel(const ComfortLevel &level, uint32_t displayID) const
{
    return m_displayAdjustments->adjusted(level, displayID).clamped();
}

// Reports the shared level without any display's own adjustment, and a default level while nothing
// is dimmed, whatever the configuration holds.
ComfortLevel UniformDisplayDimmingController::currentLevel() const
{
    if (m_records.empty())
        return {};
    return clampedConfiguredLevel();
}

LUTStatus UniformDisplayDimmingController::ownedStatus() const
{
    return m_ownershipMode == DisplayLUTOwnershipMode::forceReassertion ? LUTStatus::forceReassertion : LUTStatus::owned;
}

// The pointer refers into m_connectedDisplays and goes stale when a refresh replaces that list, so
// copy the display before doing anything that may lead to a refresh.
const QuenmiraDisplay *UniformDisplayDimmingController::listedDisplay(uint32_t displayID) const
{
    for (const auto &d : m_connectedDisplays)
        if (d.id == displayID)
            return &d;
    return nullptr;
}

// Writing a level onto each display's base table.

void UniformDisplayDimmingController::apply(const ComfortLevel &level, uint32_t displayID)
{
    // The level passed in is the shared one; the display's own adjustment is added here, so
    // callers must not adjust it first. Nothing is published from here, which lets a caller update
    // several displays and publish once.
    const ComfortLevel adjusted = adjustedLevel(level, displayID);
    const DisplayChannelScales scales =
        DisplayChannelScales::forLevel(adjusted.strength, adjusted.warmth, m_configuration.effectRange);
    auto it = m_records.find(displayID);
    if (it == m_records.end())
        return;
    // The changes are made on a copy that replaces the record only at the end. If saving or
    // writing fails, the stored record still describes the table written before.
    Record record = it->second;
    record.snapshot.strength = adjusted.strength;
    record.snapshot.warmth = adjusted.warmth;
    record.snapshot.outputScale = scales.outputScale;
    record.snapshot.redChannelScale = scales.red;
    record.snapshot.greenChannelScale = scales.green;
    record.snapshot.blueChannelScale = scales.blue;

    // Another program's table is on the display: keep it, and use the new scales at the rebase.
    if (m_ownershipMode == DisplayLUTOwnershipMode::cooperative
        && record.snapshot.lutStatus == LUTStatus::waitingForExternalStability) {
        it->second = std::move(record);
        return;
    }

    // Scaling starts from the base each time and not from the last written table, so scales do not
    // multiply up: going from 0.8 to 0.5 gives 0.5 of the base, not 0.4.
    const DisplayTransferTable table = record.baseTable.applyingChannelScales(scales.red, scales.green, scales.blue);
    // The journal knows the table before the display shows it, so that a restart after any end of
    // this process recognises it as this program's.
    std::optional<QString> error = rememberBase(record.display, record.baseTable, {record.writtenScaling, scalingOf(scales)});
    // Without a saved base the write is skipped. The save above names the old scaling as well as
    // the new one, because the display shows the old one until the write succeeds.
    if (!error) {
        if (const auto failed = m_writeTable(table, displayID))
            error = failed->text();
    }
    if (error) {
        m_lastError = *error;
        // Ends a running catch-up; catchUpStep notices the missing task after its call to apply
        // and stops there.
        m_comfortCatchUpTasks.erase(displayID);
        qCCritical(lcDimming, "Could not update display ID %u: %s", displayID, qPrintable(*error));
        return;
    }
    record.lastWrittenTable = table;
    record.writtenScaling = scalingOf(scales);
    record.snapshot.transferTableMatchesProtected = true;
    record.snapshot.lastVerifiedAt = m_now();
    record.snapshot.lutStatus = ownedStatus();
    it->second = std::move(record);
    m_lastError.reset();
}

void UniformDisplayDimmingController::updateActiveTables()
{
    const ComfortLevel level = clampedConfiguredLevel();
    std::vector<uint32_t> ids;
    // Displays that are ramping in are left out. A write here would jump them to the full level,
    // while catchUpStep reads the configured level at each step and reaches the new one by itself.
    for (const auto &[id, record] : m_records)
        if (!m_comfortCatchUpTasks.count(id))
            ids.push_back(id);
    for (uint32_t id : ids)
        apply(level, id);
    publishSnapshot();
}

// Takes a connected display over: its current table, or the saved base behind it, becomes the
// record's base. A missing strength or warmth is filled in from the configuration. Passing 0 and 0
// arms the display without dimming, apart from its own adjustment, as the starting point of a
// catch-up. The call does nothing for a display that is already dimmed or not listed, so callers
// check m_records afterwards to learn whether it worked.
void UniformDisplayDimmingController::armProtection(uint32_t displayID, std::optional<double> strength,
                                                    std::optional<double> warmth)
{
    if (m_records.count(displayID))
        return;
    const QuenmiraDisplay *listed = listedDisplay(displayID);
    if (!listed)
        return;
    // A copy, because the pointer would dangle once m_connectedDisplays is replaced.
    const QuenmiraDisplay display = *listed;

    auto fail = [&](const DisplayTransferTableError &error) {
        m_withheld.erase(displayID); // not for want of a journal: not tried again on its own
        m_lastError = error.text();
        // In a held pass, another display that is armed after this one resets m_lastError.
        // m_errorInPass keeps the error until the pass publishes its snapshot.
        if (m_publishHeld > 0)
            m_errorInPass = m_lastError;
        publishSnapshot();
        qCCritical(lcDimming, "Could not dim display ID %u: %s", displayID, qPrintable(error.text()));
    };

    const DisplayTransferTableReadResult read = m_readTable(displayID);
    if (!read.ok()) {
        fail(*read.error);
        return;
    }
    DisplayTransferTable base = *read.table;
    // A display still showing a table an earlier run of this program wrote over its saved base
    // (that run ended without giving the table back) gets that base back instead of being dimmed
    // twice.
    std::vector<TableScaling> written;
    if (m_journal) {
        // Suppose the earlier run left the display at 0.5 of its base. Taking that table as the
        // base and dimming to 0.5 again would show 0.25, and removing the effect later would
        // restore the half-dark table.
        if (auto leftover = m_journal->leftoverOn(display, base)) {
            qCInfo(lcDimming, "Adopted the saved base transfer table of display ID %u, hardware %s", displayID,
                   qPrintable(display.hardwareIdentity()));
            base = std::move(leftover->base);
            // The display shows this scaling until the new table is written, so the journal entry
            // must name it next to the new one.
            written.push_back(leftover->scaling);
        }
    }

    const ComfortLevel requested =
        ComfortLevel{strength.value_or(m_configuration.strength), warmth.value_or(m_configuration.warmth)}.clamped();
    const ComfortLevel adjusted = adjustedLevel(requested, displayID);
    const DisplayChannelScales scales =
        DisplayChannelScales::forLevel(adjusted.strength, adjusted.warmth, m_configuration.effectRange);
    const DisplayTransferTable table = base.applyingChannelScales(scales.red, scales.green, scales.blue);
    // The base is on disk before anything scaled reaches the display, so that however this
    // process ends, the next one can give it back. A display whose base cannot be saved is
    // withheld: told once, and tried again quietly.
    written.push_back(scalingOf(scales));
    QString journalReason;
    if (const auto error = rememberBase(display, base, written, &journalReason)) {
        // Must be asked before the insertion below, which would make each failure look like a
        // known one.
        const bool news = !m_withheld.count(displayID);
        m_withheld.insert_or_assign(displayID, journalReason);
        // A repeated failure is published again only if m_lastError holds a different text by now,
        // and it is logged just the first time. This keeps the quiet retries from flooding
        // listeners and the log.
        if (news || m_lastError != *error) {
            m_lastError = *error;
            publishSnapshot();
        }
        if (news)
            qCCritical(lcDimming, "Could not dim display ID %u: %s", displayID, qPrintable(*error));
        return;
    }
    // After a failed write the journal keeps the entry just saved. With no record made,
    // giveBackSavedBase looks at it again in the next refresh and either restores the base or
    // drops the entry.
    if (const auto error = m_writeTable(table, displayID)) {
        fail(*error);
        return;
    }

    const QDateTime now = m_now();
    UniformDisplayDimmingSnapshot::Display snapshot;
    snapshot.id = displayID;
    snapshot.displayDescription = display.description();
    snapshot.strength = adjusted.strength;
    snapshot.warmth = adjusted.warmth;
    snapshot.outputScale = scales.outputScale;
    snapshot.redChannelScale = scales.red;
    snapshot.greenChannelScale = scales.green;
    snapshot.blueChannelScale = scales.blue;
    snapshot.protectionReadyAt = now;
    snapshot.transferTableMatchesProtected = true;
    snapshot.lastVerifiedAt = now;
    snapshot.lutStatus = ownedStatus();
    // The values are matched to the fields of Record by position, so adding or moving a field
    // there means changing this line too.
    Record record{display, base, table, scalingOf(scales), std::nullopt, std::nullopt, 0, now, snapshot, std::nullopt,
                  std::nullopt};
    m_records.insert_or_assign(displayID, std::move(record));
    m_lastError.reset();
    m_withheld.erase(displayID);
    m_upkeep.keep(displayID);
    publishSnapshot();

    // The log shows the scales of the shared level, not those just written. A display armed at 0
    // and 0 for a catch-up is thus logged with the scales it is heading for, leaving out its own
    // adjustment.
    const ComfortLevel shared = clampedConfiguredLevel();
    const DisplayChannelScales logged =
        DisplayChannelScales::forLevel(shared.strength, shared.warmth, m_configuration.effectRange);
    qCInfo(lcDimming, "Uniform dimming and warmth armed on display ID %u; RGB scales %.2f, %.2f, %.2f", displayID,
           logged.red, logged.green, logged.blue);
}

// What the daily cycle and the shell ask of the engine.

void UniformDisplayDimmingController::activateComfort(double strength, double warmth)
{
    // The configuration is updated before the refresh below, because displays that are armed or
    // reattached there read their level from it.
    const ComfortLevel level = ComfortLevel{strength, warmth}.clamped();
    m_configuration.strength = level.strength;
    m_configuration.warmth = level.warmth;
    // Set before the refresh, which takes displays over only while this is true.
    m_directComfortEnabled = true;
    const OnePublish onePublish(*this);
    // False arms new displays at the full level at once, without a ramp.
    refreshConnectedDisplays(false);
    const std::vector<QuenmiraDisplay> displays = m_connectedDisplays;
    // The refresh has already tried each listed display, so one without a record here failed to
    // arm and gets a second attempt in the same pass.
    for (const auto &display : displays)
        if (!m_records.count(display.id))
            armProtection(display.id, std::nullopt, std::nullopt);
    updateActiveTables();
}

void UniformDisplayDimmingController::deactivateComfort()
{
    // Cleared first, so that snapshots published while the bases are put back no longer report
    // withheld displays.
    m_directComfortEnabled = false;
    m_withheld.clear();
    removeImmediately();
    if (m_snapshot.dimmingWithheld)
        publishSnapshot(); // nothing was armed, so nothing else publishes that the effect is off
}

void UniformDisplayDimmingController::updateEffectRange(const DisplayEffectRangeSettings &range)
{
    // Stored even when nothing is dimmed, since the next display to be armed takes its scales from
    // it.
    m_configuration.effectRange = range.clamped();
    if (!m_records.empty())
        updateActiveTables();
}

void UniformDisplayDimmingController::refreshAfterSystemEvent()
{
    // The refresh alone does not rewrite the table of a display that stayed connected.
    // updateActiveTables does, even when the level is unchanged.
    refreshConnectedDisplays(true);
    if (m_directComfortEnabled)
        updateActiveTables();
}

void UniformDisplayDimmingController::removeImmediately()
{
    // The IDs are collected first because the overload for one display erases from m_records,
    // which would invalidate the iterator of a loop over the map.
    std::vector<uint32_t> ids;
    for (const auto &[id, record] : m_records)
        ids.push_back(id);
    for (uint32_t id : ids)
        removeImmediately(id);
    // Records of absent displays are dropped without a write. A base still in the journal is not
    // forgotten here, so giveBackSavedBase can restore it when the display returns.
    m_detachedRecords.clear();
}

void UniformDisplayDimmingController::removeImmediately(uint32_t displayID)
{
    // Upkeep and catch-up stop before the base is written; otherwise a later tick or step could
    // put a scaled table over it.
    m_upkeep.stopKeeping(displayID);
    m_comfortCatchUpTasks.erase(displayID);
    auto it = m_records.find(displayID);
    if (it == m_records.end())
        return;
    const Record &record = it->second;

    std::optional<DisplayTransferTableError> error;
    // In this mode the base is written without looking at the display, so a table put there by
    // another program is overwritten as well.
    if (m_ownershipMode == DisplayLUTOwnershipMode::forceReassertion) {
        error = m_writeTable(record.baseTable, displayID);
        if (!error)
            qCInfo(lcDimming, "Base transfer table restored for display ID %u using force reassertion", displayID);
    } else {
        // The cooperative mode reads first and restores the base only over the engine's own table.
        // A foreign table stays, yet the record and the journal entry are dropped below just as
        // after a restore, because the display is no longer the engine's.
        const DisplayTransferTableReadResult current = m_readTable(displayID);
        if (!current.ok()) {
            error = current.error;
        } else if (m_upkeep.differs(*current.table, record.lastWrittenTable)) {
            qCInfo(lcDimming, "External transfer table preserved for display ID %u; Quenmira no longer owns the current LUT",
                   displayID);
        } else {
            error = m_writeTable(record.baseTable, displayID);
            if (!error)
                qCInfo(lcDimming, "Owned base transfer table restored for display ID %u", displayID);
        }
    }

    // The record and its journal entry survive a failure, so the base is not lost and a later call
    // can try again. Upkeep has stopped by now; the next refresh starts it again for a record that
    // is still there.
    if (error) {
        m_lastError = error->text();
        qCCritical(lcDimming, "Could not restore display ID %u: %s", displayID, qPrintable(error->text()));
        publishSnapshot();
        return;
    }
    // This must precede the erase, since record refers into the map and dangles afterwards.
    forgetBase(record.display);
    m_records.erase(it);
    m_lastError.reset();
    publishSnapshot();
}

void UniformDisplayDimmingController::applicationWillTerminate()
{
    // Nothing is tried again from here on.
    m_withheld.clear();
    removeImmediately();
    // Comes after the removals because each of them publishes, and publishSnapshot updates the
    // journal watch again.
    m_upkeep.stopJournalWatch();
}

void UniformDisplayDimmingController::handleScreenParametersChanged()
{
    // The refresh runs from the scheduler and not inside the notification. A single member holds
    // the handle, so a further notice replaces the previous one.
    m_pendingScreenRefresh = m_scheduler.after(Duration(0), [this] { refreshConnectedDisplays(true); });
}

// Following the connected displays: taking new ones over and giving removed ones back.

void UniformDisplayDimmingController::refreshConnectedDisplays(bool smoothNewDisplays)
{
    // The order of the steps matters. Records that no longer fit their display are detached first,
    // saved bases are given back next, and only then are new displays armed, so that armProtection
    // does not take a table the engine scaled earlier for a base. The hold makes the whole pass
    // publish once, at its end.
    const OnePublish onePublish(*this);
    const std::vector<QuenmiraDisplay> displays = m_displayProvider();
    auto find = [&](uint32_t id) -> const QuenmiraDisplay * {
        for (const auto &d : displays)
            if (d.id == id)
                return &d;
        return nullptr;
    };

    std::vector<uint32_t> ids;
    for (const auto &[id, record] : m_records)
        ids.push_back(id);
    for (uint32_t id : ids) {
        const QuenmiraDisplay *listed = find(id);
        // The ID alone is not enough: if one monitor is swapped for another and ID 2 is used
        // again, the record of ID 2 holds the base of the old hardware. Such a record is detached
        // with stillListed true.
        if (!listed || listed->hardwareIdentity() != m_records.at(id).display.hardwareIdentity())
            detach(id, listed != nullptr);
    }

    for (auto &[id, record] : m_records) {
        const QuenmiraDisplay *listed = find(id);
        if (!listed)
            continue;
        record.display = *listed;
        record.snapshot.displayDescription = listed->description();
        // Upkeep is missing here for a record whose removal failed, since removeImmediately stops
        // it before trying to write.
        if (!m_upkeep.keeps(id))
            m_upkeep.keep(id);
    }

    // The comparison covers the order of the list and each field, so a display that only moved or
    // changed its resolution also raises the signal. The list is replaced first, so slots see the
    // new one.
    if (m_connectedDisplays != displays) {
        m_connectedDisplays = displays;
        Q_EMIT connectedDisplaysChanged();
    }
    // Forgets withheld displays that were unplugged; otherwise withheldReason would go on naming
    // them.
    std::erase_if(m_withheld, [&](const auto &withheld) { return !find(withheld.first); });
    m_displayAdjustments->reconcile(displays);

    // A display that shows a scaled copy of its saved base (left by a run that ended uncleanly, or
    // switched off while dimmed and back after the effect ended) gets its base back at once.
    for (const auto &display : displays)
        if (!m_records.count(display.id))
            giveBackSavedBase(display);

    if (m_directComfortEnabled) {
        for (const auto &display : displays) {
            // An earlier record of the same hardware is tried before arming anew, because it
            // already knows the unscaled base. A display reattached this way goes straight to the
            // current level without a ramp.
            if (m_records.count(display.id) || reattachProtectedDisplay(display))
                continue;
            if (smoothNewDisplays) {
                armProtection(display.id, 0.0, 0.0);
                startComfortCatchUp(display.id);
            } else {
                armProtection(display.id, std::nullopt, std::nullopt);
            }
        }
    }
    publishSnapshot();
}

// Moves the record of a display that is gone, or whose ID now belongs to other hardware, into
// m_detachedRecords. The ID must have a record, since the extracted node is used unchecked. For a
// display that is gone nothing is written and the journal keeps its base for the return.
void UniformDisplayDimmingController::detach(uint32_t displayID, bool stillListed)
{
    m_upkeep.setAside(displayID);
    m_comfortCatchUpTasks.erase(displayID);
    auto node = m_records.extract(displayID);
    Record &record = node.mapped();
    const QString identity = record.display.hardwareIdentity();

    // The same connection now drives other hardware, which still shows this record's scaled
    // table: give it the base back first, so that it is not taken as the new display's base.
    if (stillListed) {
        const DisplayTransferTableReadResult current = m_readTable(displayID);
        // The base is written only if the display still shows the engine's own table; any other
        // table is left alone. A failed write is logged and the record is detached all the same,
        // still describing the scaled table.
        if (current.ok() && !m_upkeep.differs(*current.table, record.lastWrittenTable)) {
            if (const auto error = m_writeTable(record.baseTable, displayID)) {
                qCCritical(lcDimming, "Could not restore display ID %u: %s", displayID, qPrintable(error->text()));
            } else {
                // What the display shows now, so that a return reads it as the engine's own table.
                record.lastWrittenTable = record.baseTable;
                record.writtenScaling = {};
                forgetBase(record.display);
            }
        }
    }

    // A list for each identity, because equal monitors that report no distinguishing number have
    // the same key.
    m_detachedRecords[identity].push_back(std::move(record));
    qCInfo(lcDimming, "Detached dimming state for display ID %u, hardware %s", displayID, qPrintable(identity));
}

// Gives a returning display its old record with the current level, and returns false when there is
// no fitting record or a read, save or write fails. The caller then arms the display as a new one.
bool UniformDisplayDimmingController::reattachProtectedDisplay(const QuenmiraDisplay &display)
{
    const QString identity = display.hardwareIdentity();
    auto entry = m_detachedRecords.find(identity);
    if (entry == m_detachedRecords.end() || entry->second.empty())
        return false;
    std::vector<Record> &candidates = entry->second;
    auto chosen = candidates.begin();
    // A single candidate is accepted even under a new ID, as IDs may change on reconnection. Among
    // several with the same identity only a matching ID can tell whose base is whose; without one,
    // none is used.
    if (candidates.size() > 1) {
        chosen = std::find_if(candidates.begin(), candidates.end(),
                              [&](const Record &r) { return r.display.id == display.id; });
        if (chosen == candidates.end())
            return false;
    }
    Record record = std::move(*chosen);
    candidates.erase(chosen);
    // After this erase both entry and candidates are invalid. The failure paths below therefore
    // look the list up again by identity, which creates it anew if needed, and put the record
    // back.
    if (candidates.empty())
        m_detachedRecords.erase(entry);

    const QDateTime now = m_now();
    const uint32_t previousID = record.display.id;
    record.display = display;
    record.snapshot.id = display.id;
    record.snapshot.displayDescription = display.description();
    record.snapshot.transferTableMatchesProtected = true;
    record.snapshot.lastVerifiedAt = now;

    // The level may have changed while the display was away, so the scales are worked out again
    // instead of being taken from the record.
    const ComfortLevel adjusted = adjustedLevel(clampedConfiguredLevel(), display.id);
    const DisplayChannelScales scales =
        DisplayChannelScales::forLevel(adjusted.strength, adjusted.warmth, m_configuration.effectRange);
    record.snapshot.strength = adjusted.strength;
    record.snapshot.warmth = adjusted.warmth;
    record.snapshot.outputScale = scales.outputScale;
    record.snapshot.redChannelScale = scales.red;
    record.snapshot.greenChannelScale = scales.green;
    record.snapshot.blueChannelScale = scales.blue;

    auto fail = [&](const DisplayTransferTableError &error) {
        m_detachedRecords[identity].push_back(std::move(record));
        m_lastError = error.text();
        qCCritical(lcDimming, "Could not reattach display ID %u: %s", display.id, qPrintable(error.text()));
        return false;
    };

    const DisplayTransferTableReadResult current = m_readTable(display.id);
    if (!current.ok())
        return fail(*current.error);
    const DisplayTransferTable scaled = record.baseTable.applyingChannelScales(scales.red, scales.green, scales.blue);
    // In cooperative mode a table other than the one last written is treated as another program's:
    // it is handed to the upkeep for observation and nothing is written. In the other mode it is
    // overwritten with the scaled base.
    if (m_ownershipMode == DisplayLUTOwnershipMode::cooperative
        && m_upkeep.differs(*current.table, record.lastWrittenTable)) {
        m_upkeep.observeExternalTable(*current.table, record, now);
    } else {
        if (const auto error = rememberBase(display, record.baseTable, {record.writtenScaling, scalingOf(scales)})) {
            m_detachedRecords[identity].push_back(std::move(record));
            m_lastError = *error;
            qCCritical(lcDimming, "Could not reattach display ID %u: %s", display.id, qPrintable(*error));
            return false;
        }
        if (const auto error = m_writeTable(scaled, display.id))
            return fail(*error);
        record.lastWrittenTable = scaled;
        record.writtenScaling = scalingOf(scales);
        record.pendingExternalTable.reset();
        record.pendingExternalSince.reset();
        record.snapshot.transferTableMatchesProtected = true;
        record.snapshot.lutStatus = ownedStatus();
    }
    // The display came back under another ID, so the journal is asked to drop what was saved for
    // it under the old one.
    if (previousID != display.id) {
        QuenmiraDisplay previous = display;
        previous.id = previousID;
        forgetBase(previous);
    }
    m_records.insert_or_assign(display.id, std::move(record));
    m_lastError.reset();
    m_upkeep.keep(display.id);
    qCInfo(lcDimming, "Reattached saved dimming state to display ID %u, hardware %s", display.id, qPrintable(identity));
    return true;
}

// Bringing a newly taken display up to the current level.

void UniformDisplayDimmingController::startComfortCatchUp(uint32_t displayID)
{
    // A negative duration counts as 0, which makes the first step the last. The start time is
    // captured for the steps, and assigning to the map replaces a ramp already running for this
    // display.
    const double duration = std::max(0.0, m_configuration.comfortTransitionDurationSeconds);
    const Duration startedAt = m_scheduler.monotonicNow();
    m_comfortCatchUpTasks.insert_or_assign(
        displayID, m_scheduler.every(m_configuration.comfortTransitionPeriod(), startedAt,
                                     [this, displayID, startedAt, duration] { catchUpStep(displayID, startedAt, duration); }));
}

// Progress follows the clock and not the number of steps, so late or missed steps do not lengthen
// the ramp. With a duration of 2 seconds and a target strength of 0.4, the step at 0.5 seconds has
// progress 0.25 and applies strength 0.1. The parameters are copies and stay usable even after the
// task that made the call is erased.
void UniformDisplayDimmingController::catchUpStep(uint32_t displayID, Duration startedAt, double duration)
{
    double progress = 1;
    if (duration > 0) {
        const double elapsed = std::chrono::duration<double>(m_scheduler.monotonicNow() - startedAt).count();
        progress = std::clamp(elapsed / duration, 0.0, 1.0);
    }
    // Read at each step, so a level changed during the ramp becomes its new target.
    const ComfortLevel target = clampedConfiguredLevel();
    apply(ComfortLevel{progress * target.strength, progress * target.warmth}.clamped(), displayID);
    if (!m_comfortCatchUpTasks.count(displayID))
        return; // a failed write ended the ramp
    if (progress < 1)
        return;
    // The ramp itself publishes nothing before this point; its last step reports the finished
    // state once.
    m_comfortCatchUpTasks.erase(displayID);
    publishSnapshot();
}

// Checks each dimmed display against its last written table and settles who owns it under the new
// mode. A display whose read, save or write fails is skipped and the others are still handled.
void UniformDisplayDimmingController::setLUTOwnershipMode(DisplayLUTOwnershipMode mode)
{
    if (mode == m_ownershipMode)
        return;
    m_ownershipMode = mode;
    for (auto &[id, record] : m_records) {
        const QDateTime now = m_now();
        record.pendingExternalTable.reset();
        record.pendingExternalSince.reset();
        record.cooperativeRebaseCount = 0;
        record.ownedSince = now;

        const DisplayTransferTableReadResult current = m_readTable(id);
        if (!current.ok()) {
            m_lastError = current.error->text();
            continue;
        }
        if (mode == DisplayLUTOwnershipMode::forceReassertion) {
            // A foreign table found when forcing begins becomes the new base, so it is dimmed
            // instead of discarded. The scales come from the record's snapshot, which apply keeps
            // up to date even while a foreign table holds the display.
            const bool rebased = m_upkeep.differs(*current.table, record.lastWrittenTable);
            const DisplayTransferTable base = rebased ? *current.table : record.baseTable;
            const DisplayTransferTable scaled = base.applyingChannelScales(
                record.snapshot.redChannelScale, record.snapshot.greenChannelScale, record.snapshot.blueChannelScale);
            std::vector<TableScaling> written;
            // The old scaling belongs to the old base. After a rebase it says nothing about the
            // new one, so only the new scaling is saved.
            if (!rebased)
                written.push_back(record.writtenScaling);
            written.push_back(record.levelScaling());
            if (const auto error = rememberBase(record.display, base, written)) {
                m_lastError = *error;
                qCCritical(lcDimming, "Could not update display ID %u: %s", id, qPrintable(*error));
                continue;
            }
            if (const auto error = m_writeTable(scaled, id)) {
                m_lastError = error->text();
                continue;
            }
            // Base, table and scaling change together, and only after both the save and the write
            // succeeded; otherwise later comparisons would use a table the display was never
            // given.
            record.baseTable = base;
            record.lastWrittenTable = scaled;
            record.writtenScaling = record.levelScaling();
            record.snapshot.maintenanceRefreshCount += 1;
            record.snapshot.transferTableMatchesProtected = true;
            record.snapshot.lutStatus = LUTStatus::forceReassertion;
        } else if (!m_upkeep.differs(*current.table, record.lastWrittenTable)) {
            record.snapshot.transferTableMatchesProtected = true;
            record.snapshot.lutStatus = LUTStatus::owned;
        } else {
            m_upkeep.observeExternalTable(*current.table, record, now); // nothing is pending after the reset
        }
        record.snapshot.lastVerifiedAt = now;
        m_lastError.reset();
    }
    publishSnapshot();
}

// Giving saved bases back and publishing the displays' state.

void UniformDisplayDimmingController::giveBackSavedBase(const QuenmiraDisplay &display)
{
    // Asking the journal first avoids reading the table of a display that has no saved base.
    if (!m_journal || !m_journal->contains(display))
        return;
    const DisplayTransferTableReadResult current = m_readTable(display.id);
    if (!current.ok())
        return; // kept for the next refresh
    // Only a table this program wrote over the saved base is replaced; anything else was put there
    // by someone else since (or by a new X server), and the saved base is stale.
    if (const auto leftover = m_journal->leftoverOn(display, *current.table)) {
        if (const auto error = m_writeTable(leftover->base, display.id)) {
            qCCritical(lcDimming, "Could not restore display ID %u: %s", display.id, qPrintable(error->text()));
            return; // kept for the next attempt
        }
        qCInfo(lcDimming, "Restored the saved base transfer table of display ID %u, which was still dimmed",
               display.id);
        // A detached record of this display now finds its base on it, not a foreign table.
        const auto entry = m_detachedRecords.find(display.hardwareIdentity());
        if (entry != m_detachedRecords.end())
            for (Record &record : entry->second)
                if (record.display.id == display.id && record.baseTable == leftover->base) {
                    record.lastWrittenTable = leftover->base;
                    record.writtenScaling = {};
                }
    }
    // Reached after a restore and also when the display shows a table the journal does not
    // recognise; in both cases the saved base has served its purpose. The early returns above keep
    // the entry for another attempt.
    m_journal->remove(display);
}

// Returns nothing on success and also when there is no journal, in which case displays are dimmed
// without a saved base. On failure it returns a whole sentence for m_lastError, while
// journalReason receives the bare reason that withheldReason later builds into its own text.
std::optional<QString> UniformDisplayDimmingController::rememberBase(const QuenmiraDisplay &display,
                                                                    const DisplayTransferTable &base,
                                                                    const std::vector<TableScaling> &written,
                                                                    QString *journalReason)
{
    if (!m_journal)
        return std::nullopt;
    QString why;
    if (m_journal->save(display, base, written, &why))
        return std::nullopt;
    if (journalReason)
        *journalReason = why;
    return QStringLiteral("The base transfer table could not be saved (%1).").arg(why);
}

void UniformDisplayDimmingController::forgetBase(const QuenmiraDisplay &display)
{
    if (m_journal)
        m_journal->remove(display);
}

std::optional<QString> UniformDisplayDimmingController::withheldReason() const
{
    if (!m_directComfortEnabled || m_withheld.empty())
        return std::nullopt;
    QStringList displays, reasons;
    for (const auto &[id, reason] : m_withheld) {
        const QuenmiraDisplay *listed = listedDisplay(id);
        displays << (listed ? listed->description() : QStringLiteral("ID %1").arg(id));
        // Displays withheld for the same reason share one mention of it.
        if (!reasons.contains(reason))
            reasons << reason;
    }
    const QString why = QStringLiteral("Quenmira dims a display only while it can keep that display's own colors in "
                                       "its crash journal, so that no crash leaves the display dimmed, and %1.")
                            .arg(reasons.join(QStringLiteral(", and ")));
    // The display names are given only when other displays are dimmed; with no record at all, the
    // text says that nothing is.
    if (m_records.empty())
        return QStringLiteral("Nothing is dimmed: ") + why;
    return QStringLiteral("Not dimmed: %1. ").arg(displays.join(QStringLiteral("; "))) + why;
}

void UniformDisplayDimmingController::retryWithheldDisplays()
{
    if (m_directComfortEnabled) {
        const OnePublish onePublish(*this);
        // The IDs are copied because armProtection removes an entry from m_withheld when it
        // succeeds, which would break a loop over the map.
        std::vector<uint32_t> ids;
        for (const auto &[id, reason] : m_withheld)
            ids.push_back(id);
        for (uint32_t id : ids) {
            if (m_records.count(id) || !listedDisplay(id))
                continue;
            armProtection(id, 0.0, 0.0);
            // Arming can fail again; the display then gets no ramp, and one whose base still
            // cannot be saved stays withheld for the next retry.
            if (m_records.count(id))
                startComfortCatchUp(id); // ramps in like a new display
        }
    }
}

// The holds are counted because they nest: activateComfort holds one while
// refreshConnectedDisplays takes its own. Only the end of the outermost one publishes.
UniformDisplayDimmingController::OnePublish::OnePublish(UniformDisplayDimmingController &engine) : m_engine(engine)
{
    ++m_engine.m_publishHeld;
}

UniformDisplayDimmingController::OnePublish::~OnePublish()
{
    // With two holds the inner one lowers the count to 1 and returns, leaving m_publishDue set for
    // the outer one. At 0 the flag is read and cleared in one go, and nothing is published if no
    // one asked during the pass.
    if (--m_engine.m_publishHeld > 0 || !std::exchange(m_engine.m_publishDue, false))
        return;
    m_engine.publishSnapshot();
}

void UniformDisplayDimmingController::publishSnapshot()
{
    if (m_publishHeld > 0) {
        m_publishDue = true;
        return;
    }
    UniformDisplayDimmingSnapshot snapshot;
    snapshot.displays.reserve(m_records.size());
    for (const auto &[id, record] : m_records) // std::map: ascending display ID
        snapshot.displays.push_back(record.snapshot);
    // A current error wins over one kept from the pass. The kept one is cleared next, so it
    // appears in no later snapshot.
    snapshot.lastError = m_lastError ? m_lastError : m_errorInPass;
    m_errorInPass.reset();
    snapshot.dimmingWithheld = withheldReason();
    if (snapshot.dimmingWithheld)
        for (const auto &[id, reason] : m_withheld)
            snapshot.withheldDisplayIDs.push_back(id);
    snapshot.ownershipMode = m_ownershipMode;
    // The snapshot is stored and the journal watch updated before the signal, so that slots find
    // both already matching what they are told.
    m_snapshot = std::move(snapshot);
    m_upkeep.updateJournalWatch();
    Q_EMIT snapshotChanged(m_snapshot);
}

} // namespace quenmira
