// Ambient adaptation as the daily-cycle controller runs it: when polling runs, what the readings do
// to the level on the displays, and how old readings expire on the tick.
#include "dailycycle/DailyCycleController.h"

#include "support/VirtualTime.h"
#include "support/FakeAmbientLightProvider.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace quenmira;
using namespace std::chrono_literals;
using Result = AmbientLightProviderResult;
using Status = AmbientLightStatus;

namespace {

const QTimeZone berlin("Europe/Berlin");

// The engine as far as the daily cycle sees it: the level last activated on armed displays.
class FakeEngine final : public DisplayDimmingControlling
{
public:
    void activateComfort(double strength, double warmth) override
    {
        level = {strength, warmth};
        armed = true;
    }
    void deactivateComfort() override
    {
        level = {};
        armed = false;
    }
    void refreshAfterSystemEvent() override {}
    ComfortLevel currentLevel() const override { return armed ? level : ComfortLevel{}; }
    bool hasArmedDisplays() const override { return armed; }

    bool armed = false;
    ComfortLevel level;
};

QDateTime local(QTime time, int day = 15)
{
    return QDateTime(QDate(2024, 1, day), time, berlin);
}

DailyCycleSettings automaticSettings()
{
    DailyCycleSettings s = DailyCycleSettings::defaults();
    s.mode = ComfortMode::automatic; // full night 0.1 / 0.55 from 22:00
    return s;
}

DailyCycleSettings manualSettings()
{
    return DailyCycleSettings::defaults();
}

Result lux(double value, const QString &id = QStringLiteral("als"))
{
    return Result::sensors({{id, QStringLiteral("Light ") + id, value}});
}

// The lux whose darkness factor with the default settings is f.
double luxForFactor(double f)
{
    return std::pow(20.0, 1 - f);
}

bool near(const ComfortLevel &a, const ComfortLevel &b, double tolerance = 1e-9)
{
    return std::abs(a.strength - b.strength) <= tolerance && std::abs(a.warmth - b.warmth) <= tolerance;
}

QByteArray describe(const ComfortLevel &l)
{
    return QByteArray::number(l.strength) + '/' + QByteArray::number(l.warmth);
}

struct Rig
{
    explicit Rig(const QDateTime &start = local(QTime(23, 0)))
        : scheduler(start.toUTC())
    {
        auto owned = std::make_unique<test::FakeAmbientLightProvider>();
        provider = owned.get();
        controller = std::make_unique<DailyCycleController>(engine, berlin, scheduler.clock(), scheduler, 5000ms, Period::perSecond(30),
                                                            2.0, std::move(owned));
    }

    const AmbientLightSnapshot &ambient() const { return controller->ambientLightSnapshot(); }
    Status status() const { return ambient().status; }

    // Answers the read in flight and lets the polling pause pass.
    void answerAndWait(const Result &result)
    {
        QVERIFY(provider->answer(result));
        scheduler.advance(Duration(std::llround(controller->ambientLightSettings().pollingIntervalSeconds * 1000)));
    }

    // Answers whatever reads are waiting (results for cancelled reads are dropped by the controller).
    void drain(const Result &result = Result::unavailable())
    {
        while (provider->answer(result)) {
        }
    }

    void changeAmbient(const std::function<void(AmbientLightSettings &)> &change,
                       DailyCycleUpdatePolicy policy = DailyCycleUpdatePolicy::animated)
    {
        AmbientLightSettings s = controller->ambientLightSettings();
        change(s);
        controller->updateAmbientLightSettings(s, policy);
    }

    FakeEngine engine;
    VirtualScheduler scheduler;
    test::FakeAmbientLightProvider *provider = nullptr;
    std::unique_ptr<DailyCycleController> controller;
};

} // namespace

