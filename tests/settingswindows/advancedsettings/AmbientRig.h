#pragma once

#include "core/StateTestSupport.h"
#include "dailycycle/CycleOnFakeEngine.h"

#include <memory>

namespace quenmira::test {

// A stored settings file and a daily cycle on at 23:00 UTC in Automatic mode (night), following the
// store through the settings flow, on a recording engine and virtual time, with a light-sensor
// provider the test answers by hand.
struct AmbientRig {
    testing::StateFixture fixture;
    QuenmiraState &state = *fixture.state;
    VirtualScheduler scheduler{QDateTime(QDate(2024, 5, 1), QTime(23, 0), QTimeZone::utc())};
    LevelRecordingEngine engine;
    FakeAmbientLightProvider *provider = nullptr; // owned by the cycle
    DailyCycleController cycle{engine,    QTimeZone::utc(), scheduler.clock(), scheduler,
                               std::chrono::milliseconds(5000), Period::perSecond(30),
                               2.0,       makeProvider()};

    DailyCycleSettingsFlow flow{state, cycle};

    explicit AmbientRig(testing::Storage storage = testing::Storage::memory) : fixture({}, storage)
    {
        state.setEnabled(true);
        state.setComfortMode(ComfortMode::automatic);
        flow.handOverStoredSettings();
        scheduler.advance(std::chrono::milliseconds(2100));
    }

    // Answers the waiting read with these sensors and lets the level settle.
    void answer(const QList<AmbientLightSensorReading> &readings)
    {
        scheduler.advance(std::chrono::milliseconds(1));
        provider->answer(readings.isEmpty() ? AmbientLightProviderResult::unavailable()
                                            : AmbientLightProviderResult::sensors(readings));
        scheduler.advance(std::chrono::milliseconds(2100));
    }

    // One sensor reading this lux.
    void answerLux(double lux) { answer({{QStringLiteral("als:a"), QStringLiteral("Sensor A"), lux}}); }

private:
    std::unique_ptr<AmbientLightProviding> makeProvider()
    {
        auto p = std::make_unique<FakeAmbientLightProvider>();
        provider = p.get();
        return p;
    }
};

} // namespace quenmira::test
