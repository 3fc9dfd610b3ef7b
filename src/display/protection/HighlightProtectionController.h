#pragma once

#include "display/DisplayTransferTable.h"
#include "display/QuenmiraDisplay.h"
#include "display/protection/ProgressiveToneCurve.h"
#include "foundation/Clock.h"
#include "foundation/Scheduler.h"

#include <QDateTime>
#include <QObject>

#include <functional>
#include <optional>

namespace quenmira {

struct HighlightProtectionConfiguration {
    ProgressiveToneCurve curve;
    int maintenanceFramesPerSecond = 0; // 0 or less: no maintenance
    double verificationTolerance = 0;

    friend bool operator==(const HighlightProtectionConfiguration &, const HighlightProtectionConfiguration &) = default;
};

struct HighlightProtectionSnapshot {
    enum class Phase { inactive, activeUntilDisabled, failed };

    Phase phase = Phase::inactive;
    int effectCount = 0;
    QString displayDescription;
    std::optional<ProgressiveToneCurve> curve;
    std::optional<QDateTime> protectionReadyAt;
    std::optional<QDateTime> lastTransitionAt;
    std::optional<double> protectionLeadTimeMilliseconds;
    std::optional<int> maintenanceFramesPerSecond;
    int maintenanceRefreshCount = 0;
    std::optional<bool> toneCurveMatchesProtected;
    std::optional<QDateTime> lastVerifiedAt;
    std::optional<QString> lastError;

    friend bool operator==(const HighlightProtectionSnapshot &, const HighlightProtectionSnapshot &) = default;
};

// Protects one display from bright highlights by writing its table shaped by the configured tone
// curve, keeps that table on the display, and gives the original back. Inactive: the application
// constructs none.
class HighlightProtectionController : public QObject
{
    Q_OBJECT

public:
    using ReadTable = std::function<DisplayTransferTableReadResult(uint32_t displayID)>;
    using WriteTable = std::function<DisplayTransferTableWriteResult(const DisplayTransferTable &, uint32_t displayID)>;

    HighlightProtectionController(const HighlightProtectionConfiguration &configuration, ReadTable readTable,
                                  WriteTable writeTable, Scheduler &scheduler, Clock clock,
                                  QObject *parent = nullptr);
    ~HighlightProtectionController() override;

    const HighlightProtectionSnapshot &snapshot() const { return m_snapshot; }
    const HighlightProtectionConfiguration &configuration() const { return m_configuration; }
    std::optional<uint32_t> displayID() const { return m_displayID; }
    const std::optional<DisplayTransferTable> &originalTable() const { return m_originalTable; }
    const std::optional<DisplayTransferTable> &protectedTable() const { return m_protectedTable; }
    bool isMaintaining() const { return m_maintenanceTask.isPending(); }

    // Reads the display's table, keeps it as the original and writes it shaped by the tone curve;
    // then checks the display at the maintenance rate and rewrites the protected table when
    // something else replaced it. A display already protected is kept; another one is first
    // given its original back (and kept when that fails).
    void activate(const QuenmiraDisplay &display);

    // Stops the maintenance and writes the original table back. When that write fails, the
    // display and tables are kept so that a later call tries again.
    void restoreImmediately();

public Q_SLOTS:
    // The handler of the application's termination.
    void applicationWillTerminate() { restoreImmediately(); }

Q_SIGNALS:
    void snapshotChanged();

private:
    HighlightProtectionConfiguration m_configuration;
    ReadTable m_readTable;
    WriteTable m_writeTable;
    Scheduler &m_scheduler;
    Clock m_clock;
    HighlightProtectionSnapshot m_snapshot;
    std::optional<uint32_t> m_displayID;
    std::optional<DisplayTransferTable> m_originalTable;
    std::optional<DisplayTransferTable> m_protectedTable;
    ScheduledCall m_maintenanceTask;
    int m_maintenanceRefreshCount = 0;

    void fail(const QString &text);
    void scheduleMaintenance();
    void maintain();
    void publish(HighlightProtectionSnapshot snapshot);
};

} // namespace quenmira
