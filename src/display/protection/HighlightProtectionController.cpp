/*
 * Swaps a display's transfer table for a copy with lowered highlights and puts the original back
 * on request. Activation reads, shapes and writes the table and only then records the display and
 * both tables, so a set m_displayID means that the protected table was written. A chain of
 * one-shot calls then compares the display with that record and rewrites it on a mismatch. State
 * changes are made on a copy of the snapshot and go through publish, which signals only real
 * differences.
 */
#include "display/protection/HighlightProtectionController.h"

#include <QLoggingCategory>

#include <chrono>

Q_LOGGING_CATEGORY(lcHighlightProtection, "HighlightProtection", QtInfoMsg)

namespace quenmira {

HighlightProtectionController::HighlightProtectionController(const HighlightProtectionConfiguration &configuration,
                                                             ReadTable readTable, WriteTable writeTable,
                                                             Scheduler &scheduler, Clock clock, QObject *parent)
    : QObject(parent)
    , m_configuration(configuration)
    , m_readTable(std::move(readTable))
    , m_writeTable(std::move(writeTable))
    , m_scheduler(scheduler)
    , m_clock(std::move(clock))
{
}

HighlightProtectionController::~HighlightProtectionController() = default;

void HighlightProtectionController::activate(const QuenmiraDisplay &display)
{
    // Reading the same display again would take the already shaped table for the original and
    // lower its highlights twice.
    if (m_displayID == display.id)
        return;
    if (m_displayID) {
        // A failed restore shows only in m_displayID still being set, hence the second test. Going
        // on regardless would overwrite the one kept copy of the first display's original table.
        restoreImmediately();
        if (m_displayID)
            return;
    }

    const auto read = m_readTable(display.id);
    if (!read.ok()) {
        fail(read.error ? read.error->text() : DisplayTransferTableError::readFailed(0).text());
        return;
    }
    const DisplayTransferTable protectedTable = m_configuration.curve.applied(*read.table);
    // The result converts to true when it holds an error. Nothing has been recorded at this point,
    // so after a failed write the controller still holds no display.
    if (const auto error = m_writeTable(protectedTable, display.id)) {
        fail(error->text());
        return;
    }

    m_displayID = display.id;
    m_originalTable = *read.table;
    m_protectedTable = protectedTable;

    const QDateTime now = m_clock();
    // Starting from the last snapshot carries the running counts over: a second activation takes
    // effectCount from 1 to 2.
    auto s = m_snapshot;
    s.phase = HighlightProtectionSnapshot::Phase::activeUntilDisabled;
    s.effectCount += 1;
    s.displayDescription = display.description();
    s.curve = m_configuration.curve;
    s.protectionReadyAt = now;
    s.lastTransitionAt = now;
    s.maintenanceFramesPerSecond = m_configuration.maintenanceFramesPerSecond > 0
        ? std::optional<int>(m_configuration.maintenanceFramesPerSecond)
        : std::nullopt;
    s.maintenanceRefreshCount = m_maintenanceRefreshCount;
    s.toneCurveMatchesProtected = true;
    s.lastVerifiedAt = now;
    s.lastError.reset();
    publish(std::move(s));
    qCInfo(lcHighlightProtection, "Highlight protection active on display ID %u", display.id);
    scheduleMaintenance();
}

void HighlightProtectionController::restoreImmediately()
{
    // Cancelled before the write, because a failed write leaves the display and tables set and a
    // pending check would then carry on.
    m_maintenanceTask.cancel();

    // With no display held there is nothing to write, but the phase still returns to inactive,
    // which ends an earlier failed phase.
    if (m_displayID && m_originalTable) {
        if (const auto error = m_writeTable(*m_originalTable, *m_displayID)) {
            const QString text = error->text();
            auto s = m_snapshot;
            s.phase = HighlightProtectionSnapshot::Phase::failed;
            s.lastError = text;
            publish(std::move(s));
            qCCritical(lcHighlightProtection, "Immediate transfer-table restoration failed: %s", qUtf8Printable(text));
            return;
        }
        qCInfo(lcHighlightProtection, "Original display transfer table restored immediately");
    }

    m_displayID.reset();
    m_originalTable.reset();
    m_protectedTable.reset();

    auto s = m_snapshot;
    s.phase = HighlightProtectionSnapshot::Phase::inactive;
    s.protectionReadyAt.reset();
    s.maintenanceFramesPerSecond.reset();
    s.toneCurveMatchesProtected.reset();
    s.lastVerifiedAt.reset();
    publish(std::move(s));
}

// Called by activate while no display is held, so there are no tables to give up here.
void HighlightProtectionController::fail(const QString &text)
{
    auto s = m_snapshot;
    s.phase = HighlightProtectionSnapshot::Phase::failed;
    s.lastError = text;
    publish(std::move(s));
    qCCritical(lcHighlightProtection, "Highlight protection failed: %s", qUtf8Printable(text));
}

void HighlightProtectionController::scheduleMaintenance()
{
    const int fps = m_configuration.maintenanceFramesPerSecond;
    if (fps <= 0 || !m_displayID)
        return;
    // The cast truncates, so a very high rate could come out as 0; the floor of one tick keeps a
    // delay between checks. A rate of 4 gives a quarter of a second.
    const auto interval = std::chrono::duration_cast<Duration>(std::chrono::duration<double>(1.0 / fps));
    m_maintenanceTask = m_scheduler.after(std::max(interval, Duration(1)), [this] { maintain(); });
}

void HighlightProtectionController::maintain()
{
    if (!m_displayID || !m_protectedTable)
        return;
    const uint32_t id = *m_displayID;
    const QDateTime now = m_clock();
    auto s = m_snapshot;

    const auto read = m_readTable(id);
    if (!read.ok()) {
        // The display is kept; the next activation or restore deals with it.
        s.lastError = read.error ? read.error->text() : DisplayTransferTableError::readFailed(0).text();
        s.toneCurveMatchesProtected.reset();
        publish(std::move(s));
        // The local snapshot has been moved away by now, so the text is taken from m_snapshot,
        // which holds the same error whether or not publish signalled.
        qCCritical(lcHighlightProtection, "Highlight protection maintenance failed for display ID %u: %s", id,
                   qUtf8Printable(*m_snapshot.lastError));
        return;
    }

    // A negative tolerance counts as 0, which accepts only an identical table. With 0.01, a
    // largest difference of 0.02 leads to a rewrite.
    const double tolerance = std::max(0.0, m_configuration.verificationTolerance);
    const bool matches = read.table->maximumAbsoluteDifference(*m_protectedTable) <= tolerance;
    // This records what the check found, not the repair: after a successful rewrite it stays false
    // until a later check matches.
    s.toneCurveMatchesProtected = matches;
    s.lastVerifiedAt = now;
    if (!matches) {
        if (const auto error = m_writeTable(*m_protectedTable, id)) {
            s.lastError = error->text();
            publish(std::move(s));
            qCCritical(lcHighlightProtection, "Highlight protection maintenance failed for display ID %u: %s", id,
                       qUtf8Printable(*m_snapshot.lastError));
            return;
        }
        ++m_maintenanceRefreshCount;
        s.maintenanceRefreshCount = m_maintenanceRefreshCount;
    }
    publish(std::move(s));
    // Reached only when the read, and the rewrite if one was needed, succeeded; a failure above
    // ends the chain.
    scheduleMaintenance();
}

void HighlightProtectionController::publish(HighlightProtectionSnapshot snapshot)
{
    if (snapshot == m_snapshot)
        return;
    // Stored before the signal, so that a slot calling snapshot() sees the new state.
    m_snapshot = std::move(snapshot);
    Q_EMIT snapshotChanged();
}

} // namespace quenmira
