#pragma once

#include <QColor>
#include <QWidget>

namespace quenmira {

// A filled circle 10 pixels across.
class LearningDot : public QWidget
{
public:
    LearningDot(QColor color, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
};

} // namespace quenmira
