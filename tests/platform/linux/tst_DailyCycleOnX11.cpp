// The daily cycle driving the real engine on two Xvfb screens: the level the schedule gives for
// the minute arrives on both CRTC ramps.
#include "core/DailyCycleSettings.h"
#include "dailycycle/DailyCycleController.h"
#include "dailycycle/ScheduleResolution.h"
#include "display/DisplayTransferTable.h"
#include "display/UniformDisplayDimmingController.h"
#include "support/VirtualTime.h"
#include "platform/linux/X11DisplayBackend.h"
#include "support/FakeAmbientLightProvider.h"
#include "support/TestSupport.h"

#include <QTest>

using namespace quenmira;
using namespace quenmira::testing;

// Runs a cycle controller and dimming engine against a private X server while a virtual clock
// supplies the time, so no real waiting shapes the result. Each row sets the clock, switches the
// cycle on, lets the fade run, then compares the level the engine reports with one resolved
// separately, and the ramps read back from the server with ramps built from the engine's level.
// Switching off must bring the starting ramps back. Backend and scheduler are declared before the
// engine, whose callbacks refer to the backend.
class TestDailyCycleOnX11 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void scheduledLevelReachesBothScreens_data()
    {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<bool>("fullNight");
        QTest::newRow("20:00, ramping up") << QTime(20, 0) << false;
        QTest::newRow("23:00, full night") << QTime(23, 0) << true;
    }
    void scheduledLevelReachesBothScreens()
    {
        QFETCH(QTime, time);
        QFETCH(bool, fullNight);
        XvfbServer xvfb;
        QVERIFY2(xvfb.isRunning(), qPrintable(xvfb.error()));
        X11DisplayBackend backend(xvfb.display());
        const auto displays = connectedDisplays(backend);
        QCOMPARE(displays.size(), size_t(2));
        // Both screens start from the identity ramp because the expected ramp is built from it and
        // the last check compares with it.
        for (const auto &d : displays)
            QVERIFY(!DisplayTransferTable::identity(256).apply(backend, d.id));

        const QTimeZone zone("Europe/Berlin");
        // The row's time is local to the zone: 20:00 in Berlin on this date is 18:00 UTC.
        VirtualScheduler scheduler(QDateTime(QDate(2024, 10, 10), time, zone));
        UniformDisplayDimmingController engine(
            UniformDisplayDimmingConfiguration{}, [&] { return connectedDisplays(backend); },
            [&](uint32_t id) { return DisplayTransferTable::read(backend, id); },
            [&](const DisplayTransferTable &t, uint32_t id) { return t.apply(backend, id); }, scheduler,
            scheduler.clock(), nullptr);
        DailyCycleController cycle(engine, zone, scheduler.clock(), scheduler, Duration(5000), Period::perSecond(30), 2.0,
                                   std::make_unique<test::FakeAmbientLightProvider>());

        const DailyCycleSettings settings = DailyCycleSettings::defaults();
        QCOMPARE(settings.mode, ComfortMode::manual);
        cycle.setEnabled(true, settings);
        scheduler.advance(Duration(2100)); // the fade in

        const ResolvedComfort resolved = ScheduleResolution::resolved(settings, scheduler.wallNow(), zone, false, {},
                                                                      LearningModelConfiguration::defaults(), std::nullopt);
        QVERIFY(resolved.level.strength > 0);
        // Checked both ways: at 23:00 the level must equal the night strengths, at 20:00 it must
        // still differ from them.
        QCOMPARE(resolved.level == (ComfortLevel{settings.dimming.nightStrength, settings.warmth.nightStrength}), fullNight);
        // The level was resolved when the fade began, two seconds ago: the ramp has moved since by
        // about a ten-thousandth.
        const ComfortLevel shown = engine.currentLevel();
        QVERIFY(qAbs(shown.strength - resolved.level.strength) < 1e-3);
        QVERIFY(qAbs(shown.warmth - resolved.level.warmth) < 1e-3);
        const auto scales = DisplayChannelScales::forLevel(shown.strength, shown.warmth, {});
        const auto expected = DisplayTransferTable::identity(256).applyingChannelScales(scales.red, scales.green, scales.blue);
        for (const auto &d : displays) {
            const auto ramp = DisplayTransferTable::read(backend, d.id);
            QVERIFY(ramp.ok());
            // One step of a 16-bit ramp value is allowed for rounding.
            QVERIFY2(ramp.table->maximumAbsoluteDifference(expected) <= 1.0 / 65535.0,
                     qPrintable(QString::number(ramp.table->maximumAbsoluteDifference(expected))));
        }

        // No virtual time passes between switching off and reading, so the restore can't depend on
        // a scheduled fade.
        cycle.setEnabled(false, settings);
        for (const auto &d : displays)
            QCOMPARE(*DisplayTransferTable::read(backend, d.id).table, DisplayTransferTable::identity(256));
    }
};

QTEST_GUILESS_MAIN(TestDailyCycleOnX11)
#include "tst_DailyCycleOnX11.moc"
