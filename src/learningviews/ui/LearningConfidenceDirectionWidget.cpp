/*
 * Draws a rounded panel explaining the two ends of a confidence scale: three lines of text on each
 * side, and a gradient bar with arrows between them. setDirection() stores the texts and asks for
 * a repaint, and paintEvent() lays everything out from the current size. sizeHint() and
 * paintEvent() rely on the same fonts and margins, so a change to one needs the same change in the
 * other.
 */
#include "learningviews/ui/LearningConfidenceDirectionWidget.h"

#include "learningviews/ui/LearningWidgets.h"
#include "widgets/AdvancedSettingsStyle.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace quenmira {

using namespace AdvancedSettingsStyle;

LearningConfidenceDirectionWidget::LearningConfidenceDirectionWidget(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void LearningConfidenceDirectionWidget::setDirection(const ConfidenceDirection &direction)
{
    m_direction = direction;
    // One call to arg() fills all six places in a single pass, so a percent sign with a digit
    // inside a text is not taken for a place.
    setAccessibleName(QStringLiteral("%1: %2, %3. %4: %5, %6.")
                          .arg(direction.low.title, direction.low.behavior, direction.low.detail, direction.high.title,
                               direction.high.behavior, direction.high.detail));
    update();
}

QSize LearningConfidenceDirectionWidget::sizeHint() const
{
    const QFontMetrics a(AdvancedSettingsStyle::font(TextStyle::caption, QFont::DemiBold)), b(AdvancedSettingsStyle::font(TextStyle::caption2, QFont::Medium));
    // Title and behavior lines each with a 1 pixel gap, 12 pixels plus 1 for the detail line set
    // at 9 pixels, and 14 for the margins of 7 above and below.
    return {400, a.height() + 1 + b.height() + 1 + 12 + 1 + 14};
}

void LearningConfidenceDirectionWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the centre of the 1 pixel outline inside the widget, so its outer
    // half is not cut off.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(withOpacity(secondary(palette()), 0.18), 1));
    p.setBrush(withOpacity(primary(palette()), 0.025));
    p.drawRoundedRect(r, 8, 8);

    const QFont titleFont = AdvancedSettingsStyle::font(TextStyle::caption, QFont::DemiBold), behaviorFont = AdvancedSettingsStyle::font(TextStyle::caption2, QFont::Medium);
    QFont detailFont = QApplication::font();
    detailFont.setPixelSize(9);
    const QFontMetricsF tf(titleFont), bf(behaviorFont), df(detailFont);
    const double top = 7;
    const auto end = [&](const ConfidenceDirection::End &e, const QColor &color, QRectF frame, Qt::Alignment align) {
        double y = frame.top();
        p.setFont(titleFont);
        p.setPen(color);
        p.drawText(QRectF(frame.left(), y, frame.width(), tf.height()), align | Qt::AlignVCenter, e.title);
        y += tf.height() + 1;
        p.setFont(behaviorFont);
        p.setPen(withOpacity(color, 0.9));
        p.drawText(QRectF(frame.left(), y, frame.width(), bf.height()), align | Qt::AlignVCenter, e.behavior);
        y += bf.height() + 1;
        p.setFont(detailFont);
        p.setPen(secondary(palette()));
        p.drawText(QRectF(frame.left(), y, frame.width(), df.height()), align | Qt::AlignVCenter, e.detail);
    };
    const double innerHeight = height() - 14;
    end(m_direction.low, LearningColors::indigo(), QRectF(10, top, 132, innerHeight), Qt::AlignLeft);
    end(m_direction.high, LearningColors::orange(), QRectF(width() - 10 - 132, top, 132, innerHeight), Qt::AlignRight);

    // The scale between the ends: arrows and a gradient bar.
    const double x0 = 10 + 132 + 14, x1 = width() - 10 - 132 - 14, cy = height() / 2.0;
    // Each side takes 156 pixels (10 + 132 + 14), so the scale appears only above a width of 332.
    // At 400 it runs from 156 to 244, and the bar between the arrows from 162 to 238.
    if (x1 - x0 > 20) {
        QPainterPath leftArrow;
        leftArrow.moveTo(x0, cy);
        leftArrow.lineTo(x0 + 6, cy - 3.5);
        leftArrow.lineTo(x0 + 6, cy + 3.5);
        p.setPen(Qt::NoPen);
        p.setBrush(LearningColors::indigo());
        p.drawPath(leftArrow);
        QPainterPath rightArrow;
        rightArrow.moveTo(x1, cy);
        rightArrow.lineTo(x1 - 6, cy - 3.5);
        rightArrow.lineTo(x1 - 6, cy + 3.5);
        p.setBrush(LearningColors::orange());
        p.drawPath(rightArrow);
        QLinearGradient gradient(QPointF(x0 + 6, cy), QPointF(x1 - 6, cy));
        gradient.setStops(LearningColors::confidenceLine());
        p.fillRect(QRectF(x0 + 6, cy - 1, x1 - x0 - 12, 2), gradient);
    }
}

} // namespace quenmira
