#include "app/ui/XEmbedTrayIcon.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace quenmira {

XEmbedTrayIcon::XEmbedTrayIcon(bool translucent, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint)
{
    setObjectName(QStringLiteral("XEmbedTrayIcon"));
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setAttribute(Qt::WA_QuitOnClose, false);
    setAttribute(Qt::WA_TranslucentBackground, translucent);
    // GNOME's size of a tray icon until the tray says its own.
    const QSize size(22, 22);
    setMinimumSize(size);
    resize(size);
}

void XEmbedTrayIcon::setIcon(const QIcon &icon)
{
    m_icon = icon;
    update();
}

void XEmbedTrayIcon::setText(const QString &text)
{
    setToolTip(text);
    setAccessibleName(text);
}

void XEmbedTrayIcon::paintEvent(QPaintEvent *)
{
    const QRect area = rect();
    QPainter painter(this);
    if (testAttribute(Qt::WA_TranslucentBackground)) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(area, Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    } else {
        // The window was just shown or exposed: the X server filled it with the tray's background,
        // which the icon is drawn over.
        if (m_background.isNull() && screen())
            m_background = screen()->grabWindow(winId(), 0, 0, area.width(), area.height());
        painter.drawPixmap(area, m_background);
    }
    m_icon.paint(&painter, area);
}

void XEmbedTrayIcon::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton)
        Q_EMIT clicked(event->globalPosition().toPoint());
}

void XEmbedTrayIcon::moveEvent(QMoveEvent *event)
{
    // Moved within the tray or into it: what lies behind is new.
    m_background = QPixmap();
    QWidget::moveEvent(event);
}

void XEmbedTrayIcon::resizeEvent(QResizeEvent *event)
{
    m_background = QPixmap();
    QWidget::resizeEvent(event);
}

} // namespace quenmira
