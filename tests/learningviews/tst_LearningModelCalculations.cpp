/*
 * Checks the numbers and texts that explain a learning step to the user, as plain calculations
 * without a window. Qt Test runs the private slots in order; a slot whose name ends in _data fills
 * a table, and its namesake without the ending runs once per row, reading inputs with QFETCH and
 * comparing results with QTEST. The tables for bands and calculation steps rest on
 * LearningModelConfiguration::defaults(), so changing a default means working out those rows
 * again. Configurations that a slot edits are local copies, so no slot depends on another having
 * run.
 */
#include "learningviews/ConfidenceInfluenceChart.h"
#include "learningviews/CorrectionResponse.h"
#include "learningviews/LatestCalculation.h"
#include "learningviews/LearningFormat.h"

#include <QTest>

using namespace quenmira;
using Contribution = PersonalizedAutomaticProfile::Contribution;

class TestLearningModelCalculations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The default thresholds 3, 8, 15 and 25 pp cut the corrections into five bands. A closed
    // band's example is its rounded midpoint: band 2 runs from 3 to 8, so 5.5 gives 6 pp. Band 5
    // has no upper end and goes as far above 25 as band 4 is wide, 25 + 10 = 35 pp.
    void correctionResponseRestatesTheDefaults_data()
    {
        QTest::addColumn<int>("band");
        QTest::addColumn<QString>("range");
        QTest::addColumn<QString>("correction");
        QTest::addColumn<QString>("apply");
        QTest::addColumn<QString>("confidence");
        QTest::addColumn<QString>("multiplier");
        QTest::newRow("1") << 1 << "> 0–3 pp" << "2 pp" << "50%" << "+15.0 pp" << "×1.20 at 0% confidence";
        // The multiplier falls in a straight line from 1.20 at no confidence to 0.80 at full
        // confidence. At 38% it is 1.20 - 0.40 × 0.38 = 1.048, shown as ×1.05.
        QTest::newRow("2") << 2 << "> 3 pp–8 pp" << "6 pp" << "60%" << "+10.0 pp" << "×1.05 at 38% confidence";
        QTest::newRow("3") << 3 << "> 8 pp–15 pp" << "12 pp" << "70%" << "+0.0 pp" << "×1.00 at 50% confidence";
        QTest::newRow("4") << 4 << "> 15 pp–25 pp" << "20 pp" << "80%" << "-10.0 pp" << "×0.90 at 75% confidence";
        QTest::newRow("5") << 5 << "> 25 pp" << "35 pp" << "90%" << "-20.0 pp" << "×0.80 at 100% confidence";
    }

    void correctionResponseRestatesTheDefaults()
    {
        QFETCH(int, band);
        const auto &c = LearningModelConfiguration::defaults();
        // QTEST finds the expected value by column name in the current row, so name and type must
        // match the column added in the _data slot.
        QTEST(CorrectionResponse::rangeLabel(band, c), "range");
        const auto row = CorrectionResponse::exampleRow(band, c);
        QTEST(row.correction, "correction");
        QTEST(row.apply, "apply");
        QTEST(row.confidence, "confidence");
        QTEST(row.finalMultiplier, "multiplier");
    }

    void correctionResponseFollowsTheThresholds()
    {
        LearningModelConfiguration c = LearningModelConfiguration::defaults();
        // 2.5 pp is shown as 3 both at the top of band 1 and at the bottom of band 2, so the two
        // labels still meet.
        c.firstDifferenceThreshold = 0.025; // a half rounds away from zero
        QCOMPARE(CorrectionResponse::rangeLabel(1, c), QStringLiteral("> 0–3 pp"));
        QCOMPARE(CorrectionResponse::rangeLabel(2, c), QStringLiteral("> 3 pp–8 pp"));
        c.firstDifferenceThreshold = 0.001; // the store's lowest: the midpoint rounds to 0, raised to 1
        // The label shows the plainly rounded threshold, 0.1 pp as 0. Only the example correction
        // is raised to 1 pp, so that it never reads as no correction.
        QCOMPARE(CorrectionResponse::rangeLabel(1, c), QStringLiteral("> 0–0 pp"));
        QCOMPARE(CorrectionResponse::exampleRow(1, c).correction, QStringLiteral("1 pp"));
        QCOMPARE(CorrectionResponse::exampleRow(1, c).apply, QStringLiteral("50%"));
        // Arguments are the last threshold and the one before it. A last band only 1 pp wide would
        // give 26, but the result is 30, 5 pp above the threshold. With a width of 49 pp the width
        // itself is added: 99 + 49 = 148, and the result is not held at 100.
        QCOMPARE(CorrectionResponse::representativeCorrectionAbove(0.25, 0.24), QStringLiteral("30 pp"));
        QCOMPARE(CorrectionResponse::representativeCorrectionAbove(0.99, 0.5), QStringLiteral("148 pp"));
        c = LearningModelConfiguration::defaults();
        // With both ends at 1 the line is flat, so the multiplier is 1.00 whatever confidence a
        // band uses. The confidence in the text still differs by band, hence the comparison of the
        // beginning only.
        c.confidenceMultiplierAtZero = c.confidenceMultiplierAtFull = 1;
        for (int band = 1; band <= 5; ++band)
            QVERIFY(CorrectionResponse::exampleRow(band, c).finalMultiplier.startsWith(QStringLiteral("×1.00 at ")));
        // Band 1 takes its rate and confidence change from these two fields; the row must show the
        // edited values and not the defaults.
        c.firstBaseRate = 0.55;
        c.firstConfidenceChange = 0.16;
        QCOMPARE(CorrectionResponse::exampleRow(1, c).apply, QStringLiteral("55%"));
        QCOMPARE(CorrectionResponse::exampleRow(1, c).confidence, QStringLiteral("+16.0 pp"));
        // Thresholds out of order (never published) still give labels.
        c.secondDifferenceThreshold = 0.01;
        // Band 2 now runs from 3 pp down to 1 pp. Just a non-empty text is required, as no wording
        // is fixed for such a range.
        QVERIFY(!CorrectionResponse::rangeLabel(2, c).isEmpty());
        QVERIFY(!CorrectionResponse::exampleRow(2, c).correction.isEmpty());
    }

    // The axis must hold both ends of the line with room to spare, yet stay within 0 to 2. Ends at
    // 1.2 and 0.8 get 0.2 on either side, giving 0.6 to 1.4. Where a limit cuts off the room on
    // one side, the other side makes up for it: a flat line at 0 gets 0 to 0.4, as tall as the
    // flat line at 1.
    void chartAxisLeavesRoomRoundedOutward_data()
    {
        QTest::addColumn<double>("zero");
        QTest::addColumn<double>("full");
        QTest::addColumn<double>("lower");
        QTest::addColumn<double>("upper");
        QTest::newRow("defaults") << 1.2 << 0.8 << 0.6 << 1.4;
        QTest::newRow("flat at one") << 1.0 << 1.0 << 0.8 << 1.2;
        QTest::newRow("both zero: never negative") << 0.0 << 0.0 << 0.0 << 0.4;
        QTest::newRow("both two: never above two") << 2.0 << 2.0 << 1.6 << 2.0;
        QTest::newRow("full span") << 0.0 << 2.0 << 0.0 << 2.0;
        QTest::newRow("rising") << 0.5 << 1.5 << 0.2 << 1.8;
    }

    void chartAxisLeavesRoomRoundedOutward()
    {
        QFETCH(double, zero);
        QFETCH(double, full);
        const ConfidenceInfluenceChart chart(zero, full, 0.5, QStringLiteral("Warmth"));
        // Doubles are compared with a relative tolerance, which shrinks to nothing at zero. A row
        // expecting 0.0 therefore accepts only zero itself.
        QTEST(chart.lowerBound(), "lower");
        QTEST(chart.upperBound(), "upper");
    }

    void chartGeometryAndTexts()
    {
        // At this size the plot spans x from 76 to 582 and y from 18 to 136, which makes it 506
        // wide and 118 tall.
        const double w = 600, h = 184;
        const ConfidenceInfluenceChart chart(1.2, 0.8, 0.5, QStringLiteral("Warmth"));
        QStringList axis;
        for (double v : chart.gridValues())
            axis << ConfidenceInfluenceChart::axisText(v);
        // The parentheses around the list are needed: the preprocessor would otherwise take the
        // commas inside the braces as separators of macro arguments.
        QCOMPARE(axis, (QStringList{"0.60", "0.80", "1.00", "1.20", "1.40"}));
        // y grows downwards, so the largest multiplier on the axis has the smallest y.
        QCOMPARE(chart.y(1.4, h), 18.0);     // top of the plot
        QCOMPARE(chart.y(0.6, h), h - 48);   // bottom
        QCOMPARE(chart.x(0, w), 76.0);
        QCOMPARE(chart.x(1, w), w - 18);
        // Half confidence lies at 76 + 506 × 0.5 = 329. Its multiplier 1.00 is the middle of the
        // axis, so y is 77.
        QCOMPARE(chart.currentPoint(w, h), QPointF(76 + (w - 94) * 0.5, chart.y(1.0, h)));
        QCOMPARE(chart.bubbleTitle(), QStringLiteral("Warmth now"));
        QCOMPARE(chart.bubbleDetail(), QStringLiteral("50% confidence · ×1.00"));
        QCOMPARE(ConfidenceInfluenceChart::endpointText(1.2), QStringLiteral("×1.20"));
        QCOMPARE(chart.accessibilitySentence(),
                 QStringLiteral("Confidence influence for Warmth. At zero percent confidence the multiplier is 1.20. "
                                "At one hundred percent confidence it is 0.80. Current confidence is 50% and the "
                                "multiplier is 1.00."));

        // No confidence yet: the point at the left end of the line, the bubble to its right.
        const ConfidenceInfluenceChart none(1.2, 0.8, 0, QStringLiteral("Dimming"));
        QCOMPARE(none.bubbleDetail(), QStringLiteral("0% confidence · ×1.20"));
        QCOMPARE(none.currentPoint(w, h).x(), 76.0);
        // The bubble's centre cannot lie over a point at the left edge; it is held 72 to the right
        // of it, at 148.
        QCOMPARE(none.bubbleCenter(w, h).x(), 76.0 + 72);
        // Full confidence keeps the bubble inside on the right; a point near the top keeps it below 34.
        const ConfidenceInfluenceChart full(0, 2, 1, QStringLiteral("Warmth"));
        // The point itself is at x 582, but the centre stops at 600 - 92 = 508.
        QCOMPARE(full.bubbleCenter(w, h).x(), w - 92);
        // The axis ends at 2 here, so the point is at the very top, y 18, and the centre is held
        // lower at 34.
        QCOMPARE(full.bubbleCenter(w, h).y(), 34.0);
        QCOMPARE(full.fullLabelCenter(w, h).y(), 10.0);
        // Out-of-range confidence is clamped everywhere it is used.
        QCOMPARE(ConfidenceInfluenceChart(1.2, 0.8, 1.7, {}).confidence(), 1.0);
        // NaN fails every ordering comparison and can slip through a plain clamp, so it needs its
        // own case: it counts as no confidence.
        QCOMPARE(ConfidenceInfluenceChart(1.2, 0.8, qQNaN(), {}).confidence(), 0.0);
        // 45.6 is rounded, not cut, to 46; the first three characters are enough to see it.
        QCOMPARE(ConfidenceInfluenceChart(1.2, 0.8, 0.456, QStringLiteral("Warmth")).bubbleDetail().left(3), QStringLiteral("46%"));
    }

    void legendSaysWhichEndLearnsFaster_data()
    {
        QTest::addColumn<double>("zero");
        QTest::addColumn<double>("full");
        QTest::addColumn<QString>("low");
        QTest::addColumn<QString>("high");
        QTest::newRow("falling") << 1.2 << 0.8 << "Learns faster" << "Learns slower";
        QTest::newRow("rising") << 0.5 << 1.5 << "Learns slower" << "Learns faster";
        // A flat line has no faster end, but the legend needs two texts. The tie goes to the
        // falling case, so the rising texts need full to be strictly greater than zero.
        QTest::newRow("equal counts as falling") << 1.0 << 1.0 << "Learns faster" << "Learns slower";
    }

    void legendSaysWhichEndLearnsFaster()
    {
        QFETCH(double, zero);
        QFETCH(double, full);
        const auto d = ConfidenceDirection::of(zero, full);
        QTEST(d.low.behavior, "low");
        QTEST(d.high.behavior, "high");
        QCOMPARE(d.low.title, QStringLiteral("Low confidence"));
        QCOMPARE(d.high.title, QStringLiteral("High confidence"));
        // The detail must go with the behavior and not with the side: a rising line swaps both
        // together.
        QCOMPARE(d.low.detail, d.low.behavior == QLatin1String("Learns faster") ? QStringLiteral("bigger adjustments")
                                                                              : QStringLiteral("more conservative"));
    }

    void latestCalculationRestatesOneStep_data()
    {
        QTest::addColumn<double>("recommended");
        QTest::addColumn<double>("selected");
        QTest::addColumn<double>("before");
        QTest::addColumn<double>("confidence");
        QTest::addColumn<int>("importance");
        QTest::addColumn<QString>("applied");
        QTest::addColumn<QString>("newTarget");
        QTest::addColumn<QString>("chips");
        // The enum passes through the table as an int and is cast back in the test.
        const int normal = int(LearningImportance::normal), important = int(LearningImportance::important);
        // A correction of 12 pp falls in the 8 to 15 band, base 70%. At 50% confidence the
        // multiplier is 1.00, so the target moves from 0.5 by 0.12 × 0.70 to 0.584.
        QTest::newRow("normal") << 0.5 << 0.62 << 0.5 << 0.5 << normal << "×0.70" << "58.4%"
                                << "Base 70% | +0.0 pp | Medium | ×1.00 | Normal";
        // The same correction marked important has its 0.70 lifted to 0.90: 0.5 + 0.12 × 0.90 =
        // 0.608.
        QTest::newRow("important raised to the minimum") << 0.5 << 0.62 << 0.5 << 0.5 << important << "×0.90" << "60.8%"
                                                          << "Base 70% | +0.0 pp | Medium | ×1.00 | Important";
        // No confidence gives 0.70 × 1.20 = 0.84. From 0.45 a step of 0.10 × 0.84 would reach
        // 0.534, past the selected 0.5, so the target stops there.
        QTest::newRow("held at the selection") << 0.4 << 0.5 << 0.45 << 0.0 << normal << "×0.84" << "50.0%"
                                               << "Base 70% | +0.0 pp | Low | ×1.20 | Normal";
        // A correction of 30 pp is in the last band, base 90%. 0.90 × 1.20 = 1.08 is cut to 1, and
        // the full step of -0.3 lands on the selection.
        QTest::newRow("rate capped at one") << 0.6 << 0.3 << 0.6 << 0.0 << normal << "×1.00" << "30.0%"
                                            << "Base 90% | -20.0 pp | Low | ×1.20 | Normal";
    }

    void latestCalculationRestatesOneStep()
    {
        QFETCH(double, recommended);
        QFETCH(double, selected);
        QFETCH(double, before);
        QFETCH(double, confidence);
        QFETCH(int, importance);
        const auto &c = LearningModelConfiguration::defaults();
        Contribution contribution;
        contribution.example.recordedAt = QDateTime(QDate(2024, 5, 1), QTime(21, 0), QTimeZone::utc());
        contribution.example.warmth = selected;
        contribution.example.recommendedWarmth = recommended;
        contribution.example.importance = LearningImportance(importance);
        // A set rate makes the contribution count for warmth; the dimming rate stays unset, so
        // asking for dimming yields nothing. No row expects 0.5 as the applied rate, which shows
        // that the rate is worked out again from the configuration.
        contribution.warmthLearningRate = 0.5;
        contribution.warmthTargetBefore = before;
        contribution.warmthConfidence = LearningConfidence{confidence, 0.35, 0.70, 0.85};
        const auto calc = LatestCalculation::of({contribution}, LearningPreviewEffect::warmth, c);
        QVERIFY(calc);
        // Comparing the formatted texts ignores floating-point noise below a tenth of a percent.
        QCOMPARE(LearningFormat::percent1(calc->recommendation), LearningFormat::percent1(recommended));
        QCOMPARE(LearningFormat::percent1(calc->selected), LearningFormat::percent1(selected));
        QTEST(LearningFormat::multiplier(calc->effectiveRate), "applied");
        QTEST(LearningFormat::percent1(calc->finalTarget), "newTarget");
        const QString chips = QStringLiteral("Base ") + LearningFormat::wholePercent(calc->baseRate) + " | "
            + LearningFormat::signedPoints(calc->confidenceChange) + " | " + LearningFormat::confidenceLabel(calc->confidence)
            + " | " + LearningFormat::multiplier(calc->confidenceMultiplier) + " | "
            + LearningFormat::importanceTitle(calc->importance);
        QTEST(chips, "chips");
        // The Important variant is always worked out.
        QCOMPARE(LearningFormat::percent1(calc->importantTarget),
                 LearningFormat::percent1(LatestCalculation::target(
                     before, selected - recommended, LatestCalculation::importantRate(calc->baseRate, calc->confidenceMultiplier, c),
                     selected, 1.0)));
        // Nothing for the other effect.
        QVERIFY(!LatestCalculation::of({contribution}, LearningPreviewEffect::dimming, c));
        QCOMPARE(LearningFormat::signedPoints(calc->difference), LearningFormat::signedPoints(selected - recommended));
    }

    void latestCalculationPicksTheNewestEligibleAndFallsBack()
    {
        const auto &c = LearningModelConfiguration::defaults();
        const QDateTime t(QDate(2024, 5, 1), QTime(21, 0), QTimeZone::utc());
        // noRate keeps its dimming rate unset. It is the newest of the four, so picking purely by
        // time would choose it.
        Contribution older, laterStored, sameTime, noRate;
        older.example.recordedAt = t.addSecs(-60);
        older.dimmingLearningRate = 0.6;
        laterStored.example.recordedAt = t;
        laterStored.example.dimming = 0.3;
        laterStored.dimmingLearningRate = 0.6;
        sameTime.example.recordedAt = t;
        sameTime.example.dimming = 0.2;
        sameTime.dimmingLearningRate = 0.6;
        noRate.example.recordedAt = t.addSecs(60);
        // Profile order: newest first, of equal times the one stored later first.
        const auto calc = LatestCalculation::of({noRate, laterStored, sameTime, older}, LearningPreviewEffect::dimming, c);
        QVERIFY(calc);
        // laterStored gives 0.3 and sameTime 0.2, so the value tells which of the two equal times
        // was taken.
        QCOMPARE(calc->selected, 0.3);
        // Nothing saved: the recommendation falls back to the selection, the target before to it,
        // the confidence to 0 with the configuration's thresholds.
        QCOMPARE(calc->recommendation, 0.3);
        // With the recommendation equal to the selection the difference is zero, and the target
        // stays at 0.3 at whatever rate.
        QCOMPARE(calc->finalTarget, 0.3);
        QCOMPARE(calc->confidence, (LearningConfidence{0, c.mediumConfidenceThreshold, c.highConfidenceThreshold,
                                                      c.veryHighConfidenceThreshold}));
    }

    void formats()
    {
        QCOMPARE(LearningFormat::percent1(0.25), QStringLiteral("25.0%"));
        QCOMPARE(LearningFormat::multiplier(0.7), QStringLiteral("×0.70"));
        QCOMPARE(LearningFormat::optionalMultiplier(std::nullopt), QStringLiteral("—"));
        QCOMPARE(LearningFormat::recordCount(1), QStringLiteral("1 record"));
        QCOMPARE(LearningFormat::recordCount(0), QStringLiteral("0 records"));
        QCOMPARE(LearningFormat::wholePercent(0.375), QStringLiteral("38%"));
        // -10.5 rounds to -11: halves move away from zero on the negative side too.
        QCOMPARE(LearningFormat::wholePercent(-0.105, QStringLiteral(" pp")), QStringLiteral("-11 pp"));
        QCOMPARE(LearningFormat::optionalConfidenceLabel(LearningConfidence{0.2, 0.35, 0.7, 0.85}), QStringLiteral("Low"));
        const QDateTime now(QDate(2024, 5, 1), QTime(12, 0), QTimeZone::utc());
        // 1439 is the last minute of a day, 23 × 60 + 59. The United Kingdom locale fixes the
        // 24-hour form, so the result does not hang on the machine's settings.
        QCOMPARE(LearningFormat::time(1439, now, QTimeZone::utc(), QLocale(QLocale::English, QLocale::UnitedKingdom)),
                 QStringLiteral("23:59"));
        QCOMPARE(LearningFormat::time(-1, now, QTimeZone::utc(), QLocale::c()), QStringLiteral("—"));
    }
};

// Starts a QCoreApplication only, so nothing tested here may create a widget. The .moc include
// after it is needed because a class with Q_OBJECT is declared in a .cpp.
QTEST_GUILESS_MAIN(TestLearningModelCalculations)
#include "tst_LearningModelCalculations.moc"
