/*
 * Exercises the detector that reports a sudden rise from a dark picture to a bright one. Each test
 * builds its own detector, and feed hands it measurements stamped relative to a fixed origin, so
 * no test waits for real time. The detector calibrates on a few samples, is then armed, cools down
 * after a report and waits for dark before starting a new baseline. It keeps state between calls,
 * so the order and timestamps of the feeds matter.
 */
#include "display/protection/LuminanceTransitionDetector.h"

#include <QTest>
#include <QTimeZone>

using namespace quenmira;
using Phase = LuminanceDetectorSnapshot::Phase;

namespace {

const QDateTime origin(QDate(2024, 11, 5), QTime(22, 0), QTimeZone::utc());

LuminanceTransitionDetector::Configuration testConfiguration()
{
    // Durations are in seconds, while feed counts in milliseconds. The cases below are worked out
    // from these figures.
    LuminanceTransitionDetector::Configuration c;
    c.baselineWindowDuration = 2.0;
    c.minimumBaselineSamples = 3;
    c.maximumDarkBaselineLuminance = 0.15;
    c.minimumBrightLuminance = 0.5;
    c.minimumLuminanceIncrease = 0.3;
    c.strongLuminanceIncrease = 0.6;
    c.minimumBrightPixelRatioIncrease = 0.25;
    c.rearmLuminance = 0.2;
    c.cooldownDuration = 1.0;
    return c;
}

// Feeds a measurement taken at origin + atMs, handled latencyMs later.
std::optional<LuminanceTransition> feed(LuminanceTransitionDetector &d, int atMs, double luminance,
                                        double ratio = 0, int latencyMs = 0)
{
    LuminanceMetrics m;
    m.averageLuminance = luminance;
    m.brightPixelRatio = ratio;
    m.capturedAt = origin.addMSecs(atMs);
    return d.process(m, m.capturedAt.addMSecs(latencyMs));
}

} // namespace

