#include "dailycycle/DailyCycleController.h"

#include "support/VirtualTime.h"
#include "support/FakeAmbientLightProvider.h"

#include <QSignalSpy>
#include <QTest>

using namespace quenmira;
using namespace std::chrono_literals;

namespace {

const QTimeZone berlin("Europe/Berlin");

// Stands in for the dimming engine: records every call. Displays are armed by an activation while
// `displaysConnected` is true, and released by a deactivation.
class FakeEngine final : public DisplayDimmingControlling
{
public:
    void activateComfort(double strength, double warmth) override
    {
        if (onActivate)
            onActivate();
        level = {std::clamp(strength, 0.0, 0.8), std::clamp(warmth, 0.0, 1.0)};
        armed = displaysConnected;
        calls << QStringLiteral("activate %1 %2").arg(level.strength).arg(level.warmth);
        activations << level;
    }
    void deactivateComfort() override
    {
        armed = false;
        calls << QStringLiteral("deactivate");
    }
    void refreshAfterSystemEvent() override { calls << QStringLiteral("refresh"); }
    ComfortLevel currentLevel() const override { return armed ? level : ComfortLevel{}; }
    bool hasArmedDisplays() const override { return armed; }
    bool isDimmingWithheld() const override { return withheld; }

    // Starts out showing `shown` on armed displays, as after an earlier run.
    void show(ComfortLevel shown)
    {
        level = shown;
        armed = true;
    }

    bool displaysConnected = true;
    bool armed = false;
    bool withheld = false;
    ComfortLevel level;
    QStringList calls;
    QList<ComfortLevel> activations;
    std::function<void()> onActivate; // runs first in every activation
};

QDateTime local(int month, int day, QTime time)
{
    return QDateTime(QDate(2024, month, day), time, berlin);
}

// Manual profile: evening 19:00, ramp 120, night 0.4 / 0.4, wake 07:00 (effects end 06:00).
DailyCycleSettings manualDefaults()
{
    return DailyCycleSettings::defaults();
}

DailyCycleSettings manualNight(double dimming, double warmth)
{
    DailyCycleSettings s = DailyCycleSettings::defaults();
    s.dimming.nightStrength = dimming;
    s.warmth.nightStrength = warmth;
    return s;
}

bool near(const ComfortLevel &a, const ComfortLevel &b, double tolerance = 1e-9)
{
    return std::abs(a.strength - b.strength) <= tolerance && std::abs(a.warmth - b.warmth) <= tolerance;
}

QString describe(const ComfortLevel &l)
{
    return QStringLiteral("%1/%2").arg(l.strength).arg(l.warmth);
}

// One controller on virtual time, as the composition root builds it.
struct Rig {
    explicit Rig(const QDateTime &start)
        : scheduler(start.toUTC())
    {
        auto provider = std::make_unique<test::FakeAmbientLightProvider>();
        ambient = provider.get();
        controller = std::make_unique<DailyCycleController>(engine, berlin, scheduler.clock(), scheduler, 5000ms,
                                                            Period::perSecond(30), 2.0, std::move(provider));
    }

    // Advances to the wall time `t` (which must lie ahead).
    void advanceTo(const QDateTime &t) { scheduler.advance(Duration(scheduler.wallNow().msecsTo(t))); }

    FakeEngine engine;
    VirtualScheduler scheduler;
    test::FakeAmbientLightProvider *ambient = nullptr;
    std::unique_ptr<DailyCycleController> controller;
};

} // namespace

