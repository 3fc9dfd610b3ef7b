#include "widgets/ToggleSwitch.h"

#include "widgets/AdvancedSettingsStyle.h"

#include <QPainter>
#include <QStyleOptionFocusRect>

namespace quenmira {

ToggleSwitch::ToggleSwitch(const QString &accessibleName, QWidget *parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setText(accessibleName);
    setAccessibleName(accessibleName);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

QSize ToggleSwitch::sizeHint() const
{
    return {40, 24};
}

void ToggleSwitch::paintEvent(QPaintEvent *)
{
    using namespace AdvancedSettingsStyle;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette &p = palette();
    const QRectF track = QRectF(rect()).adjusted(2, 2, -2, -2);
    const double radius = track.height() / 2;
    QColor fill = isChecked() ? accent(p) : withOpacity(primary(p), 0.22);
    if (!isEnabled())
        fill = withOpacity(fill, 0.45);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, radius, radius);

    const double knobSize = track.height() - 4;
    const double x = isChecked() ? track.right() - 2 - knobSize : track.left() + 2;
    const QRectF knob(x, track.top() + 2, knobSize, knobSize);
    painter.setBrush(QColor(Qt::white));
    painter.setPen(QPen(withOpacity(QColor(Qt::black), 0.18), 0.5));
    painter.drawEllipse(knob);

    if (showsFocusRing(this)) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(withOpacity(accent(p), 0.6), 2));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius + 1, radius + 1);
    }
}

} // namespace quenmira
