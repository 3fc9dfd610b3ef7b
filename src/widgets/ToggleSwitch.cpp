/*
 * Paints a checkable button as a track with a knob at one end. QAbstractButton keeps the checked
 * state and toggles it; painting reads that state, asks look() for the colours and draws track,
 * knob and focus ring in that order. look() works from its arguments alone, so colours can be had
 * without a widget.
 */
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
    // With the fixed size policy, layouts give the switch exactly this size.
    return {40, 24};
}

ToggleSwitch::Look ToggleSwitch::look(const QPalette &palette, bool checked, bool enabled)
{
    using namespace AdvancedSettingsStyle;
    if (enabled)
        return {checked ? accent(palette) : withOpacity(primary(palette), 0.22), QColor(), QColor(Qt::white),
                withOpacity(QColor(Qt::black), 0.18)};
    // Faded from the active colours, not the disabled group's (already faint: the light palette's
    // disabled text is a pale grey). The outline keeps 3:1 against the window, and the grey knob
    // against the track, in the light and the dark palette.
    const QColor text = palette.color(QPalette::Active, QPalette::WindowText);
    const QColor highlight = palette.color(QPalette::Active, QPalette::Highlight);
    // On and off differ in the track's fill and the knob's side; the outline and the knob's colour
    // are the same for both.
    return {checked ? withOpacity(highlight, 0.35) : withOpacity(text, 0.08), withOpacity(text, 0.45),
            withOpacity(text, 0.5), QColor()};
}

void ToggleSwitch::paintEvent(QPaintEvent *)
{
    using namespace AdvancedSettingsStyle;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette &p = palette();
    const Look colours = look(p, isChecked(), isEnabled());
    // The margin of 2 leaves room for the focus ring. At 40 × 24 the track is 36 × 20 with a
    // radius of 10.
    const QRectF track = QRectF(rect()).adjusted(2, 2, -2, -2);
    const double radius = track.height() / 2;
    painter.setBrush(colours.track);
    if (colours.trackOutline.isValid()) {
        // A 1 px line inside the track's edge.
        painter.setPen(QPen(colours.trackOutline, 1));
        // Half a pixel inwards puts the whole 1 px stroke within the track instead of straddling
        // its edge.
        const QRectF inner = track.adjusted(0.5, 0.5, -0.5, -0.5);
        painter.drawRoundedRect(inner, inner.height() / 2, inner.height() / 2);
    } else {
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(track, radius, radius);
    }

    const double knobSize = track.height() - 4;
    // The knob keeps a gap of 2 to the track. At 40 × 24 it is 16 wide and starts at x = 4 when
    // off, 20 when on.
    const double x = isChecked() ? track.right() - 2 - knobSize : track.left() + 2;
    const QRectF knob(x, track.top() + 2, knobSize, knobSize);
    painter.setBrush(colours.knob);
    painter.setPen(colours.knobOutline.isValid() ? QPen(colours.knobOutline, 0.5) : QPen(Qt::NoPen));
    painter.drawEllipse(knob);

    if (showsFocusRing(this)) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(withOpacity(accent(p), 0.6), 2));
        // The 2 px pen, centred 1 px inside the widget, exactly fills the margin around the track,
        // so it is neither clipped nor drawn over the track.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius + 1, radius + 1);
    }
}

} // namespace quenmira
