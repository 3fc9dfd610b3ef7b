/*
 * Explains the five correction bands as text, taking thresholds, rates and confidence changes from
 * the configuration passed in. A fixed table ties each band to its configuration fields through
 * member pointers, so edited values show up on the next call. rangeLabel() and exampleRow() find
 * their band by number, read the thresholds on either side of it and leave most of the rounding to
 * LearningFormat.
 */
#include "learningviews/CorrectionResponse.h"

#include "learningviews/LearningFormat.h"

#include <algorithm>
#include <cmath>

namespace quenmira::CorrectionResponse {

namespace {

using C = LearningModelConfiguration;

// Entries must stay in order of number, because band() finds number n at index n - 1.
const std::array<Band, 5> kBands{{
    {1, QStringLiteral("Very small correction · model was very close"), DotColor::green, &C::firstBaseRate,
     &C::firstConfidenceChange, 0},
    {2, QStringLiteral("Small correction · model was quite close"), DotColor::lightGreen, &C::secondBaseRate,
     &C::secondConfidenceChange, 0.375},
    {3, QStringLiteral("Medium correction · neither good nor bad"), DotColor::grey, &C::thirdBaseRate,
     &C::thirdConfidenceChange, 0.5},
    {4, QStringLiteral("Large correction · model was clearly off"), DotColor::orange, &C::fourthBaseRate,
     &C::fourthConfidenceChange, 0.75},
    {5, QStringLiteral("Very large correction · model was far off"), DotColor::red, &C::fifthBaseRate,
     &C::fifthConfidenceChange, 1.0},
}};

// T0 = 0, T1 … T4 the thresholds.
double threshold(int index, const C &c)
{
    switch (index) {
    case 1:
        return c.firstDifferenceThreshold;
    case 2:
        return c.secondDifferenceThreshold;
    case 3:
        return c.thirdDifferenceThreshold;
    case 4:
        return c.fourthDifferenceThreshold;
    }
    // Index 0 ends here as the lower edge of band 1. Band 5 has no upper threshold, so callers
    // handle it before asking for one.
    return 0;
}

const Band &band(int number)
{
    return kBands[std::clamp(number, 1, 5) - 1];
}

QString points(double fraction)
{
    return LearningFormat::wholePercent(fraction, QStringLiteral(" pp"));
}

} // namespace

const std::array<Band, 5> &bands()
{
    return kBands;
}

QString rangeLabel(int number, const LearningModelConfiguration &c)
{
    number = std::clamp(number, 1, 5);
    if (number == 1)
        return QStringLiteral("> 0–") + points(c.firstDifferenceThreshold);
    if (number == 5)
        return QStringLiteral("> ") + points(c.fourthDifferenceThreshold);
    return QStringLiteral("> ") + points(threshold(number - 1, c)) + QStringLiteral("–") + points(threshold(number, c));
}

QString representativeCorrection(double lower, double upper)
{
    // Limits of 0.04 and 0.08 give 6 pp. Limits of 0 and 0.005 round to 0 and are raised to 1; the
    // negated test below also turns NaN into 1 before the cast.
    double n = std::round((lower + upper) / 2 * 100);
    if (!(n >= 1))
        n = 1;
    return QString::number(qint64(n)) + QStringLiteral(" pp");
}

QString representativeCorrectionAbove(double last, double previous)
{
    // Thresholds of 0.25 and 0.15 give a step of 0.10 and so 35 pp. With 0.25 and 0.22 the step of
    // 0.03 is raised to 0.05, giving 30 pp; thresholds out of order get the same minimum.
    double step = last - previous;
    if (!(step > 0.05))
        step = 0.05;
    return QString::number(qint64(std::round((last + step) * 100))) + QStringLiteral(" pp");
}

double multiplierAt(double confidence, const LearningModelConfiguration &c)
{
    // LatestCalculation uses this too, so a change here moves its rates. With 1.2 at zero and 0.8
    // at full, a confidence of 0.375 gives 1.05.
    const double clamped = std::isnan(confidence) ? 0 : std::clamp(confidence, 0.0, 1.0);
    return c.confidenceMultiplierAtZero + (c.confidenceMultiplierAtFull - c.confidenceMultiplierAtZero) * clamped;
}

ExampleRow exampleRow(int number, const LearningModelConfiguration &c)
{
    const Band &b = band(number);
    ExampleRow row;
    // Uses b.number rather than the argument, which may lie outside 1 … 5 and has been clamped by
    // band().
    row.correction = b.number == 5 ? representativeCorrectionAbove(c.fourthDifferenceThreshold, c.thirdDifferenceThreshold)
                                   : representativeCorrection(threshold(b.number - 1, c), threshold(b.number, c));
    // The base rate alone; the confidence multiplier is shown separately in finalMultiplier.
    row.apply = LearningFormat::wholePercent(c.*(b.rateField));
    row.confidence = LearningFormat::signedPoints(c.*(b.changeField));
    row.finalMultiplier = LearningFormat::multiplier(multiplierAt(b.exampleConfidence, c)) + QStringLiteral(" at ")
        + LearningFormat::wholePercent(b.exampleConfidence) + QStringLiteral(" confidence");
    return row;
}

} // namespace quenmira::CorrectionResponse
