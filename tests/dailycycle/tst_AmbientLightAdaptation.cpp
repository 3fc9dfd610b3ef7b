/*
 * Tests how ambient light readings become a darkness factor and how that factor adds extra dimming
 * and warmth to a comfort level. Each test builds its own fixture, starts polling or a probe,
 * answers the pending read by hand and moves virtual time, so ten minutes of polling need no real
 * waiting. An answer passes through sensor selection, smoothing and the factor into one snapshot,
 * which the tests inspect along with the counts of two signals: snapshot published and re-apply
 * requested. Order matters: a read must be in flight before it can be answered, and the next one
 * is asked for only after the polling pause.
 */
#include "dailycycle/AmbientLightAdaptation.h"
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

// An empty lux stands for a sensor that is listed but has no value. The name is built from the id,
// so tests can predict the source name.
AmbientLightSensorReading sensor(const QString &id, std::optional<double> lux)
{
    return {id, QStringLiteral("Sensor ") + id, lux};
}

Result sensors(QList<AmbientLightSensorReading> readings)
{
    return Result::sensors(std::move(readings));
}

// The id is always "a", so successive calls count as the same sensor and get smoothed. A test that
// wants a sensor change must build its list with another id.
Result one(double lux)
{
    return sensors({sensor(QStringLiteral("a"), lux)});
}

// The lux whose darkness factor with the default settings is f.
double luxForFactor(double f)
{
    // Inverts factor = 1 - log20(lux): factor 1 is 1 lux, 0.5 is about 4.47 lux and 0 is 20 lux.
    // Lux beyond either end gives a clamped factor, so the inverse holds only for f from 0 to 1.
    return std::pow(20.0, 1 - f);
}

bool fuzzy(double a, double b, double tolerance = 1e-9)
{
    // The tolerance is absolute, which suits values near zero where a relative comparison would be
    // too strict. NaN on either side compares as not equal.
    return std::abs(a - b) <= tolerance;
}

// Adaptation with a hand-answered provider on virtual time; counts the re-applies it asks for.
struct Fixture
{
    // Members are built in this order and destroyed in reverse. The scheduler must come first
    // because the adaptation takes it and its clock, and the spies must come after the object they
    // watch.
    VirtualScheduler scheduler;
    // The adaptation takes ownership through the unique_ptr below. This raw pointer is only for
    // answering and counting reads, and must not be deleted here.
    test::FakeAmbientLightProvider *provider = new test::FakeAmbientLightProvider;
    AmbientLightAdaptation adaptation{std::unique_ptr<AmbientLightProviding>(provider), scheduler, scheduler.clock()};
    QSignalSpy reapplies{&adaptation, &AmbientLightAdaptation::reapplyRequested};
    QSignalSpy published{&adaptation, &AmbientLightAdaptation::snapshotChanged};

    const AmbientLightSnapshot &snap() const { return adaptation.snapshot(); }

    void startAutomatic() { adaptation.synchronizeAmbientLightPolling(true, false, false); }

    // Answers the read in flight, then lets the polling pause pass so the next read is asked for.
    void answerAndWait(const Result &result)
    {
        // A failed QVERIFY returns from this helper only, so the calling test goes on with the
        // failure already recorded.
        QVERIFY(provider->answer(result));
        // The interval is taken from the current settings, so tests that change it still land
        // exactly on the next read. On return the snapshot is therefore one interval old and a new
        // read is normally in flight.
        scheduler.advance(Duration(std::llround(adaptation.settings().pollingIntervalSeconds * 1000)));
    }

    void withSettings(const std::function<void(AmbientLightSettings &)> &change)
    {
        // Works on a copy of the current settings, so successive calls build on each other and
        // only the fields touched by the callback differ.
        AmbientLightSettings s = adaptation.settings();
        change(s);
        adaptation.updateSettings(s, true, false);
    }
};

} // namespace