class TestDailyCycleAmbient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pollingRunsInAutomaticModeWithAdaptationOnUnlessSuspended()
    {
        Rig rig;
        QCOMPARE(rig.provider->readCount, 0); // construction starts nothing
        rig.controller->setEnabled(false, manualSettings());
        QCOMPARE(rig.provider->readCount, 0);
        QCOMPARE(rig.status(), Status::inactive);

        // Automatic mode polls also while the cycle is off; the first read comes at once.
        rig.controller->updateSettings(automaticSettings(), DailyCycleUpdatePolicy::animated);
        QCOMPARE(rig.provider->readCount, 1);
        QCOMPARE(rig.status(), Status::waiting);
        rig.controller->updateSettings(automaticSettings(), DailyCycleUpdatePolicy::immediate);
        rig.controller->setEnabled(true, automaticSettings());
        QCOMPARE(rig.provider->readCount, 1); // a running task is kept
        rig.answerAndWait(lux(3));
        QCOMPARE(rig.provider->readCount, 2);
        QCOMPARE(rig.status(), Status::available);

        // Adaptation switched off, then on again.
        rig.changeAmbient([](AmbientLightSettings &s) { s.isEnabled = false; });
        QCOMPARE(rig.status(), Status::inactive);
        rig.drain();
        rig.scheduler.advance(1min);
        QCOMPARE(rig.provider->readCount, 2);
        rig.changeAmbient([](AmbientLightSettings &s) { s.isEnabled = true; });
        QCOMPARE(rig.provider->readCount, 3);
        QCOMPARE(rig.status(), Status::holdingLastValue);

        // Suspended: no reads, the reading is kept; settings pushed meanwhile start nothing.
        rig.controller->suspendForSystemEvent();
        QCOMPARE(rig.status(), Status::holdingLastValue);
        rig.drain();
        rig.controller->updateSettings(automaticSettings(), DailyCycleUpdatePolicy::animated);
        rig.changeAmbient([](AmbientLightSettings &s) { s.pollingIntervalSeconds = 10; });
        rig.scheduler.advance(10min);
        QCOMPARE(rig.provider->readCount, 3);
        QCOMPARE(rig.status(), Status::holdingLastValue);

        // Every resume restarts polling with a read at once, even one without a suspension before.
        rig.controller->resumeAfterSystemEvent();
        QCOMPARE(rig.provider->readCount, 4);
        rig.controller->resumeAfterSystemEvent();
        QCOMPARE(rig.provider->readCount, 5);
        rig.drain(lux(3));

        // A display change restarts it too, keeping the reading.
        rig.controller->resetAmbientLightForDisplayChange();
        QCOMPARE(rig.provider->readCount, 6);
        QCOMPARE(rig.status(), Status::holdingLastValue);

        // Manual mode stops it, also while the cycle is off.
        rig.controller->setEnabled(false, manualSettings());
        QCOMPARE(rig.status(), Status::inactive);
        rig.drain();
        rig.scheduler.advance(10min);
        QCOMPARE(rig.provider->readCount, 6);
        QCOMPARE(rig.ambient().smoothedLux, std::optional<double>(3));
    }

    void suspendedStatusesDependOnTheReading()
    {
        Rig rig;
        rig.controller->setEnabled(true, automaticSettings());
        rig.controller->suspendForSystemEvent();
        QCOMPARE(rig.status(), Status::waiting); // paused with no reading yet
        rig.controller->updateSettings(automaticSettings(), DailyCycleUpdatePolicy::animated);
        QCOMPARE(rig.status(), Status::inactive); // synchronised while suspended, nothing to hold
        rig.controller->resumeAfterSystemEvent();
        QCOMPARE(rig.status(), Status::waiting);
        rig.drain(lux(3));
        rig.controller->suspendForSystemEvent();
        rig.controller->updateSettings(automaticSettings(), DailyCycleUpdatePolicy::animated);
        QCOMPARE(rig.status(), Status::holdingLastValue);
    }

    void unsupportedEndsPollingUntilSettingsArrive()
    {
        Rig rig;
        rig.controller->setEnabled(true, automaticSettings());
        QVERIFY(rig.provider->answer(Result::unsupported()));
        QCOMPARE(rig.status(), Status::unsupported);
        rig.scheduler.advance(10min);
        QCOMPARE(rig.provider->readCount, 1);
        rig.controller->updateSettings(automaticSettings(), DailyCycleUpdatePolicy::animated);
        QCOMPARE(rig.provider->readCount, 2);
        QCOMPARE(rig.status(), Status::waiting);
    }

    void aDarkRoomAddsTheExtrasAtNight_data()
    {
        QTest::addColumn<double>("factor");
        QTest::addColumn<ComfortLevel>("expected");
        QTest::newRow("factor 1") << 1.0 << ComfortLevel{0.2, 0.65};
        QTest::newRow("factor 0.5") << 0.5 << ComfortLevel{0.15, 0.6};
        QTest::newRow("factor 0") << 0.0 << ComfortLevel{0.1, 0.55};
    }

    void aDarkRoomAddsTheExtrasAtNight()
    {
        QFETCH(double, factor);
        QFETCH(ComfortLevel, expected);
        Rig rig;
        rig.controller->setEnabled(true, automaticSettings());
        rig.scheduler.advance(3s);
        QVERIFY(near(rig.engine.level, {0.1, 0.55}));
        QVERIFY(rig.provider->answer(lux(luxForFactor(factor))));
        // A changed factor fades to the new level; the tick after the fade shows it.
        QCOMPARE(rig.controller->snapshot().isComfortTransitionActive, factor != 0);
        rig.scheduler.advance(2100ms);
        QVERIFY2(near(rig.engine.level, expected), describe(rig.engine.level).constData());
        QVERIFY(near(rig.controller->snapshot().targetLevel, expected));
        QVERIFY(near(rig.ambient().baseLevel, {0.1, 0.55}));
        QVERIFY(near(rig.ambient().adjustedLevel, expected));
        const AmbientLearningContext context = rig.controller->ambientLearningContext(expected);
        QVERIFY(near(context.baseLevel, {0.1, 0.55}));
        QCOMPARE(context.lux, rig.ambient().smoothedLux);
    }

    void noExtrasInManualModeOrByDay()
    {
        // Manual mode: no polling and no extras, even with a reading from before.
        Rig manual;
        manual.controller->setEnabled(true, automaticSettings());
        manual.drain(lux(0.5));
        manual.controller->updateSettings(manualSettings(), DailyCycleUpdatePolicy::immediate);
        QCOMPARE(manual.ambient().darknessFactor, 1.0);
        QVERIFY(near(manual.engine.level, {0.4, 0.4})); // the manual night, nothing added
        QVERIFY(near(manual.controller->ambientLearningContext({0.4, 0.4}).baseLevel, {0.4, 0.4}));

        // Automatic mode by day: polling runs, the level stays zero.
        Rig day(local(QTime(14, 0)));
        day.controller->setEnabled(true, automaticSettings());
        day.answerAndWait(lux(0.5));
        QCOMPARE(day.ambient().darknessFactor, 1.0);
        QVERIFY(near(day.controller->snapshot().targetLevel, {0, 0}));
        QVERIFY(!day.engine.armed);
    }

    void aCorrectionTonightIsShownWithoutExtras()
    {
        Rig rig;
        LearningExample correction;
        correction.id = QUuid::createUuid();
        correction.recordedAt = local(QTime(22, 30));
        correction.minuteOfDay = 22 * 60 + 30;
        correction.dimming = 0.3;
        correction.warmth = 0.7;
        rig.controller->updateLearning(true, {correction}, LearningModelConfiguration::defaults(),
                                       DailyCycleUpdatePolicy::immediate);
        rig.controller->setEnabled(true, automaticSettings());
        rig.drain(lux(0.5));
        rig.scheduler.advance(5s);
        QVERIFY2(near(rig.controller->snapshot().targetLevel, {0.3, 0.7}), describe(rig.controller->snapshot().targetLevel).constData());
        // The learning context still takes the extras now in force off what is shown.
        QVERIFY(near(rig.controller->ambientLearningContext({0.3, 0.7}).baseLevel, {0.2, 0.6}));
    }

    void smoothingAndTheFactorHysteresisDriveReapplies()
    {
        Rig rig;
        rig.controller->setEnabled(true, automaticSettings());
        rig.answerAndWait(lux(100));
        const QList<double> expected{73.64, 55.00, 41.82};
        for (double want : expected) {
            rig.answerAndWait(lux(10));
            QVERIFY2(std::abs(*rig.ambient().smoothedLux - want) < 0.006, QByteArray::number(*rig.ambient().smoothedLux).constData());
        }

        // From a settled factor of 0.50, a move to 0.51 re-applies nothing; 0.52 fades to the new level.
        rig.changeAmbient([](AmbientLightSettings &s) { s.pollingIntervalSeconds = 10; }); // weight 0.5
        rig.drain(lux(luxForFactor(0.5), QStringLiteral("other")));                    // another sensor: taken as it is
        rig.scheduler.advance(10s);
        QVERIFY(std::abs(rig.ambient().darknessFactor - 0.5) < 1e-9);
        QVERIFY(!rig.controller->snapshot().isComfortTransitionActive);
        const auto readTo = [&](double factor) {
            const double old = *rig.ambient().smoothedLux;
            QVERIFY(rig.provider->answer(lux(old + (luxForFactor(factor) - old) / 0.5, QStringLiteral("other"))));
        };
        readTo(0.51);
        QVERIFY(!rig.controller->snapshot().isComfortTransitionActive);
        QVERIFY(near(rig.ambient().adjustedLevel, {0.15, 0.6}));
        rig.scheduler.advance(10s);
        readTo(0.52 + 1e-9);
        QVERIFY(rig.controller->snapshot().isComfortTransitionActive);
        rig.scheduler.advance(2100ms);
        QVERIFY(near(rig.engine.level, {0.152, 0.602}, 1e-6));
    }

    void anOldReadingExpiresOnTheTickAndTheExtrasVanish()
    {
        Rig rig;
        rig.controller->setEnabled(true, automaticSettings());
        QVERIFY(rig.provider->answer(lux(0.5)));
        rig.scheduler.advance(2100ms);
        QVERIFY(near(rig.engine.level, {0.2, 0.65}));
        const QDateTime readAt = *rig.ambient().lastUpdatedAt;

        // The next read never comes back; only the tick sees the reading grow old.
        rig.scheduler.advance(Duration(rig.scheduler.wallNow().msecsTo(readAt.addSecs(600))));
        QCOMPARE(rig.status(), Status::available);
        QVERIFY(near(rig.engine.level, {0.2, 0.65}));
        rig.scheduler.advance(5s);
        QCOMPARE(rig.status(), Status::stale);
        QCOMPARE(rig.ambient().darknessFactor, 0.0);
        QVERIFY(!rig.ambient().smoothedLux);
        QVERIFY2(near(rig.engine.level, {0.1, 0.55}), describe(rig.engine.level).constData());
        QVERIFY(!rig.controller->snapshot().isComfortTransitionActive); // shown at once by the tick
    }

    void switchingEverySensorOffClearsTheReadingAndReapplies()
    {
        Rig rig;
        rig.controller->setEnabled(true, automaticSettings());
        QVERIFY(rig.provider->answer(Result::sensors({{QStringLiteral("a"), QStringLiteral("A"), 0.5},
                                                      {QStringLiteral("b"), QStringLiteral("B"), 400.0}})));
        QCOMPARE(rig.ambient().selectedSensorID, std::optional<QString>(QStringLiteral("b")));
        QCOMPARE(rig.ambient().darknessFactor, 0.0);
        // The brightest enabled one is chosen again at once when the user switches one off.
        rig.changeAmbient([](AmbientLightSettings &s) { s.disabledSensorIDs = {QStringLiteral("b")}; });
        QCOMPARE(rig.ambient().selectedSensorID, std::optional<QString>(QStringLiteral("a")));
        rig.scheduler.advance(2100ms);
        QVERIFY(near(rig.engine.level, {0.2, 0.65}));

        rig.changeAmbient([](AmbientLightSettings &s) { s.disabledSensorIDs = {QStringLiteral("a"), QStringLiteral("b")}; },
                          DailyCycleUpdatePolicy::immediate);
        QCOMPARE(rig.status(), Status::noEnabledSensors);
        QCOMPARE(rig.ambient().darknessFactor, 0.0);
        QVERIFY(near(rig.engine.level, {0.1, 0.55}));
    }
};

QTEST_GUILESS_MAIN(TestDailyCycleAmbient)
#include "tst_DailyCycleAmbient.moc"
