/*
 * Renders a label's SVG resource into square transparent images and gathers several sizes in one
 * icon.
 */
#include "app/ui/MenuBarIcon.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace quenmira {

QImage renderMenuBarIcon(const QuenmiraMenuBarLabel &label, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, which would show wherever the drawing leaves gaps.
    image.fill(Qt::transparent);
    QSvgRenderer renderer(QStringLiteral(":/icons/%1.svg").arg(label.imageName));
    QPainter painter(&image);
    painter.setOpacity(label.opacity);
    // Without a target rectangle, the drawing is scaled to fill the image.
    renderer.render(&painter);
    return image;
}

QIcon menuBarIcon(const QuenmiraMenuBarLabel &label)
{
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64})
        icon.addPixmap(QPixmap::fromImage(renderMenuBarIcon(label, size)));
    return icon;
}

} // namespace quenmira
