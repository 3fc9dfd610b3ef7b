/*
 * Draws a round help button by hand in the palette's colours, with its outline doubling as the
 * focus ring.
 */
#include "widgets/HelpButton.h"

#include "widgets/AdvancedSettingsStyle.h"

#include <QPainter>

namespace quenmira {

using namespace AdvancedSettingsStyle;

HelpButton::HelpButton(QWidget *parent) : QAbstractButton(parent)
{
    setText(QStringLiteral("?"));
    setFixedSize(19, 19);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void HelpButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette &p = palette();
    painter.setBrush(controlBackground(p));
    painter.setPen(QPen(showsFocusRing(this) ? accent(p) : withOpacity(secondary(p), 0.7), showsFocusRing(this) ? 1.5 : 1));
    // The inset leaves room for half the pen's width, so the outline is not clipped.
    painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    QFont f = AdvancedSettingsStyle::font(TextStyle::body, QFont::Bold);
    // Scales the mark with the desktop font: 11 points for a 13-point body.
    f.setPointSizeF(f.pointSizeF() * 11.0 / 13.0);
    painter.setFont(f);
    painter.setPen(primary(p));
    painter.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace quenmira
