/*
 * Assembles the daily cycle, its settings flow, suppression and the menu status on virtual time
 * for tests. The helpers each make one thing happen, a menu opening, a menu closing or time
 * passing, and then run Qt's pending events, so a test can check the result straight away. Members
 * are built from earlier ones, so their order of declaration matters, for destruction too.
 */
#pragma once

#include "app/MenuTracking.h"
#include "app/QuenmiraMenuStatus.h"
#include "core/QuenmiraState.h"
#include "dailycycle/CycleOnFakeEngine.h"
#include "dailycycle/DailyCycleController.h"
#include "dailycycle/DailyCycleSettingsFlow.h"
#include "dailycycle/EffectSuppressionController.h"
#include "support/VirtualTime.h"
#include "support/FakeAmbientLightProvider.h"

#include <QCoreApplication>

namespace quenmira::test {

using namespace std::chrono_literals;

// The real daily cycle, following the store through the settings flow, and suppression on a fake
// engine and virtual time, with the mirror over them. Deliveries to the mirror come on a later
// turn: deliver() runs them.
struct Rig {
    // A fixed start in UTC keeps results independent of the machine's clock and time zone.
    VirtualScheduler scheduler{QDateTime(QDate(2024, 5, 1), QTime(23, 0), QTimeZone::utc())};
    LevelRecordingEngine engine;
    QuenmiraState state{nullptr};
    // Not owned: the fake is moved into the cycle's constructor, and this pointer lets tests reach
    // it afterwards.
    test::FakeAmbientLightProvider *provider = nullptr;
    std::unique_ptr<DailyCycleController> cycle;
    std::unique_ptr<DailyCycleSettingsFlow> flow;
    std::unique_ptr<EffectSuppressionController> suppression;
    MenuTrackingNotifier tracking;
    std::unique_ptr<QuenmiraMenuStatus> status;

    Rig()
    {
        auto owned = std::make_unique<test::FakeAmbientLightProvider>();
        // Taken before the move below, which leaves owned null.
        provider = owned.get();
        cycle = std::make_unique<DailyCycleController>(engine, QTimeZone::utc(), scheduler.clock(), scheduler, 5000ms, Period::perSecond(30),
                                                       2.0, std::move(owned));
        flow = std::make_unique<DailyCycleSettingsFlow>(state, *cycle);
        suppression = std::make_unique<EffectSuppressionController>(state, *cycle, nullptr, scheduler.clock(),
                                                                    [] { return std::nullopt; }, &scheduler);
        state.setEnabled(true);
        suppression->start();
        scheduler.advance(2100ms);
        // Built only once the state is enabled, suppression started and 2100 ms have passed, so
        // the status begins over a cycle already under way.
        status = std::make_unique<QuenmiraMenuStatus>(*cycle, *suppression, tracking);
        deliver();
    }

    // Needs an existing QCoreApplication; virtual time does not move here.
    static void deliver() { QCoreApplication::processEvents(); }
    void open()
    {
        Q_EMIT tracking.didBeginTracking();
        deliver();
    }
    void close()
    {
        Q_EMIT tracking.didEndTracking();
        deliver();
    }
    void tick()
    {
        // The same 5000 ms as the cycle was constructed with.
        scheduler.advance(5000ms);
        deliver();
    }
};


} // namespace quenmira::test
