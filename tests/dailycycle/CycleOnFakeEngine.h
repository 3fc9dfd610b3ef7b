#pragma once

#include "core/QuenmiraState.h"
#include "dailycycle/DailyCycleController.h"
#include "dailycycle/DailyCycleSettingsFlow.h"
#include "display/DisplayEngineSettingsReceiving.h"
#include "support/VirtualTime.h"
#include "support/FakeAmbientLightProvider.h"

#include <algorithm>
#include <memory>

namespace quenmira::test {

// An engine that only remembers the level and the settings it was last given.
class LevelRecordingEngine final : public DisplayDimmingControlling, public DisplayEngineSettingsReceiving
{
public:
    void activateComfort(double strength, double warmth) override
    {
        level = {std::clamp(strength, 0.0, 0.8), std::clamp(warmth, 0.0, 1.0)};
        armed = true;
    }
    void deactivateComfort() override { armed = false; }
    void updateEffectRange(const DisplayEffectRangeSettings &r) override
    {
        range = r;
        ++rangeUpdates;
    }
    void setLUTOwnershipMode(DisplayLUTOwnershipMode mode) override { ownershipMode = mode; }
    void refreshAfterSystemEvent() override {}
    ComfortLevel currentLevel() const override { return armed ? level : ComfortLevel{}; }
    bool hasArmedDisplays() const override { return armed; }

    bool armed = false;
    ComfortLevel level;
    DisplayEffectRangeSettings range; // the last range pushed, and how many pushes there were
    int rangeUpdates = 0;
    DisplayLUTOwnershipMode ownershipMode = DisplayLUTOwnershipMode::cooperative;
};

// A store (in memory, or on the given settings) and a daily cycle switched on at 23:00 UTC (night in both modes), on a
// recording engine and virtual time, with its first fade finished. The settings flow hands every
// change of the store to the cycle, and the engine follows its settings, as in the application.
struct CycleOnFakeEngine
{
    explicit CycleOnFakeEngine(ComfortMode mode = ComfortMode::manual, bool learning = false,
                               UserDefaults *userDefaults = nullptr)
        : scheduler(QDateTime(QDate(2024, 5, 1), QTime(23, 0), QTimeZone::utc()))
        , state(userDefaults)
        , cycle(engine, QTimeZone::utc(), scheduler.clock(), scheduler, std::chrono::milliseconds(5000),
                Period::perSecond(30), 2.0, makeProvider())
        , flow(state, cycle)
    {
        followDisplayEngineSettings(state, engine, &state);
        state.setEnabled(true);
        state.setComfortMode(mode);
        state.setLearningEnabled(learning);
        // As at launch, also when the store held these values already.
        flow.handOverStoredSettings();
        scheduler.advance(std::chrono::milliseconds(2100));
    }

    // What the displays show, and what the schedule asks for now.
    ComfortLevel shownLevel() const { return engine.currentLevel(); }
    ComfortLevel scheduledLevel() const { return cycle.snapshot().targetLevel; }

    VirtualScheduler scheduler;
    LevelRecordingEngine engine;
    QuenmiraState state;
    FakeAmbientLightProvider *ambient = nullptr; // owned by the cycle
    DailyCycleController cycle;
    DailyCycleSettingsFlow flow;

private:
    std::unique_ptr<AmbientLightProviding> makeProvider()
    {
        auto provider = std::make_unique<FakeAmbientLightProvider>();
        ambient = provider.get();
        return provider;
    }
};

} // namespace quenmira::test
