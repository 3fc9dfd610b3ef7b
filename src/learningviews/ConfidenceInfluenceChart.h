#pragma once

#include <QList>
#include <QPointF>
#include <QString>

namespace quenmira {

// The chart of the confidence influence card: the learning-rate multiplier as a straight line from
// 0 % to 100 % confidence, with the model's current confidence marked on it. Geometry only, in
// device-independent pixels from the chart's top-left corner; the widget draws it.
class ConfidenceInfluenceChart
{
public:
    ConfidenceInfluenceChart(double zeroConfidenceMultiplier, double fullConfidenceMultiplier, double currentConfidence,
                             QString effectName);

    double zeroConfidenceMultiplier() const { return m_zero; }
    double fullConfidenceMultiplier() const { return m_full; }
    // The current confidence limited to 0 … 1 (NaN counts as 0).
    double confidence() const { return m_confidence; }
    // The multiplier at the current confidence.
    double currentMultiplier() const;

    // The multiplier axis: at least 0.2 beyond the line on each side where it fits, rounded outward
    // to multiples of 0.2, at least 0.4 high, within 0 … 2.
    double lowerBound() const;
    double upperBound() const;

    // The plot area in a chart of the given size.
    static constexpr double leftInset = 76, rightInset = 18, topInset = 18, bottomInset = 48;
    double x(double confidence, double width) const;
    double y(double multiplier, double height) const;

    // The five axis values, bottom to top, and their texts ("0.60" …).
    QList<double> gridValues() const;
    static QString axisText(double value);
    // "0%", "20%", … "100%".
    static QString confidenceAxisText(int index);

    // Where the labels and the bubble are centred.
    QPointF zeroLabelCenter(double width, double height) const;
    QPointF fullLabelCenter(double width, double height) const;
    QPointF currentPoint(double width, double height) const;
    QPointF bubbleCenter(double width, double height) const;

    // "×1.20".
    static QString endpointText(double multiplier);
    // "Warmth now" and "50% confidence · ×1.00".
    QString bubbleTitle() const;
    QString bubbleDetail() const;
    // Whole percent of a fraction already in 0 … 1: "46%".
    static QString percent(double fraction);

    // The one sentence the chart is read as.
    QString accessibilitySentence() const;

private:
    double m_zero;
    double m_full;
    double m_confidence;
    QString m_effectName;
};

// The legend under the chart: which end of the confidence scale learns faster.
struct ConfidenceDirection {
    struct End {
        QString title;
        QString behavior;
        QString detail;

        bool operator==(const End &) const = default;
    };
    End low;
    End high;

    static ConfidenceDirection of(double zeroConfidenceMultiplier, double fullConfidenceMultiplier);
};

} // namespace quenmira