class TestLuminanceTransitionDetector : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void suddenRiseAfterADarkBaseline_data()
    {
        QTest::addColumn<double>("baseline");
        QTest::addColumn<int>("baselineSamples");
        QTest::addColumn<int>("gapMs");
        QTest::addColumn<double>("luminance");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<bool>("reported");
        QTest::newRow("strong rise alone") << 0.05 << 3 << 100 << 0.7 << 0.0 << true;
        // 0.5 - 0.05 = 0.45 lies between the limits 0.3 and 0.6, so the bright share must also
        // rise by 0.25. Here it rises by 0.3, in the next row only by 0.1.
        QTest::newRow("moderate rise with bright pixels") << 0.05 << 3 << 100 << 0.5 << 0.3 << true;
        QTest::newRow("moderate rise without bright pixels") << 0.05 << 3 << 100 << 0.5 << 0.1 << false;
        QTest::newRow("rise ending below bright") << 0.05 << 3 << 100 << 0.45 << 0.9 << false;
        QTest::newRow("rise too small") << 0.15 << 3 << 100 << 0.44 << 0.9 << false;
        // The dark limit is inclusive: 0.15 passes, and 0.16 in the next row does not.
        QTest::newRow("baseline at the dark limit") << 0.15 << 3 << 100 << 0.8 << 0.0 << true;
        QTest::newRow("baseline not dark") << 0.16 << 3 << 100 << 0.95 << 1.0 << false;
        QTest::newRow("baseline still calibrating") << 0.05 << 2 << 100 << 0.95 << 1.0 << false;
        // Samples at 0, 100 and 200 ms meet a rise at 2100 ms. The first is then older than 2 s,
        // which leaves fewer than the three required.
        QTest::newRow("baseline aged out of its window") << 0.05 << 3 << 1900 << 0.95 << 1.0 << false;
    }
    void suddenRiseAfterADarkBaseline()
    {
        QFETCH(double, baseline);
        QFETCH(int, baselineSamples);
        QFETCH(int, gapMs);
        QFETCH(double, luminance);
        QFETCH(double, ratio);
        QFETCH(bool, reported);
        LuminanceTransitionDetector d(testConfiguration());
        int t = 0;
        for (int i = 0; i < baselineSamples; ++i, t += 100)
            QVERIFY(!feed(d, t, baseline));
        // After the loop t is one step past the last baseline sample, so t - 100 makes gapMs count
        // from that sample.
        QCOMPARE(feed(d, t - 100 + gapMs, luminance, ratio).has_value(), reported);
    }

    void reportsTheTransitionThenCoolsDownAndWaitsForDark()
    {
        LuminanceTransitionDetector d(testConfiguration());
        QCOMPARE(d.snapshot(), LuminanceDetectorSnapshot{});
        QVERIFY(!feed(d, 0, 0.02, 0.0));
        QVERIFY(!feed(d, 100, 0.04, 0.1));
        QCOMPARE(d.snapshot().phase, Phase::calibrating);
        QVERIFY(!feed(d, 200, 0.06, 0.2));
        QCOMPARE(d.snapshot().phase, Phase::armed);
        QCOMPARE(d.snapshot().baselineSampleCount, 3);
        QCOMPARE(*d.snapshot().baselineAverageLuminance, 0.04);
        QCOMPARE(*d.snapshot().baselineBrightPixelRatio, 0.1);

        // 0.54 - 0.04 = 0.5 is a moderate rise, backed by a bright share up from 0.1 to 0.5. The
        // new picture stays out of the baseline it is compared with.
        const auto transition = feed(d, 300, 0.54, 0.5, 12);
        QVERIFY(transition);
        QCOMPARE(transition->baselineAverageLuminance, 0.04);
        QCOMPARE(transition->currentAverageLuminance, 0.54);
        QCOMPARE(transition->luminanceIncrease, 0.5);
        QCOMPARE(transition->baselineBrightPixelRatio, 0.1);
        QCOMPARE(transition->currentBrightPixelRatio, 0.5);
        QCOMPARE(transition->brightPixelRatioIncrease, 0.4);
        QCOMPARE(transition->baselineSampleCount, 3);
        // Detection is dated by capture, not by the handling at 312 ms.
        QCOMPARE(transition->detectedAt, origin.addMSecs(300));
        QCOMPARE(transition->processingLatencyMilliseconds, 12.0);
        QCOMPARE(d.snapshot(), (LuminanceDetectorSnapshot{Phase::cooldown, std::nullopt, std::nullopt, 0}));
        QVERIFY(!d.isArmed());

        // Within the cooldown nothing counts, not even a dark picture.
        QVERIFY(!feed(d, 1200, 0.0));
        QCOMPARE(d.snapshot().phase, Phase::cooldown);
        // After it, bright content keeps the detector waiting for dark.
        QVERIFY(!feed(d, 1300, 0.9, 1.0));
        // The cooldown runs from the capture at 300 ms, so it is over at exactly 1300 ms.
        QCOMPARE(d.snapshot().phase, Phase::waitingForDark);
        QVERIFY(!feed(d, 1400, 0.25));
        QCOMPARE(d.snapshot().phase, Phase::waitingForDark);
        // Dark again: armed, and a new baseline starts with this picture.
        QVERIFY(!feed(d, 1500, 0.1));
        // isArmed is already true while the phase is still calibrating, because the new baseline
        // has one sample of three.
        QVERIFY(d.isArmed());
        QCOMPARE(d.snapshot().phase, Phase::calibrating);
        QCOMPARE(d.snapshot().baselineSampleCount, 1);
        QVERIFY(!feed(d, 1600, 0.1));
        QVERIFY(!feed(d, 1700, 0.1));
        QVERIFY(feed(d, 1800, 0.9));
        QCOMPARE(*d.lastTransitionAt(), origin.addMSecs(1800));
    }

    void withoutCooldownWaitsForDarkAtOnce()
    {
        auto c = testConfiguration();
        c.cooldownDuration = 0;
        LuminanceTransitionDetector d(c);
        for (int t = 0; t < 300; t += 100)
            feed(d, t, 0.0);
        QVERIFY(feed(d, 300, 1.0, 1.0));
        // The phase has changed without another measurement being fed.
        QCOMPARE(d.snapshot().phase, Phase::waitingForDark);
    }

    void aGradualRiseIsAbsorbedIntoTheBaseline()
    {
        LuminanceTransitionDetector d(testConfiguration());
        // Each picture joins the baseline, so its average climbs too. At step 9 the luminance
        // reaches 0.5, but steps 0 to 8 average 0.25, above the dark limit of 0.15.
        for (int step = 0; step <= 19; ++step)
            QVERIFY2(!feed(d, step * 100, 0.05 + 0.05 * step, 0.05 * step), qPrintable(QString::number(step)));
        QCOMPARE(d.snapshot().phase, Phase::armed);
    }

    void ignoresAMeasurementOlderThanTheLast()
    {
        LuminanceTransitionDetector d(testConfiguration());
        for (int t = 0; t < 300; t += 100)
            feed(d, t, 0.0);
        const auto before = d.snapshot();
        // Taken at 150 ms, before the last one at 200 ms. Its values would count as a strong rise
        // if they were processed.
        QVERIFY(!feed(d, 150, 1.0, 1.0));
        QCOMPARE(d.snapshot(), before);
        QCOMPARE(*d.lastProcessedAt(), origin.addMSecs(200));

        d.reset();
        QCOMPARE(d.snapshot(), LuminanceDetectorSnapshot{});
        QVERIFY(d.baselineSamples().empty());
        QVERIFY(!d.lastProcessedAt());
    }
};

QTEST_GUILESS_MAIN(TestLuminanceTransitionDetector)
#include "tst_LuminanceTransitionDetector.moc"
