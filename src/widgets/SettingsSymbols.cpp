/*
 * Draws a set of one-colour symbols from vector shapes and offers them as a painter call, an icon
 * or a small widget. All three end in paint(), which fits a centred square into the given
 * rectangle and places its shapes by fractions of that square, so one drawing serves every size.
 * The widget stores a kind and a colour, and its setters only schedule a repaint.
 */
#include "widgets/SettingsSymbols.h"

#include "widgets/AdvancedSettingsStyle.h"

#include <QPainter>
#include <QPainterPath>

namespace quenmira {

namespace SettingsSymbols {

namespace {

// Lightness runs from 0 to 255, so 128 splits it in the middle: a window of (32, 32, 32) counts as
// dark, one of (240, 240, 240) as light.
bool isDark(const QPalette &palette)
{
    return palette.color(QPalette::Window).lightness() < 128;
}

} // namespace

QColor orange(const QPalette &palette)
{
    return AdvancedSettingsStyle::warning(palette);
}

QColor blue(const QPalette &palette)
{
    return isDark(palette) ? QColor(0x5a, 0xa8, 0xff) : QColor(0x1a, 0x6f, 0xd6);
}

void paint(QPainter &painter, Kind kind, const QRectF &rect, const QColor &color)
{
    // Paired with the restore() after the switch, so the caller gets its pen, brush and hints
    // back. Cases must leave with break; a return would skip the restore.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The shorter side rules and the square is centred: in a 40 × 24 rectangle at the origin, s is
    // 24 and r runs from x = 8 to 32.
    const double s = std::min(rect.width(), rect.height());
    const QRectF r(rect.center().x() - s / 2, rect.center().y() - s / 2, s, s);
    // The stroke grows with the symbol, about 2.2 at 24, but is held at 1 from size 11 down so
    // that thin lines don't fade.
    const double line = std::max(1.0, s / 11);
    QPen pen(color, line, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Maps fractions of the square to painter coordinates, with (0, 0) at the top left and y
    // growing downwards.
    auto at = [&r](double x, double y) { return QPointF(r.left() + x * r.width(), r.top() + y * r.height()); };

    switch (kind) {
    case Kind::checkCircle: {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(r.adjusted(s * 0.04, s * 0.04, -s * 0.04, -s * 0.04));
        // The check mark contrasts with the disc.
        const QColor mark = color.lightness() < 150 ? QColor(Qt::white) : QColor(0x20, 0x20, 0x22);
        QPen cut(mark, line * 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(cut);
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(QPolygonF{at(0.28, 0.52), at(0.44, 0.67), at(0.72, 0.36)});
        break;
    }
    case Kind::infoCircle:
        // The pen straddles the path, so an inset of one line width keeps the whole stroke inside
        // the square with half a width to spare.
        painter.drawEllipse(r.adjusted(line, line, -line, -line));
        painter.drawLine(at(0.5, 0.46), at(0.5, 0.72));
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(at(0.5, 0.31), line * 0.8, line * 0.8);
        break;
    case Kind::warning: {
        QPainterPath triangle;
        triangle.moveTo(at(0.5, 0.1));
        triangle.lineTo(at(0.93, 0.88));
        triangle.lineTo(at(0.07, 0.88));
        triangle.closeSubpath();
        painter.drawPath(triangle);
        painter.drawLine(at(0.5, 0.38), at(0.5, 0.6));
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(at(0.5, 0.74), line * 0.75, line * 0.75);
        break;
    }
    case Kind::plus:
        painter.drawLine(at(0.5, 0.2), at(0.5, 0.8));
        painter.drawLine(at(0.2, 0.5), at(0.8, 0.5));
        break;
    case Kind::minus:
        // The painter holds its own copy of the pen, so the wider one takes effect only when set
        // again.
        pen.setWidthF(line * 1.2);
        painter.setPen(pen);
        painter.drawLine(at(0.22, 0.5), at(0.78, 0.5));
        break;
    case Kind::lockShield: {
        QPainterPath shield;
        shield.moveTo(at(0.5, 0.06));
        shield.lineTo(at(0.88, 0.2));
        // The two curves mirror each other about x = 0.5 (0.88 against 0.12) and meet at the tip;
        // closing the path draws the upper left edge.
        shield.cubicTo(at(0.88, 0.6), at(0.72, 0.82), at(0.5, 0.95));
        shield.cubicTo(at(0.28, 0.82), at(0.12, 0.6), at(0.12, 0.2));
        shield.closeSubpath();
        painter.drawPath(shield);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawRoundedRect(QRectF(at(0.35, 0.47), at(0.65, 0.7)), line * 0.5, line * 0.5);
        painter.setPen(QPen(color, line * 0.8));
        painter.setBrush(Qt::NoBrush);
        // Angles are in sixteenths of a degree, counterclockwise from three o'clock, so this is
        // the upper half of the ellipse. Its ends stop at 0.45, and the pen's square caps carry
        // them to the padlock's body at 0.47.
        painter.drawArc(QRectF(at(0.39, 0.32), at(0.61, 0.58)), 0, 180 * 16);
        break;
    }
    case Kind::application: {
        const QRectF body = r.adjusted(s * 0.08, s * 0.12, -s * 0.08, -s * 0.12);
        painter.setPen(QPen(color, line * 0.8));
        painter.setBrush(AdvancedSettingsStyle::withOpacity(color, 0.14));
        painter.drawRoundedRect(body, s * 0.1, s * 0.1);
        // The line closes a title strip 24% of the body high; the three dots sit at 12%, halfway
        // down it.
        painter.drawLine(QPointF(body.left(), body.top() + body.height() * 0.24),
                         QPointF(body.right(), body.top() + body.height() * 0.24));
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        for (int i = 0; i < 3; ++i)
            painter.drawEllipse(QPointF(body.left() + body.width() * (0.1 + 0.08 * i), body.top() + body.height() * 0.12),
                                s * 0.025, s * 0.025);
        break;
    }
    case Kind::keyboard: {
        const QRectF body(at(0.04, 0.2), at(0.96, 0.8));
        painter.setPen(QPen(color, line * 0.9));
        painter.drawRoundedRect(body, s * 0.09, s * 0.09);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        const double key = s * 0.085;
        // Key centres run from 0.17 to 0.83 across, symmetric about the middle, in rows at 0.34
        // and 0.49. Half a key is subtracted because the rectangle starts at its corner.
        for (int row = 0; row < 2; ++row)
            for (int i = 0; i < 6; ++i)
                painter.drawRoundedRect(QRectF(at(0.17 + 0.132 * i, 0.34 + 0.15 * row) - QPointF(key / 2, key / 2),
                                               QSizeF(key, key)),
                                        key * 0.2, key * 0.2);
        // Here x is already the left edge, so only y is shifted; the bar spans 0.3 to 0.7.
        painter.drawRoundedRect(QRectF(at(0.3, 0.64) - QPointF(0, key / 2), QSizeF(s * 0.4, key)), key * 0.2, key * 0.2);
        break;
    }
    }
    painter.restore();
}

QIcon icon(Kind kind, const QColor &color, int size)
{
    QIcon result;
    for (const qreal ratio : {1.0, 2.0}) {
        // A size of 16 gives pixmaps of 16 and 32 pixels. With the ratio set before the painter
        // opens, both are drawn in the same 16 × 16 logical coordinates.
        QPixmap pixmap(QSize(size, size) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        // A new pixmap's content is undefined until it is filled.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(painter, kind, QRectF(0, 0, size, size), color);
        // Painting has to end before the pixmap is copied into the icon.
        painter.end();
        result.addPixmap(pixmap);
    }
    return result;
}

} // namespace SettingsSymbols

SymbolWidget::SymbolWidget(SettingsSymbols::Kind kind, int size, QWidget *parent)
    : QWidget(parent), m_kind(kind), m_size(size)
{
    setFixedSize(size, size);
    setAccessibleName(QString());
    setFocusPolicy(Qt::NoFocus);
}

void SymbolWidget::setKind(SettingsSymbols::Kind kind)
{
    if (m_kind == kind)
        return;
    m_kind = kind;
    update();
}

void SymbolWidget::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void SymbolWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The fallback is looked up at each paint, so it follows palette changes; a widget never given
    // a colour uses it too, as a default QColor is invalid.
    const QColor color = m_color.isValid() ? m_color : AdvancedSettingsStyle::secondary(palette());
    SettingsSymbols::paint(painter, m_kind, QRectF(rect()), color);
}

} // namespace quenmira
