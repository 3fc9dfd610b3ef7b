#pragma once

#include "core/ComfortLevel.h"
#include "core/DisplayEffectRangeSettings.h"
#include "core/DisplayLUTOwnershipMode.h"
#include "display/BaseTableJournal.h"
#include "display/DisplayAdjustmentStore.h"
#include "display/DisplayDimmingControlling.h"
#include "display/DisplayEngineSettingsReceiving.h"
#include "display/DisplayProtectionControlling.h"
#include "display/DisplayTableUpkeep.h"
#include "display/DisplayTransferTable.h"
#include "display/QuenmiraDisplay.h"
#include "display/UniformDisplayDimmingConfiguration.h"
#include "display/UniformDisplayDimmingSnapshot.h"
#include "foundation/Clock.h"
#include "foundation/Scheduler.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace quenmira {

class UserDefaults;

// The four scales a level gives on one display.
struct DisplayChannelScales {
    double outputScale = 1;
    double red = 1;
    double green = 1;
    double blue = 1;

    bool operator==(const DisplayChannelScales &) const = default;

    // Strength (clamped to 0...0.8) scales all channels down to outputRemainingAtFullDimming at
    // 0.8; warmth (clamped to 0...1) lowers green and blue towards their remaining values at 1.
    // A value that is not a number counts as 0.
    static DisplayChannelScales forLevel(double strength, double warmth, const DisplayEffectRangeSettings &range);
};

