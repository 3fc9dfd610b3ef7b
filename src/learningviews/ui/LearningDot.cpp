/*
 * Paints one borderless, antialiased ellipse in the given colour across the widget's fixed 10 by
 * 10 area, which makes it round.
 */
#include "learningviews/ui/LearningDot.h"

#include <QPainter>

namespace quenmira {

LearningDot::LearningDot(QColor color, QWidget *parent) : QWidget(parent), m_color(color)
{
    setFixedSize(10, 10);
}

void LearningDot::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_color);
    p.drawEllipse(rect());
}

} // namespace quenmira
