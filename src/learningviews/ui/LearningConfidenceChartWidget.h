#pragma once

#include "learningviews/ConfidenceInfluenceChart.h"

#include <QColor>
#include <QWidget>

namespace quenmira {

// The chart of the confidence influence card, drawn from its geometry.
class LearningConfidenceChartWidget : public QWidget
{
    Q_OBJECT
public:
    explicit LearningConfidenceChartWidget(QWidget *parent = nullptr);

    void setChart(const ConfidenceInfluenceChart &chart, const QColor &accent);
    const ConfidenceInfluenceChart &chart() const { return m_chart; }
    QSize sizeHint() const override { return {600, 184}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ConfidenceInfluenceChart m_chart;
    QColor m_accent;
};

} // namespace quenmira
