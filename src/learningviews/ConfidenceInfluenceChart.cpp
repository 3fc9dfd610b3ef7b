/*
 * Turns two multipliers and a confidence into the pixel positions and texts of a line chart. The
 * constructor replaces numbers that cannot be drawn, so the other methods start from finite
 * fields. The two ends of the line give the axis bounds, y() maps through those bounds, and the
 * marker, labels and bubble are placed from there. Bounds are worked out again on each call, so
 * the methods can be called in any order.
 */
#include "learningviews/ConfidenceInfluenceChart.h"

#include <algorithm>
#include <cmath>

namespace quenmira {

namespace {

double finiteOr(double v, double fallback)
{
    return std::isfinite(v) ? v : fallback;
}

} // namespace

// A NaN confidence is caught first because std::clamp would pass it through; an infinite one ends
// at 0 or 1. A multiplier that is not finite falls back to 1.2 or 0.8.
ConfidenceInfluenceChart::ConfidenceInfluenceChart(double zeroConfidenceMultiplier, double fullConfidenceMultiplier,
                                                   double currentConfidence, QString effectName)
    : m_zero(finiteOr(zeroConfidenceMultiplier, 1.2))
    , m_full(finiteOr(fullConfidenceMultiplier, 0.8))
    , m_confidence(std::isnan(currentConfidence) ? 0 : std::clamp(currentConfidence, 0.0, 1.0))
    , m_effectName(std::move(effectName))
{
}

double ConfidenceInfluenceChart::currentMultiplier() const
{
    return m_zero + (m_full - m_zero) * m_confidence;
}

double ConfidenceInfluenceChart::lowerBound() const
{
    // Ends of 1.2 and 0.8 give floor(3) / 5 = 0.6. The limit of 1.6 below leaves room for the 0.4
    // that upperBound() adds under its own limit of 2.
    const double a = std::min(m_zero, m_full);
    // A hair of tolerance keeps binary noise (0.8 - 0.2 = 0.6000000000000001) off the rounding.
    const double raw = std::floor((a - 0.2) * 5 + 1e-9) / 5;
    return std::clamp(raw, 0.0, 1.6);
}

double ConfidenceInfluenceChart::upperBound() const
{
    const double b = std::max(m_zero, m_full);
    const double raw = std::ceil((b + 0.2) * 5 - 1e-9) / 5;
    // Two multipliers of 0 give raw = 0.2 over a lower bound of 0, so the minimum height lifts the
    // result to 0.4. y() divides by this height.
    return std::min(std::max(raw, lowerBound() + 0.4), 2.0);
}

double ConfidenceInfluenceChart::x(double confidence, double width) const
{
    return leftInset + (width - leftInset - rightInset) * confidence;
}

double ConfidenceInfluenceChart::y(double multiplier, double height) const
{
    const double plotHeight = height - topInset - bottomInset;
    const double lower = lowerBound(), upper = upperBound();
    // Pixels grow downward, so the upper bound is t = 0. On an axis from 0.6 to 1.4, a multiplier
    // of 1.2 gives 0.2 / 0.8 = 0.25, a quarter of the way down the plot. Values off the axis are
    // then held at its edge.
    double t = upper > lower ? (upper - multiplier) / (upper - lower) : 0.5;
    t = std::isnan(t) ? 0.5 : std::clamp(t, 0.0, 1.0);
    return topInset + plotHeight * t;
}

QList<double> ConfidenceInfluenceChart::gridValues() const
{
    QList<double> values;
    const double lower = lowerBound(), upper = upperBound();
    for (int i = 0; i <= 4; ++i)
        values.append(lower + (upper - lower) * i * 0.25);
    return values;
}

QString ConfidenceInfluenceChart::axisText(double value)
{
    return QString::asprintf("%.2f", value);
}

QString ConfidenceInfluenceChart::confidenceAxisText(int index)
{
    return QString::number(index * 20) + QLatin1Char('%');
}

// 104 lies 28 pixels inside the plot's left edge whatever the width. The label sits 14 above the
// line's end, but its centre stays at least 10 from the top.
QPointF ConfidenceInfluenceChart::zeroLabelCenter(double, double height) const
{
    return {104, std::max(y(m_zero, height) - 14, 10.0)};
}

QPointF ConfidenceInfluenceChart::fullLabelCenter(double width, double height) const
{
    return {width - 46, std::max(y(m_full, height) - 14, 10.0)};
}

QPointF ConfidenceInfluenceChart::currentPoint(double width, double height) const
{
    return {x(m_confidence, width), y(currentMultiplier(), height)};
}

QPointF ConfidenceInfluenceChart::bubbleCenter(double width, double height) const
{
    const QPointF p = currentPoint(width, height);
    // The bubble sits right of and above the marker until it nears an edge: in a chart 400 wide,
    // full confidence puts the marker at 382 and the bubble at 308, not 454.
    return {std::min(p.x() + 72, width - 92), std::max(p.y() - 34, 34.0)};
}

QString ConfidenceInfluenceChart::endpointText(double multiplier)
{
    return QStringLiteral("×") + axisText(multiplier);
}

QString ConfidenceInfluenceChart::percent(double fraction)
{
    // The fraction must be finite for the integer cast; m_confidence is, since the constructor
    // clamps it.
    return QString::number(qint64(std::round(fraction * 100))) + QLatin1Char('%');
}

QString ConfidenceInfluenceChart::bubbleTitle() const
{
    return m_effectName + QStringLiteral(" now");
}

QString ConfidenceInfluenceChart::bubbleDetail() const
{
    return percent(m_confidence) + QStringLiteral(" confidence · ×") + axisText(currentMultiplier());
}

QString ConfidenceInfluenceChart::accessibilitySentence() const
{
    return QStringLiteral("Confidence influence for ") + m_effectName + QStringLiteral(". ")
        + QStringLiteral("At zero percent confidence the multiplier is ") + axisText(m_zero) + QStringLiteral(". ")
        + QStringLiteral("At one hundred percent confidence it is ") + axisText(m_full) + QStringLiteral(". ")
        + QStringLiteral("Current confidence is ") + percent(m_confidence) + QStringLiteral(" and the multiplier is ")
        + axisText(currentMultiplier()) + QStringLiteral(".");
}

ConfidenceDirection ConfidenceDirection::of(double zero, double full)
{
    const ConfidenceDirection::End faster{{}, QStringLiteral("Learns faster"), QStringLiteral("bigger adjustments")};
    const ConfidenceDirection::End slower{{}, QStringLiteral("Learns slower"), QStringLiteral("more conservative")};
    ConfidenceDirection d;
    // Equal multipliers take the second branch, so the low end is then told as the faster one.
    d.low = full > zero ? slower : faster;
    d.high = full > zero ? faster : slower;
    d.low.title = QStringLiteral("Low confidence");
    d.high.title = QStringLiteral("High confidence");
    return d;
}

} // namespace quenmira