class TestDailyCycleController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void statusLabels()
    {
        DailyCycleSnapshot s;
        QCOMPARE(s.statusLabel(), QStringLiteral("Comfort adjustment is off"));
        s.phase = DailyCyclePhase::night;
        s.mode = ComfortMode::automatic;
        QCOMPARE(s.statusLabel(), QStringLiteral("Comfort adjustment is off"));
        s.isEnabled = true;
        s.phase = DailyCyclePhase::transitioningToNight;
        QCOMPARE(s.statusLabel(), QString::fromUtf8("Automatic \xC2\xB7 Transitioning to Night"));
        s.mode = ComfortMode::manual;
        s.phase = DailyCyclePhase::day;
        QCOMPARE(s.statusLabel(), QString::fromUtf8("Manual \xC2\xB7 Day"));
    }

    void transitionLevel()
    {
        const QDateTime t0 = local(1, 15, QTime(22, 0));
        const ComfortTransition fade{{0.2, 0.4}, {0.6, 0.8}, t0, 2.0};
        QVERIFY(near(fade.level(t0.addMSecs(1000)), {0.4, 0.6}));
        QCOMPARE(fade.level(t0.addSecs(-5)), (ComfortLevel{0.2, 0.4}));
        QCOMPARE(fade.level(t0.addSecs(3)), (ComfortLevel{0.6, 0.8}));
        QCOMPARE((ComfortTransition{{0.2, 0.4}, {0.6, 0.8}, t0, 0}.level(t0)), (ComfortLevel{0.6, 0.8}));
    }

    // While the engine dims nothing (no folder can hold its crash journal), the snapshot shows no
    // level on the screen, whatever is handed over; the next update once a display is dimmed again
    // shows the level.
    void aWithheldEffectShowsNoLevel()
    {
        Rig rig(local(1, 15, QTime(23, 0)));
        rig.engine.withheld = true;
        rig.engine.displaysConnected = false;
        rig.controller->setEnabled(true, manualDefaults());
        rig.scheduler.advance(Duration(3000)); // past the fade in
        QCOMPARE(rig.controller->snapshot().currentLevel, ComfortLevel{});
        QVERIFY(near(rig.controller->snapshot().targetLevel, {0.4, 0.4}));
        QVERIFY(near(rig.engine.activations.last(), {0.4, 0.4})); // still handed over, in case it works again

        rig.engine.withheld = false;
        rig.engine.displaysConnected = true;
        rig.scheduler.advance(Duration(5000));
        QVERIFY2(near(rig.controller->snapshot().currentLevel, {0.4, 0.4}),
                 qPrintable(describe(rig.controller->snapshot().currentLevel)));
    }

    // A fade of 2.0 s takes 60 steps, each due at its deadline 33⅓ ms after the one before (33,
    // 66, 100, 133 ms... from the fade's start), however long each step's work takes, and the
    // sixtieth, at 2.0 s, shows the target; then the loop ticks every five seconds.
    void aFadeTakesSixtyStepsOnItsDeadlines_data()
    {
        QTest::addColumn<int>("work"); // what handing a level to the engine takes, ms
        QTest::newRow("instant") << 0;
        QTest::newRow("20 ms a step") << 20;
        QTest::newRow("33 ms a step") << 33;
    }
    void aFadeTakesSixtyStepsOnItsDeadlines()
    {
        QFETCH(int, work);
        Rig rig(local(1, 15, QTime(23, 0)));
        const Duration start = rig.scheduler.monotonicNow();
        std::vector<Duration> steps;
        rig.engine.onActivate = [&] {
            steps.push_back(rig.scheduler.monotonicNow() - start);
            rig.scheduler.spend(Duration(work));
        };
        QSignalSpy spy(rig.controller.get(), &DailyCycleController::snapshotChanged);
        rig.controller->setEnabled(true, manualDefaults());
        // Switching on fades from nothing to the night level; its first frame takes the displays over.
        QCOMPARE(spy.count(), 1);
        QVERIFY(rig.controller->snapshot().isComfortTransitionActive);
        QCOMPARE(steps, std::vector<Duration>{Duration(0)});

        rig.scheduler.advance(3000ms);
        std::vector<Duration> deadlines{Duration(0)};
        for (int k = 1; k <= 60; ++k)
            deadlines.push_back(Duration(1000 * k / 30));
        QCOMPARE(steps, deadlines);
        QCOMPARE(rig.engine.activations.last(), (ComfortLevel{0.4, 0.4}));
        QVERIFY(!rig.controller->snapshot().isComfortTransitionActive);
        QCOMPARE(rig.scheduler.monotonicNow() - start + rig.scheduler.nextDueIn(), Duration(2000ms + 5000ms));

        // Steady night: one snapshot per tick, changed or not, and the engine is left alone.
        rig.scheduler.advance(rig.scheduler.nextDueIn());
        const int published = spy.count();
        const int engineCalls = rig.engine.calls.size();
        rig.scheduler.advance(20s);
        QCOMPARE(spy.count(), published + 4);
        QCOMPARE(rig.engine.calls.size(), engineCalls);
        const auto last = spy.last().first().value<DailyCycleSnapshot>();
        QCOMPARE(last.lastUpdatedAt, rig.scheduler.wallNow());
        QCOMPARE(last.phase, DailyCyclePhase::night);
    }

    // A machine that holds the program up for a quarter of a second in the middle of a fade: the
    // next step comes as soon as it can, the steps go on at 33⅓-ms deadlines from it without
    // making up the ones missed, and the fade still ends on time, at the first step at or past 2 s.
    void aFadeHeldUpGoesOnAndEndsOnTime()
    {
        Rig rig(local(1, 15, QTime(23, 0)));
        const Duration start = rig.scheduler.monotonicNow();
        std::vector<Duration> steps;
        rig.engine.onActivate = [&] {
            steps.push_back(rig.scheduler.monotonicNow() - start);
            rig.scheduler.spend(Duration(steps.size() == 21 ? 250 : 5));
        };
        rig.controller->setEnabled(true, manualDefaults());
        rig.scheduler.advance(3000ms);

        // Steps 1 to 20 at their deadlines; the twentieth, at 666 ms, takes until 916 ms.
        QCOMPARE(steps[20], Duration(666));
        QCOMPARE(steps[21], Duration(916));
        for (size_t i = 22; i < steps.size(); ++i)
            QCOMPARE(steps[i], Duration(916) + Duration(1000 * qint64(i - 21) / 30));
        QVERIFY(steps.back() >= Duration(2000) && steps.back() < Duration(2000 + 34));
        QCOMPARE(rig.engine.activations.last(), (ComfortLevel{0.4, 0.4}));
        QVERIFY(!rig.controller->snapshot().isComfortTransitionActive);
    }

    void fadeStartsFromWhatTheEngineShows()
    {
        Rig rig(local(1, 15, QTime(23, 0)));
        rig.engine.show({0.2, 0.4});
        rig.controller->setEnabled(true, manualNight(0.6, 0.8));
        QCOMPARE(rig.controller->snapshot().currentLevel, (ComfortLevel{0.2, 0.4}));
        QCOMPARE(rig.controller->snapshot().targetLevel, (ComfortLevel{0.6, 0.8}));
        rig.scheduler.advance(1000ms); // 30 ticks, half the fade
        QVERIFY2(near(rig.engine.level, {0.4, 0.6}), qPrintable(describe(rig.engine.level)));
        rig.scheduler.advance(1100ms);
        QCOMPARE(rig.engine.level, (ComfortLevel{0.6, 0.8}));
        // Levels only ever rose on the way.
        for (qsizetype i = 1; i < rig.engine.activations.size(); ++i)
            QVERIFY(rig.engine.activations[i].strength >= rig.engine.activations[i - 1].strength);
    }

    // Switching on at night takes the displays over in the same turn, at the fade's first frame,
    // not a tick later.
    void switchingOnTakesTheDisplaysOverAtOnce()
    {
        Rig rig(local(1, 15, QTime(23, 0)));
        rig.controller->setEnabled(true, manualNight(0.6, 0.8));
        QVERIFY(rig.engine.hasArmedDisplays());
        QCOMPARE(rig.engine.activations.size(), qsizetype(1));
        QCOMPARE(rig.engine.level, ComfortLevel{});
        rig.scheduler.advance(2100ms);
        QCOMPARE(rig.engine.level, (ComfortLevel{0.6, 0.8}));
    }

    void fadeSurvivesTheClockBeingSetBack()
    {
        Rig rig(local(1, 15, QTime(23, 0)));
        rig.controller->setEnabled(true, manualDefaults());
        rig.scheduler.advance(990ms);
        rig.scheduler.setWallNow(rig.scheduler.wallNow().addSecs(-600)); // 22:50 again, still night
        rig.scheduler.advance(2100ms);
        QVERIFY(!rig.controller->snapshot().isComfortTransitionActive);
        QCOMPARE(rig.engine.level, (ComfortLevel{0.4, 0.4}));
        QVERIFY(rig.scheduler.nextDueIn() > Duration(33ms));
    }

    // The morning, 06:00 to 11:59, ends the effect at once when the night gives way to the day;
    // from 12:00 the day fades it out. The Manual night ends by 06:00; an Automatic night may last
    // until noon.
    void morningEndsTheEffectWithoutAFade_data()
    {
        QTest::addColumn<int>("automaticWakeTimeMinutes"); // 0: the Manual defaults
        QTest::addColumn<QTime>("start");                  // the first tick comes 5 s later, in the day
        QTest::addColumn<bool>("atOnce");
        QTest::newRow("06:00") << 0 << QTime(5, 59, 58) << true;
        QTest::newRow("11:59") << 719 << QTime(11, 58, 58) << true;
        QTest::newRow("12:00") << 720 << QTime(11, 59, 58) << false;
    }
    void morningEndsTheEffectWithoutAFade()
    {
        QFETCH(int, automaticWakeTimeMinutes);
        QFETCH(QTime, start);
        QFETCH(bool, atOnce);
        DailyCycleSettings settings = manualDefaults();
        ComfortLevel night{0.4, 0.4};
        if (automaticWakeTimeMinutes) {
            settings.mode = ComfortMode::automatic;
            settings.automaticBedtimeMinutes = 0;
            settings.automaticWakeTimeMinutes = automaticWakeTimeMinutes;
            settings.automaticMorningCutoffMinutes = 720;
            night = {settings.automaticDimmingNightStrength, settings.automaticWarmthNightStrength};
        }
        Rig rig(local(1, 15, start));
        rig.engine.show(night);
        rig.controller->setEnabled(true, settings);
        QVERIFY(!rig.controller->snapshot().isComfortTransitionActive);
        QCOMPARE(rig.controller->snapshot().currentLevel, night);
        rig.engine.calls.clear();
        rig.scheduler.advance(5s); // the first tick, in the day
        const DailyCycleSnapshot s = rig.controller->snapshot();
        QCOMPARE(s.phase, DailyCyclePhase::day);
        QCOMPARE(s.isComfortTransitionActive, !atOnce);
        if (atOnce) {
            QCOMPARE(rig.engine.calls, QStringList{QStringLiteral("deactivate")});
            QCOMPARE(s.currentLevel, (ComfortLevel{}));
            QCOMPARE(rig.scheduler.nextDueIn(), Duration(5000ms));
        } else {
            QVERIFY(rig.engine.armed);
            QCOMPARE(rig.scheduler.nextDueIn(), Duration(33ms));
        }
    }

    void earlyWakeTimeFadesOut()
    {
        DailyCycleSettings s = manualDefaults();
        s.wakeTimeMinutes = 330; // 05:30
        Rig rig(local(1, 15, QTime(5, 29, 57)));
        rig.engine.show({0.4, 0.4});
        rig.controller->setEnabled(true, s);
        rig.scheduler.advance(5s); // the tick at 05:30:02: day, but before 06:00
        QVERIFY(rig.controller->snapshot().isComfortTransitionActive);
        QCOMPARE(rig.controller->snapshot().phase, DailyCyclePhase::day);
        QCOMPARE(rig.scheduler.nextDueIn(), Duration(33ms));
        QVERIFY(rig.engine.armed);
        rig.scheduler.advance(1s);
        QVERIFY(rig.engine.armed && rig.engine.level.strength > 0.15 && rig.engine.level.strength < 0.25);
        rig.scheduler.advance(1100ms);
        QVERIFY(!rig.engine.armed);
        QCOMPARE(rig.engine.calls.last(), QStringLiteral("deactivate"));
        QVERIFY(!rig.controller->snapshot().isComfortTransitionActive);
    }

    void suppressionFadeOutlivesTheMorningRule()
    {
        // Automatic schedule whose night ends at the 07:00 wake time.
        DailyCycleSettings s = DailyCycleSettings::defaults();
        s.mode = ComfortMode::automatic;
        s.automaticMorningCutoffMinutes = 720;
        s.automaticDimmingNightStrength = 0.3;
        s.automaticWarmthNightStrength = 0.6;
        Rig rig(local(1, 15, QTime(6, 59, 50)));
        rig.engine.show({0.3, 0.6});
        rig.controller->setEnabled(true, s);
        rig.advanceTo(local(1, 15, QTime(6, 59, 59)));
        rig.controller->setEffectsSuppressed(true);
        QVERIFY(rig.controller->snapshot().isComfortTransitionActive);
        QCOMPARE(rig.scheduler.nextDueIn(), Duration(33ms));
        rig.scheduler.advance(1200ms); // ticks after 07:00 while the fade runs
        QCOMPARE(rig.controller->snapshot().phase, DailyCyclePhase::day);
        QVERIFY(rig.controller->snapshot().isComfortTransitionActive);
        QVERIFY(rig.engine.armed && rig.engine.level.strength > 0.1 && rig.engine.level.strength < 0.2);
        rig.scheduler.advance(900ms);
        QVERIFY(!rig.engine.armed);
        QVERIFY(!rig.controller->snapshot().isComfortTransitionActive);
        // The target shows the schedule, not the suppression.
        QCOMPARE(rig.controller->snapshot().targetLevel, (ComfortLevel{}));
    }

    void suppressionAtNightFadesOutAndBack()
    {
        Rig rig(local(1, 15, QTime(23, 0)));
        rig.engine.show({0.4, 0.4});
        rig.controller->setEnabled(true, manualDefaults());
        rig.controller->setEffectsSuppressed(true);
        QVERIFY(rig.controller->snapshot().isComfortTransitionActive);
        QCOMPARE(rig.controller->snapshot().targetLevel, (ComfortLevel{0.4, 0.4}));
        rig.scheduler.advance(2100ms);
        QVERIFY(!rig.engine.armed);
        QCOMPARE(rig.controller->snapshot().currentLevel, (ComfortLevel{}));

        // The same value again does nothing at all.
        QSignalSpy spy(rig.controller.get(), &DailyCycleController::snapshotChanged);
        rig.controller->setEffectsSuppressed(true);
        QCOMPARE(spy.count(), 0);

        rig.controller->setEffectsSuppressed(false);
        QVERIFY(rig.controller->snapshot().isComfortTransitionActive);
        rig.scheduler.advance(2100ms);
        QCOMPARE(rig.engine.level, (ComfortLevel{0.4, 0.4}));
    }

    void suppressedWithNothingShownTellsTheEngineNothing()
    {
        Rig rig(local(1, 15, QTime(8, 0)));
        rig.controller->setEnabled(true, manualDefaults());
        rig.engine.calls.clear();
        rig.controller->setEffectsSuppressed(true);
        rig.scheduler.advance(10s);
        QVERIFY(rig.engine.calls.isEmpty());
        QVERIFY(!rig.controller->snapshot().isComfortTransitionActive);
    }

    void previewsOverrideAndClear()
    {
        Rig rig(local(1, 15, QTime(23, 0)));
        rig.engine.show({0.4, 0.4});
        rig.controller->setEnabled(true, manualDefaults());
        rig.controller->setPreviewLevel(ComfortLevel{0.1, 0.9});
        QCOMPARE(rig.engine.level, (ComfortLevel{0.1, 0.9}));
        DailyCycleSnapshot s = rig.controller->snapshot();
        QCOMPARE(s.targetLevel, (ComfortLevel{0.1, 0.9}));
        QCOMPARE(s.phase, DailyCyclePhase::night);
        QVERIFY(!s.isComfortTransitionActive);
        rig.scheduler.advance(5s);
        QCOMPARE(rig.engine.level, (ComfortLevel{0.1, 0.9}));
        QCOMPARE(rig.controller->snapshot().targetLevel, (ComfortLevel{0.1, 0.9}));

        // While suppressed the displays show nothing, the snapshot still shows the preview.
        rig.controller->setEffectsSuppressed(true);
        rig.scheduler.advance(2100ms);
        QVERIFY(!rig.engine.armed);
        QCOMPARE(rig.controller->snapshot().targetLevel, (ComfortLevel{0.1, 0.9}));
        rig.controller->setEffectsSuppressed(false);
        rig.scheduler.advance(2100ms);

        // Clearing fades back to the schedule.
        rig.controller->setPreviewLevel(std::nullopt);
        QVERIFY(rig.controller->snapshot().isComfortTransitionActive);
        rig.scheduler.advance(2100ms);
        QCOMPARE(rig.engine.level, (ComfortLevel{0.4, 0.4}));
        QCOMPARE(rig.controller->snapshot().targetLevel, (ComfortLevel{0.4, 0.4}));
    }

    void previewWhileOff()
    {
        Rig rig(local(1, 15, QTime(12, 0)));
        rig.controller->setPreviewLevel(ComfortLevel{0.3, 0.5});
        QCOMPARE(rig.engine.calls, QStringList{QStringLiteral("activate 0.3 0.5")});
        QCOMPARE(rig.controller->snapshot().phase, DailyCyclePhase::off);
        QVERIFY(!rig.controller->snapshot().isEnabled);
        QCOMPARE(rig.controller->snapshot().targetLevel, (ComfortLevel{0.3, 0.5}));
        QCOMPARE(rig.scheduler.pendingCount(), 0);
        rig.controller->setPreviewLevel(std::nullopt);
        QCOMPARE(rig.engine.calls.last(), QStringLiteral("deactivate"));
        QCOMPARE(rig.controller->snapshot(), DailyCycleSnapshot::off(ComfortMode::manual));
    }

    void switchingOffDuringAFade()
    {
        Rig rig(local(1, 15, QTime(23, 0)));
        rig.controller->setEnabled(true, manualDefaults());
        rig.scheduler.advance(500ms);
        DailyCycleSettings automatic = manualDefaults();
        automatic.mode = ComfortMode::automatic;
        rig.controller->setEnabled(false, automatic);
        QCOMPARE(rig.engine.calls.last(), QStringLiteral("deactivate"));
        QCOMPARE(rig.controller->snapshot(), DailyCycleSnapshot::off(ComfortMode::automatic));
        QVERIFY(!rig.controller->isUpdateLoopRunning());
        const int calls = rig.engine.calls.size();
        rig.scheduler.advance(60s);
        QCOMPARE(rig.engine.calls.size(), calls);
    }

    void settingsWhileOffOnlyChangeTheMode()
    {
        Rig rig(local(1, 15, QTime(23, 0)));
        DailyCycleSettings automatic = manualDefaults();
        automatic.mode = ComfortMode::automatic;
        rig.controller->updateSettings(automatic, DailyCycleUpdatePolicy::immediate);
        QVERIFY(rig.engine.calls.isEmpty());
        QCOMPARE(rig.controller->snapshot(), DailyCycleSnapshot::off(ComfortMode::automatic));
        // Learning pushed while off is stored; nothing reaches the engine.
        rig.controller->updateLearning(true, {}, LearningModelConfiguration::defaults(), DailyCycleUpdatePolicy::animated);
        QVERIFY(rig.engine.calls.isEmpty());
        QVERIFY(rig.controller->learningEnabled());
    }

    void policiesChooseFadeOrJump()
    {
        Rig rig(local(1, 15, QTime(23, 0)));
        rig.engine.show({0.4, 0.4});
        rig.controller->setEnabled(true, manualDefaults());
        rig.controller->updateSettings(manualNight(0.6, 0.6), DailyCycleUpdatePolicy::immediate);
        QCOMPARE(rig.engine.level, (ComfortLevel{0.6, 0.6}));
        QVERIFY(!rig.controller->snapshot().isComfortTransitionActive);

        rig.controller->updateSettings(manualNight(0.2, 0.2), DailyCycleUpdatePolicy::animated);
        QVERIFY(rig.controller->snapshot().isComfortTransitionActive);
        QCOMPARE(rig.engine.level, (ComfortLevel{0.6, 0.6}));
        rig.scheduler.advance(1000ms);
        const ComfortLevel midway = rig.engine.level;
        // A new animated change starts from the present level of the running fade.
        rig.controller->updateSettings(manualNight(0.8, 0.8), DailyCycleUpdatePolicy::animated);
        QVERIFY(near(rig.controller->snapshot().currentLevel, midway));
        // An immediate change drops the fade.
        rig.controller->updateSettings(manualNight(0.5, 0.5), DailyCycleUpdatePolicy::immediate);
        QCOMPARE(rig.engine.level, (ComfortLevel{0.5, 0.5}));
        QVERIFY(!rig.controller->snapshot().isComfortTransitionActive);
        QCOMPARE(rig.scheduler.nextDueIn() <= Duration(33ms), true); // still on the short pause once
        rig.scheduler.advance(33ms);
        QCOMPARE(rig.scheduler.nextDueIn(), Duration(5000ms));
    }

    void suspendAndResume()
    {
        Rig rig(local(1, 15, QTime(23, 0)));
        rig.controller->setEnabled(true, manualDefaults());
        rig.scheduler.advance(500ms);
        rig.controller->setPreviewLevel(ComfortLevel{0.1, 0.1});
        rig.engine.calls.clear();

        rig.controller->suspendForSystemEvent();
        QVERIFY(rig.engine.calls.isEmpty()); // the written tables stay
        QVERIFY(!rig.controller->isUpdateLoopRunning());
        QCOMPARE(rig.scheduler.pendingCount(), 0);
        QVERIFY(!rig.controller->previewLevel());
        QVERIFY(!rig.controller->snapshot().isComfortTransitionActive);
        QVERIFY(rig.controller->snapshot().isEnabled);
        rig.scheduler.advance(60s);
        QVERIFY(rig.engine.calls.isEmpty());

        rig.controller->resumeAfterSystemEvent();
        QCOMPARE(rig.engine.calls.first(), QStringLiteral("refresh"));
        QVERIFY(rig.controller->isUpdateLoopRunning());
        QVERIFY(rig.controller->snapshot().isComfortTransitionActive); // fades from the preview level back
        rig.scheduler.advance(2100ms);
        QCOMPARE(rig.engine.level, (ComfortLevel{0.4, 0.4}));

        // A second resume only synchronises polling.
        rig.engine.calls.clear();
        rig.controller->resumeAfterSystemEvent();
        QVERIFY(!rig.engine.calls.contains(QStringLiteral("refresh")));
    }

    void suspendWhileOffStartsNothingOnResume()
    {
        Rig rig(local(1, 15, QTime(23, 0)));
        rig.controller->suspendForSystemEvent();
        rig.controller->resumeAfterSystemEvent();
        QVERIFY(rig.engine.calls.isEmpty());
        QVERIFY(!rig.controller->isUpdateLoopRunning());
        QVERIFY(!rig.controller->snapshot().isEnabled);
    }

    void unchangedLevelIsSkippedOnlyWhileTheEngineHoldsDisplays()
    {
        Rig rig(local(1, 15, QTime(23, 0)));
        rig.engine.displaysConnected = false; // nothing to take over yet
        rig.controller->setEnabled(true, manualDefaults());
        rig.controller->updateSettings(manualDefaults(), DailyCycleUpdatePolicy::immediate);
        rig.engine.calls.clear();
        rig.scheduler.advance(10s);
        QCOMPARE(rig.engine.calls, (QStringList{QStringLiteral("activate 0.4 0.4"), QStringLiteral("activate 0.4 0.4")}));

        rig.engine.displaysConnected = true;
        rig.scheduler.advance(5s);
        QVERIFY(rig.engine.armed);
        rig.engine.calls.clear();
        rig.scheduler.advance(10s);
        QVERIFY(rig.engine.calls.isEmpty());
    }

    void zeroWhileTheEngineHoldsNoDisplayCallsNothing()
    {
        Rig rig(local(1, 15, QTime(12, 0)));
        rig.controller->setEnabled(true, manualDefaults());
        rig.scheduler.advance(30s);
        QVERIFY(rig.engine.calls.isEmpty());
        QCOMPARE(rig.controller->snapshot().phase, DailyCyclePhase::day);
    }

    // The zone is asked at every tick: after the system's zone changes, the next tick follows the
    // new local time without a restart.
    void followsAChangeOfTheSystemZone()
    {
        QTimeZone zone = QTimeZone::utc();
        VirtualScheduler scheduler(QDateTime(QDate(2024, 1, 15), QTime(17, 30), QTimeZone::utc()));
        FakeEngine engine;
        DailyCycleController controller(engine, TimeZoneSource([&zone] { return zone; }), scheduler.clock(), scheduler,
                                        5000ms, Period::perSecond(30), 2.0,
                                        std::make_unique<test::FakeAmbientLightProvider>());
        controller.setEnabled(true, DailyCycleSettings::defaults());
        scheduler.advance(3000ms);
        QCOMPARE(controller.snapshot().phase, DailyCyclePhase::day); // 17:30, before the 19:00 evening

        zone = QTimeZone(2 * 3600); // 19:30 there, half an hour into the evening
        scheduler.advance(5000ms);
        QCOMPARE(controller.snapshot().phase, DailyCyclePhase::transitioningToNight);
        scheduler.advance(2100ms);
        QVERIFY(qAbs(engine.currentLevel().strength - 0.1) < 0.01);
    }

    void sunriseEndsTheNight()
    {
        // Berlin, 21 June: sunrise about 04:42, before the 06:00 end of the manual profile.
        Rig rig(local(6, 21, QTime(4, 50)));
        rig.engine.show({0.4, 0.4});
        rig.controller->setEnabled(true, manualDefaults());
        QCOMPARE(rig.controller->snapshot().phase, DailyCyclePhase::night);
        rig.controller->updateSolarCoordinates(SolarCoordinates{52.52, 13.405});
        QCOMPARE(rig.controller->snapshot().phase, DailyCyclePhase::day);
        QVERIFY(rig.controller->snapshot().isComfortTransitionActive); // a moved sunrise is reached by a fade
        rig.scheduler.advance(2100ms);
        QVERIFY(!rig.engine.armed);

        // In the polar day there is no sunrise: the night ends at 06:00.
        rig.controller->updateSolarCoordinates(SolarCoordinates{78.22, 15.65});
        QCOMPARE(rig.controller->snapshot().phase, DailyCyclePhase::night);
    }

    void learningWindow()
    {
        Rig rig(local(1, 15, QTime(12, 0)));
        QVERIFY(!rig.controller->isLearningWindowOpen(local(1, 15, QTime(23, 0)))); // Manual mode
        DailyCycleSettings s = manualDefaults();
        s.mode = ComfortMode::automatic;
        rig.controller->updateSettings(s, DailyCycleUpdatePolicy::animated);
        QVERIFY(!rig.controller->isLearningWindowOpen());
        QVERIFY(rig.controller->isLearningWindowOpen(local(1, 15, QTime(19, 0))));
        QVERIFY(rig.controller->isLearningWindowOpen(local(1, 16, QTime(5, 59))));
        QVERIFY(!rig.controller->isLearningWindowOpen(local(1, 16, QTime(6, 0))));
    }

    void darkRoomAddsTheExtrasInAutomaticMode()
    {
        DailyCycleSettings s = DailyCycleSettings::defaults();
        s.mode = ComfortMode::automatic;
        Rig rig(local(1, 15, QTime(23, 0)));
        rig.engine.show({0.1, 0.55});
        rig.controller->setEnabled(true, s);
        QCOMPARE(rig.ambient->pendingReads(), 1);
        QSignalSpy ambientSpy(rig.controller.get(), &DailyCycleController::ambientLightSnapshotChanged);
        rig.ambient->answer(AmbientLightProviderResult::sensors({{QStringLiteral("als"), QStringLiteral("Light"), 0.5}}));
        QVERIFY(ambientSpy.count() > 0);
        QCOMPARE(rig.controller->ambientLightSnapshot().darknessFactor, 1.0);
        QVERIFY(near(rig.controller->snapshot().targetLevel, {0.2, 0.65}));
        QVERIFY(rig.controller->snapshot().isComfortTransitionActive);
        rig.scheduler.advance(2100ms);
        QVERIFY(near(rig.engine.level, {0.2, 0.65}));
        QVERIFY(near(rig.controller->ambientLearningContext({0.25, 0.7}).baseLevel, {0.15, 0.6}));
    }
};

QTEST_GUILESS_MAIN(TestDailyCycleController)
#include "tst_DailyCycleController.moc"