class TestAmbientLightAdaptation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theBrightestEnabledSensorWins()
    {
        Fixture f;
        f.withSettings([](AmbientLightSettings &s) { s.disabledSensorIDs = {QStringLiteral("d")}; });
        f.startAutomatic();
        // The enabled candidates are 5, 30 and 30 lux. "d" would win with 80 but is switched off,
        // and the empty, negative and NaN values are not usable.
        f.answerAndWait(sensors({sensor(QStringLiteral("a"), 5), sensor(QStringLiteral("b"), 30), sensor(QStringLiteral("c"), 30),
                                 sensor(QStringLiteral("d"), 80), sensor(QStringLiteral("e"), std::nullopt),
                                 sensor(QStringLiteral("f"), -1), sensor(QStringLiteral("g"), qQNaN())}));
        QCOMPARE(f.snap().status, Status::available);
        QCOMPARE(f.snap().selectedSensorID, std::optional<QString>(QStringLiteral("b"))); // first of the equal ones
        QCOMPARE(f.snap().sourceName, std::optional<QString>(QStringLiteral("Sensor b")));
        QCOMPARE(f.snap().rawLux, std::optional<double>(30));
        // The list keeps disabled and unusable sensors too. Selection filters it but does not
        // shorten it.
        QCOMPARE(f.snap().sensorReadings.size(), 7);
        // The time stamp is that of the answer; the helper then let the default 5 s pause pass.
        QCOMPARE(f.snap().lastUpdatedAt, std::optional<QDateTime>(f.scheduler.wallNow().addSecs(-5)));

        // Switching the chosen sensor off moves to the next brightest at once, taking its raw lux.
        f.withSettings([](AmbientLightSettings &s) { s.disabledSensorIDs = {QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}; });
        // No new read is answered here: the choice is made again from the readings already in the
        // snapshot. Blending from 30 lux would give a value above 5, so the exact 5 shows that
        // smoothing restarts.
        QCOMPARE(f.snap().selectedSensorID, std::optional<QString>(QStringLiteral("a")));
        QCOMPARE(f.snap().smoothedLux, std::optional<double>(5));
    }

    // Each row goes from 100 lux towards 10 with weight 1 - 0.5^(interval / 10). At 5 s the weight
    // is about 0.2929, so 100 - 90 * 0.2929 = 73.64, and the next step gives 55.00, half of the
    // way after 10 s. At 60 s the weight is 1 - 1/64 = 0.984375.
    void smoothingHasATenSecondHalfLife_data()
    {
        QTest::addColumn<double>("interval");
        QTest::addColumn<QList<double>>("expected");
        QTest::newRow("5 s") << 5.0 << QList<double>{73.64, 55.00, 41.82};
        QTest::newRow("2 s") << 2.0 << QList<double>{100 - 90 * 0.1294};
        QTest::newRow("10 s") << 10.0 << QList<double>{55.0};
        QTest::newRow("60 s") << 60.0 << QList<double>{100 - 90 * 0.984375};
    }

    void smoothingHasATenSecondHalfLife()
    {
        QFETCH(double, interval);
        QFETCH(QList<double>, expected);
        Fixture f;
        f.withSettings([&](AmbientLightSettings &s) { s.pollingIntervalSeconds = interval; });
        f.startAutomatic();
        f.answerAndWait(one(100));
        QCOMPARE(f.snap().smoothedLux, std::optional<double>(100)); // the first reading is taken as it is
        for (double want : expected) {
            f.answerAndWait(one(10));
            // The expected values are rounded to two decimals, hence the wide tolerance of 0.006.
            QVERIFY2(fuzzy(*f.snap().smoothedLux, want, 0.006), qPrintable(QString::number(*f.snap().smoothedLux)));
            QCOMPARE(f.snap().rawLux, std::optional<double>(10));
        }
        // Another sensor takes its raw lux at once.
        f.answerAndWait(sensors({sensor(QStringLiteral("b"), 400)}));
        QCOMPARE(f.snap().smoothedLux, std::optional<double>(400));
    }

    // The factor is stored, and a re-apply asked for, only when it differs from the stored one by
    // at least about 0.02. Comparing with the stored factor rather than the previous reading lets
    // a slow drift add up instead of being ignored for good.
    void smallFactorChangesWaitUntilTheyAddUp()
    {
        Fixture f;
        f.withSettings([](AmbientLightSettings &s) { s.pollingIntervalSeconds = 10; }); // weight exactly 0.5
        f.startAutomatic();
        // Feeds the raw lux that brings the smoothed lux to the given factor.
        const auto readTo = [&](double factor) {
            // With weight 0.5 the new smoothed lux is halfway between old and raw, so the raw
            // value must overshoot by double the distance. From 4.472 lux (factor 0.50) to 4.340
            // (0.51) it feeds about 4.208. This relies on the snapshot carrying the latest
            // smoothed lux even when the factor is not stored.
            const double old = *f.snap().smoothedLux;
            f.answerAndWait(one(old + (luxForFactor(factor) - old) / 0.5));
        };
        f.answerAndWait(one(luxForFactor(0.50)));
        QVERIFY(fuzzy(f.snap().darknessFactor, 0.50));
        QCOMPARE(f.reapplies.count(), 1);

        readTo(0.51);
        QVERIFY(fuzzy(f.snap().darknessFactor, 0.50)); // not stored
        QCOMPARE(f.reapplies.count(), 1);
        readTo(0.515);
        QVERIFY(fuzzy(f.snap().darknessFactor, 0.50)); // still compared with the stored 0.50
        QCOMPARE(f.reapplies.count(), 1);
        // The tiny surplus keeps rounding from landing just under the 0.02 threshold.
        readTo(0.52 + 1e-9);
        QVERIFY(fuzzy(f.snap().darknessFactor, 0.52, 1e-6));
        QCOMPARE(f.reapplies.count(), 2);
        readTo(0.52 - 0.019);
        QVERIFY(fuzzy(f.snap().darknessFactor, 0.52, 1e-6));
        QCOMPARE(f.reapplies.count(), 2);

        // The first reading of another sensor publishes its factor whatever the step.
        f.answerAndWait(sensors({sensor(QStringLiteral("b"), luxForFactor(0.525))}));
        QVERIFY(fuzzy(f.snap().darknessFactor, 0.525));
        QCOMPARE(f.reapplies.count(), 3);
    }

    void statusesFollowTheReads()
    {
        Fixture f;
        QCOMPARE(f.snap().status, Status::inactive);
        f.startAutomatic();
        QCOMPARE(f.snap().status, Status::waiting);
        QCOMPARE(f.provider->pendingReads(), 1);

        // Without an earlier reading there is nothing to hold, so a failed read and a list without
        // usable values both give unavailable. After a good reading the same two answers give
        // holdingLastValue.
        f.answerAndWait(Result::unavailable());
        QCOMPARE(f.snap().status, Status::unavailable);
        f.answerAndWait(sensors({sensor(QStringLiteral("a"), std::nullopt)}));
        QCOMPARE(f.snap().status, Status::unavailable);

        f.answerAndWait(one(0.5));
        QCOMPARE(f.snap().status, Status::available);
        QCOMPARE(f.snap().darknessFactor, 1.0);
        QCOMPARE(f.reapplies.count(), 1);

        f.answerAndWait(Result::unavailable());
        QCOMPARE(f.snap().status, Status::holdingLastValue);
        f.answerAndWait(sensors({sensor(QStringLiteral("a"), std::nullopt)}));
        QCOMPARE(f.snap().status, Status::holdingLastValue);
        QCOMPARE(f.snap().darknessFactor, 1.0);
        // The sensor list follows the latest answer even while the lux and the factor are held
        // from an earlier one.
        QCOMPARE(f.snap().sensorReadings, (QList<AmbientLightSensorReading>{sensor(QStringLiteral("a"), std::nullopt)}));
        QCOMPARE(f.reapplies.count(), 1);

        // Every sensor switched off: the reading is cleared and the level re-applied.
        f.answerAndWait(one(0.5));
        f.withSettings([](AmbientLightSettings &s) { s.disabledSensorIDs = {QStringLiteral("a")}; });
        QCOMPARE(f.snap().status, Status::noEnabledSensors);
        QVERIFY(!f.snap().smoothedLux && !f.snap().rawLux && !f.snap().lastUpdatedAt && !f.snap().sourceName && !f.snap().selectedSensorID);
        QCOMPARE(f.snap().darknessFactor, 0.0);
        QCOMPARE(f.snap().sensorReadings.size(), 1);
        // Clearing takes the factor from 1 to 0, which changes the level and so needs a second
        // re-apply.
        QCOMPARE(f.reapplies.count(), 2);
        // The sensor list survived the clearing, so switching the sensor on again restores a
        // usable reading without waiting for a read.
        f.withSettings([](AmbientLightSettings &s) { s.disabledSensorIDs.clear(); });
        QCOMPARE(f.snap().status, Status::available);
        QCOMPARE(f.reapplies.count(), 3);
    }

    // Whether a sensor exists is known from one read at the start, without polling (Manual mode);
    // the status stays as it is, and a polling read that overtakes the probe has the last word.
    void theProbeTellsWhetherASensorExistsWithoutPolling()
    {
        Fixture f;
        f.adaptation.probeSensor();
        QCOMPARE(f.provider->readCount, 1);
        QVERIFY(f.provider->answer(Result::unsupported()));
        QVERIFY(f.adaptation.isKnownUnsupported());
        // Learning that no sensor exists is published even though the status stays inactive.
        QCOMPARE(f.published.size(), 1);
        QCOMPARE(f.snap().status, Status::inactive);
        QVERIFY(!f.adaptation.isPolling());
        f.scheduler.advance(1h);
        QCOMPARE(f.provider->pendingReads(), 0);

        Fixture g;
        g.adaptation.probeSensor();
        QVERIFY(g.provider->answer(one(3)));
        QVERIFY(!g.adaptation.isKnownUnsupported());
        QCOMPARE(g.published.size(), 0); // nothing learned that was not assumed
        // The probe only settles whether a sensor exists; its 3 lux is not taken as a reading.
        QVERIFY(!g.snap().smoothedLux);

        Fixture h;
        h.adaptation.probeSensor();
        h.startAutomatic();
        QVERIFY(h.provider->answer(Result::unsupported())); // the probe's answer, overtaken
        QVERIFY(!h.adaptation.isKnownUnsupported());
        // Two reads were pending, and answers go to the oldest first, so this one reaches the
        // polling read.
        QVERIFY(h.provider->answer(one(3)));
        QVERIFY(!h.adaptation.isKnownUnsupported());
    }

    void unsupportedEndsPollingUntilTheNextSynchronisation()
    {
        Fixture f;
        f.startAutomatic();
        f.answerAndWait(one(3));
        // Answered without the usual wait, so the status is checked right at the result.
        QVERIFY(f.provider->answer(Result::unsupported()));
        QCOMPARE(f.snap().status, Status::unsupported);
        QVERIFY(!f.adaptation.isPolling());
        f.scheduler.advance(1h);
        QCOMPARE(f.provider->pendingReads(), 0);
        QCOMPARE(f.snap().smoothedLux, std::optional<double>(3)); // the reading stays

        f.startAutomatic();
        // The held reading is more than an hour old by now. Starting does not check its age; that
        // happens when a read result arrives or when expiry is asked for explicitly.
        QCOMPARE(f.snap().status, Status::holdingLastValue);
        QCOMPARE(f.provider->pendingReads(), 1);
    }

    void pollingStartsStopsAndPausesWithTheRightStatus()
    {
        Fixture f;
        f.adaptation.synchronizeAmbientLightPolling(false, false, false); // Manual mode
        QCOMPARE(f.snap().status, Status::inactive);
        QCOMPARE(f.provider->readCount, 0);
        // Suspended without any reading leaves the status inactive, while the same call further
        // down, with a reading, gives holdingLastValue.
        f.adaptation.synchronizeAmbientLightPolling(true, true, true); // suspended
        QCOMPARE(f.provider->readCount, 0);
        QCOMPARE(f.snap().status, Status::inactive);

        f.startAutomatic();
        QCOMPARE(f.provider->readCount, 1);
        f.answerAndWait(one(3));
        QCOMPARE(f.provider->readCount, 2);
        f.startAutomatic(); // running: nothing changes
        QCOMPARE(f.provider->readCount, 2);
        QCOMPARE(f.snap().status, Status::available);

        f.adaptation.pauseAmbientLightPollingPreservingLastReading();
        QCOMPARE(f.snap().status, Status::holdingLastValue);
        QVERIFY(!f.adaptation.isPolling());
        // Pausing does not withdraw the read from the provider, so it can still be answered; the
        // adaptation ignores the late result.
        QVERIFY(f.provider->answer(one(50))); // the read in flight: dropped
        QCOMPARE(f.snap().smoothedLux, std::optional<double>(3));
        f.scheduler.advance(1min);
        QCOMPARE(f.provider->readCount, 2);

        f.adaptation.synchronizeAmbientLightPolling(true, true, true); // suspended with a reading
        QCOMPARE(f.snap().status, Status::holdingLastValue);
        f.adaptation.synchronizeAmbientLightPolling(true, false, true); // resume: a read at once
        QCOMPARE(f.provider->readCount, 3);
        f.adaptation.synchronizeAmbientLightPolling(false, false, false); // Manual mode
        QCOMPARE(f.snap().status, Status::inactive);
        QCOMPARE(f.snap().smoothedLux, std::optional<double>(3));
        f.withSettings([](AmbientLightSettings &s) { s.isEnabled = false; });
        f.adaptation.synchronizeAmbientLightPolling(true, false, true);
        QCOMPARE(f.snap().status, Status::inactive);
        f.adaptation.synchronizeAmbientLightPolling(true, true, false); // suspended, adaptation off
        QCOMPARE(f.snap().status, Status::inactive);
        // This is the read asked for on resuming. Answering it proves that it is dropped and
        // empties the queue for the pending count below.
        QVERIFY(f.provider->answer(one(50)));
        f.scheduler.advance(1min);
        QCOMPARE(f.provider->readCount, 3);
        QCOMPARE(f.provider->pendingReads(), 0);
    }

    void readsFollowTheIntervalAfterEachResult()
    {
        Fixture f;
        f.startAutomatic();
        QCOMPARE(f.provider->readCount, 1); // the first read at once
        // The pause runs from the result, not from the request: after this 30 s read, the next one
        // comes 5 s after the answer.
        f.scheduler.advance(30s);           // a slow read: nothing more is asked meanwhile
        QCOMPARE(f.provider->readCount, 1);
        QVERIFY(f.provider->answer(one(3)));
        f.scheduler.advance(4999ms);
        QCOMPARE(f.provider->readCount, 1);
        f.scheduler.advance(1ms);
        QCOMPARE(f.provider->readCount, 2);

        // The same interval keeps the task; a new one restarts it with a read at once, and the
        // result of the read it replaced is dropped.
        f.withSettings([](AmbientLightSettings &s) { s.maximumExtraWarmth = 0.3; });
        QCOMPARE(f.provider->readCount, 2);
        f.withSettings([](AmbientLightSettings &s) { s.pollingIntervalSeconds = 20; });
        QCOMPARE(f.provider->readCount, 3);
        // The replaced read is still first in the queue, so 500 lux goes to it and is dropped, and
        // the following 7 lux reaches the new read.
        QVERIFY(f.provider->answer(one(500)));
        QCOMPARE(f.snap().rawLux, std::optional<double>(3));
        QVERIFY(f.provider->answer(one(7)));
        QCOMPARE(f.snap().rawLux, std::optional<double>(7));
        f.scheduler.advance(19s);
        QCOMPARE(f.provider->readCount, 3);
        f.scheduler.advance(1s);
        QCOMPARE(f.provider->readCount, 4);
    }

    void aReadingOlderThanTenMinutesExpires()
    {
        Fixture f;
        f.startAutomatic();
        // "a" wins with 0.5 lux, and both values lie below 1 lux, so the factor is clamped to 1.
        f.answerAndWait(sensors({sensor(QStringLiteral("a"), 0.5), sensor(QStringLiteral("b"), 0.2)}));
        const QDateTime readAt = *f.snap().lastUpdatedAt;
        QCOMPARE(f.snap().darknessFactor, 1.0);
        QCOMPARE(f.reapplies.count(), 1);

        // The limit is strict: at exactly 600 s the reading is still valid.
        QVERIFY(!f.adaptation.expireStaleAmbientLightReadingIfNeeded(readAt.addSecs(600)));
        QCOMPARE(f.snap().status, Status::available);
        // Unusable reads meanwhile hold the value until a read finds it too old.
        while (f.scheduler.wallNow() <= readAt.addSecs(600)) {
            // The last pass answers at 600 s, which still holds the value, and leaves the clock at
            // 605 s with a read in flight.
            f.answerAndWait(Result::unavailable());
            if (f.scheduler.wallNow() <= readAt.addSecs(600))
                QCOMPARE(f.snap().status, Status::holdingLastValue);
        }
        QCOMPARE(f.reapplies.count(), 1);
        f.answerAndWait(Result::unavailable()); // the read 605 s after the reading
        QCOMPARE(f.snap().status, Status::stale);
        QCOMPARE(f.reapplies.count(), 2);
        QVERIFY(!f.snap().rawLux && !f.snap().smoothedLux && !f.snap().selectedSensorID);
        QCOMPARE(f.snap().darknessFactor, 0.0);
        // Expiry drops the lux, the selection and the factor but keeps when and where the last
        // reading came from. The sensor list keeps its entries with their lux emptied.
        QCOMPARE(f.snap().lastUpdatedAt, std::optional<QDateTime>(readAt));
        QCOMPARE(f.snap().sourceName, std::optional<QString>(QStringLiteral("Sensor a")));
        QCOMPARE(f.snap().sensorReadings,
                 (QList<AmbientLightSensorReading>{sensor(QStringLiteral("a"), std::nullopt), sensor(QStringLiteral("b"), std::nullopt)}));

        // Stale stays stale through more unusable reads and pauses, until a usable reading.
        f.answerAndWait(Result::unavailable());
        f.adaptation.pauseAmbientLightPollingPreservingLastReading();
        QVERIFY(f.provider->answer(one(0.5))); // the read in flight when paused: dropped
        QCOMPARE(f.snap().status, Status::stale);
        f.startAutomatic();
        QCOMPARE(f.snap().status, Status::stale);
        QCOMPARE(f.reapplies.count(), 2);
        f.answerAndWait(one(0.5));
        QCOMPARE(f.snap().status, Status::available);
        QCOMPARE(f.snap().smoothedLux, std::optional<double>(0.5));
    }

    void theTickExpiresWithoutAskingForAReapply()
    {
        Fixture f;
        f.startAutomatic();
        f.answerAndWait(one(0.5));
        f.adaptation.synchronizeAmbientLightPolling(false, false, false);
        // Counted after polling stops, so only the expiry itself is measured.
        const int before = f.reapplies.count();
        // One millisecond past the limit is enough. The result is true only on the call that
        // expires the reading; the next call finds it stale already and returns false, though far
        // more time has passed.
        QVERIFY(f.adaptation.expireStaleAmbientLightReadingIfNeeded(f.snap().lastUpdatedAt->addMSecs(600'001)));
        QVERIFY(!f.adaptation.expireStaleAmbientLightReadingIfNeeded(f.snap().lastUpdatedAt->addSecs(9999)));
        QCOMPARE(f.reapplies.count(), before);
        QCOMPARE(f.snap().status, Status::stale);
    }

    // The base level is 0.1 / 0.55 and the default extras are at most 0.1 each, so factor 0.5 adds
    // 0.05 to both. The last four rows keep the darkest lux and change one condition each, which
    // must take the extras away completely.
    void extrasScaleWithTheDarknessFactor_data()
    {
        QTest::addColumn<double>("lux");
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<bool>("day");
        QTest::addColumn<bool>("correction");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<double>("strength");
        QTest::addColumn<double>("warmth");
        QTest::newRow("factor 1") << 0.5 << true << false << false << true << 0.2 << 0.65;
        QTest::newRow("factor 0.5") << luxForFactor(0.5) << true << false << false << true << 0.15 << 0.6;
        QTest::newRow("factor 0") << 50.0 << true << false << false << true << 0.1 << 0.55;
        QTest::newRow("day phase") << 0.5 << true << true << false << true << 0.1 << 0.55;
        QTest::newRow("manual mode") << 0.5 << false << false << false << true << 0.1 << 0.55;
        QTest::newRow("correction tonight") << 0.5 << true << false << true << true << 0.1 << 0.55;
        QTest::newRow("adaptation off") << 0.5 << true << false << false << false << 0.1 << 0.55;
    }

    void extrasScaleWithTheDarknessFactor()
    {
        QFETCH(double, lux);
        QFETCH(bool, automatic);
        QFETCH(bool, day);
        QFETCH(bool, correction);
        QFETCH(bool, enabled);
        QFETCH(double, strength);
        QFETCH(double, warmth);
        Fixture f;
        f.startAutomatic();
        f.answerAndWait(one(lux));
        // Changed only after the reading has arrived, so the "adaptation off" row starts from a
        // real dark value.
        f.withSettings([&](AmbientLightSettings &s) { s.isEnabled = enabled; });
        const ComfortLevel base{0.1, 0.55};
        const ComfortLevel level = f.adaptation.ambientAdjustedLevel(base, automatic, day, correction);
        QVERIFY(fuzzy(level.strength, strength) && fuzzy(level.warmth, warmth));
        QCOMPARE(f.snap().baseLevel, base);
        QCOMPARE(f.snap().adjustedLevel, level);

        // The learning context takes the extras off whether or not tonight holds a correction.
        const AmbientLearningContext context = f.adaptation.ambientLearningContext(level, automatic, day);
        // With a correction the adjusted level equals the base, yet the context still subtracts
        // the full extras: 0.1 - 0.1 = 0.0 and 0.55 - 0.1 = 0.45.
        QVERIFY(fuzzy(context.baseLevel.strength, correction ? 0.0 : 0.1) && fuzzy(context.baseLevel.warmth, correction ? 0.45 : 0.55));
        QVERIFY(fuzzy(context.extraDimming + 0.1, strength + (correction ? 0.1 : 0)));
        QCOMPARE(context.lux, f.snap().smoothedLux);
    }

    void extrasAreClampedToTheLevelRanges()
    {
        Fixture f;
        f.withSettings([](AmbientLightSettings &s) { s.maximumExtraDimming = 0.5; s.maximumExtraWarmth = 0.5; });
        f.startAutomatic();
        // Zero lux has no finite logarithm, so the factor must come out clamped to 1.
        f.answerAndWait(one(0));
        // 0.7 + 0.5 and 0.9 + 0.5 exceed the ranges and are cut to 0.8 and 1.0. In the other
        // direction 0.2 - 0.5 and 0.3 - 0.5 are cut to 0, while the reported extra dimming stays
        // the full 0.5.
        QCOMPARE(f.adaptation.ambientAdjustedLevel({0.7, 0.9}, true, false, false), (ComfortLevel{0.8, 1.0}));
        const AmbientLearningContext context = f.adaptation.ambientLearningContext({0.2, 0.3}, true, false);
        QCOMPARE(context.baseLevel, (ComfortLevel{0.0, 0.0}));
        QCOMPARE(context.darknessFactor, 1.0);
        QCOMPARE(context.extraDimming, 0.5);
    }

    void publishesOnlyRealChanges()
    {
        Fixture f;
        f.startAutomatic();
        const int afterStart = f.published.count();
        QCOMPARE(afterStart, 1); // inactive -> waiting
        // Computing a level also records it in the snapshot. A default level equals what the
        // snapshot already holds, so nothing is published; the next call changes base and adjusted
        // level together with a single signal.
        f.adaptation.ambientAdjustedLevel({}, true, false, false);
        QCOMPARE(f.published.count(), afterStart);
        f.adaptation.ambientAdjustedLevel({0.1, 0.2}, true, false, false);
        QCOMPARE(f.published.count(), afterStart + 1);
    }
};

// Runs on a QCoreApplication, so no display is needed. The moc include after it is required
// because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestAmbientLightAdaptation)
#include "tst_AmbientLightAdaptation.moc"
