#pragma once

#include "learningviews/ConfidenceInfluenceChart.h"

#include <QWidget>

namespace quenmira {

// The legend under the chart: which end of the confidence scale learns faster.
class LearningConfidenceDirectionWidget : public QWidget
{
    Q_OBJECT
public:
    explicit LearningConfidenceDirectionWidget(QWidget *parent = nullptr);

    void setDirection(const ConfidenceDirection &direction);
    const ConfidenceDirection &direction() const { return m_direction; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ConfidenceDirection m_direction;
};

} // namespace quenmira