// The dimming engine: composes the channel scales of one shared level (scaled per display by the
// adjustment store) onto every display's own base table, keeps the written tables in place under
// the ownership mode, follows displays that come and go, and gives every base table back on
// removal and at quit. It reaches the platform only through the three functions it is given and
// runs its per-display tasks on the scheduler. Main thread only.
class UniformDisplayDimmingController : public QObject,
                                        public DisplayDimmingControlling,
                                        public DisplayEngineSettingsReceiving,
                                        public DisplayProtectionControlling
{
    Q_OBJECT
public:
    using DisplayProvider = std::function<std::vector<QuenmiraDisplay>()>;
    using TableReader = DisplayTableUpkeep::TableReader;
    using TableWriter = DisplayTableUpkeep::TableWriter;
    using TableBatchReader = DisplayTableUpkeep::TableBatchReader;
    using TableBatchWriter = DisplayTableUpkeep::TableBatchWriter;

    // adjustmentDefaults: where the per-display adjustments are kept (null: not kept).
    // journal: where base tables are kept across an unclean end of the process (null: not kept).
    UniformDisplayDimmingController(const UniformDisplayDimmingConfiguration &configuration,
                                    DisplayProvider displayProvider, TableReader readTable, TableWriter writeTable,
                                    Scheduler &scheduler, Clock now, UserDefaults *adjustmentDefaults,
                                    BaseTableJournal *journal = nullptr, QObject *parent = nullptr);
    ~UniformDisplayDimmingController() override;

    // Lets the maintenance tick batch its reads and writes; until then, and for a function left
    // null, it reads or writes each display with the single functions, one after the other.
    void setTableBatches(TableBatchReader readTables, TableBatchWriter writeTables);

    const UniformDisplayDimmingSnapshot &snapshot() const { return m_snapshot; }
    const std::vector<QuenmiraDisplay> &connectedDisplays() const { return m_connectedDisplays; }
    DisplayAdjustmentStore &displayAdjustments() { return *m_displayAdjustments; }
    const UniformDisplayDimmingConfiguration &configuration() const { return m_configuration; }
    DisplayLUTOwnershipMode ownershipMode() const { return m_ownershipMode; }

    // DisplayDimmingControlling, DisplayEngineSettingsReceiving and DisplayProtectionControlling
    void activateComfort(double strength, double warmth) override;
    void deactivateComfort() override;
    void updateEffectRange(const DisplayEffectRangeSettings &range) override;
    void refreshAfterSystemEvent() override;
    ComfortLevel currentLevel() const override;
    bool hasArmedDisplays() const override { return !m_snapshot.displays.empty(); }
    // Every display that could be dimmed is withheld: none shows the level.
    bool isDimmingWithheld() const override { return m_records.empty() && withheldReason().has_value(); }

    // Gives every armed display its base table back (or leaves another program's table in place)
    // and forgets the records of displays that went away.
    void removeImmediately() override;
    void removeImmediately(uint32_t displayID) override;

    void setLUTOwnershipMode(DisplayLUTOwnershipMode mode) override;

    // Re-lists the displays: sets aside the state of displays that went away, gives a returning
    // display its saved state back and, while the effect is on, takes over new displays (ramping
    // them in over the transition duration when smoothNewDisplays).
    void refreshConnectedDisplays(bool smoothNewDisplays) override;

    // The display configuration changed: refreshes on a later turn of the event loop, with ramp-in.
    void handleScreenParametersChanged();
    // The application is quitting: gives the base tables back.
    void applicationWillTerminate();

Q_SIGNALS:
    void snapshotChanged(const quenmira::UniformDisplayDimmingSnapshot &snapshot);
    void connectedDisplaysChanged();

private:
    using Record = DimmedDisplayRecord;

    ComfortLevel clampedConfiguredLevel() const;
    ComfortLevel adjustedLevel(const ComfortLevel &level, uint32_t displayID) const;
    UniformDisplayDimmingSnapshot::LUTStatus ownedStatus() const;
    const QuenmiraDisplay *listedDisplay(uint32_t displayID) const;

    void apply(const ComfortLevel &level, uint32_t displayID);
    void updateActiveTables();
    void armProtection(uint32_t displayID, std::optional<double> strength, std::optional<double> warmth);
    bool reattachProtectedDisplay(const QuenmiraDisplay &display);
    void detach(uint32_t displayID, bool stillListed);
    void startComfortCatchUp(uint32_t displayID);
    void catchUpStep(uint32_t displayID, Duration startedAt, double duration);
    void giveBackSavedBase(const QuenmiraDisplay &display);
    // Saves the display's base in the journal with the scalings of the tables the display may show
    // until the next save (the one it shows, unless that is the base, and the one about to be
    // written); the error text when it could not, and the journal's own reason in *journalReason.
    std::optional<QString> rememberBase(const QuenmiraDisplay &display, const DisplayTransferTable &base,
                                        const std::vector<TableScaling> &written, QString *journalReason = nullptr);
    void forgetBase(const QuenmiraDisplay &display);
    std::optional<QString> withheldReason() const;
    // At each look at the journal (while anything is dimmed or withheld, every few seconds), the
    // withheld displays are tried again.
    void retryWithheldDisplays();
    void publishSnapshot();
    // Holds the snapshots of a pass over the displays back while it lives and publishes one at its
    // end, when any was due: the displays armed or withheld in one pass are one change.
    class OnePublish
    {
    public:
        explicit OnePublish(UniformDisplayDimmingController &engine);
        ~OnePublish();
        OnePublish(const OnePublish &) = delete;
        OnePublish &operator=(const OnePublish &) = delete;

    private:
        UniformDisplayDimmingController &m_engine;
    };

    UniformDisplayDimmingSnapshot m_snapshot;
    int m_publishHeld = 0;
    bool m_publishDue = false;
    // The last display that failed to arm in a pass: published with the pass even when a later
    // write of the pass succeeded.
    std::optional<QString> m_errorInPass;
    std::vector<QuenmiraDisplay> m_connectedDisplays;
    std::unique_ptr<DisplayAdjustmentStore> m_displayAdjustments;
    UniformDisplayDimmingConfiguration m_configuration;
    DisplayProvider m_displayProvider;
    TableReader m_readTable;
    TableWriter m_writeTable;
    Scheduler &m_scheduler;
    Clock m_now;
    BaseTableJournal *m_journal;
    std::map<uint32_t, Record> m_records;
    std::map<QString, std::vector<Record>> m_detachedRecords;
    std::map<uint32_t, RepeatingCall> m_comfortCatchUpTasks;
    ScheduledCall m_pendingScreenRefresh;
    std::optional<QString> m_lastError;
    // The listed displays left undimmed while the effect is on because the journal could not save
    // their base, each with the journal's reason.
    std::map<uint32_t, QString> m_withheld;
    bool m_directComfortEnabled = false;
    DisplayLUTOwnershipMode m_ownershipMode = DisplayLUTOwnershipMode::cooperative;
    // Keeps the records' tables in place and looks at the journal; it works on the members above.
    DisplayTableUpkeep m_upkeep;
};

} // namespace quenmira
