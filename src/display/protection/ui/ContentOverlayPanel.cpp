/*
 * Shows a display-sized black top-level window whose opacity sets how strongly it darkens what
 * lies beneath. The overlay window owns the panel and sets its opacity on construction, before
 * orderFront() first shows it.
 */
#include "display/protection/ui/ContentOverlayPanel.h"

#include "foundation/Json.h"

#include <QPalette>

namespace quenmira {

ContentOverlayPanel::ContentOverlayPanel(const QRect &geometry)
    : QWidget(nullptr,
              Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
                  | Qt::WindowTransparentForInput | Qt::NoDropShadowWindowHint)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    // Fills the widget with the palette's Window colour, so the black set below is what gets
    // painted.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
    setGeometry(geometry);
}

// The int casts drop fractions: a width of 1919.6 becomes 1919.
SystemContentOverlayWindow::SystemContentOverlayWindow(const QuenmiraDisplay &display, double opacity)
    : m_panel(std::make_unique<ContentOverlayPanel>(QRect(int(display.frame.x), int(display.frame.y),
                                                          int(display.frame.width), int(display.frame.height))))
{
    setOverlayOpacity(opacity);
}

void SystemContentOverlayWindow::orderFront()
{
    m_panel->show();
    m_panel->raise();
}

void SystemContentOverlayWindow::orderOut()
{
    m_panel->hide();
}

void SystemContentOverlayWindow::setOverlayOpacity(double opacity)
{
    // 1.4 becomes 1, while NaN or infinity becomes 0, fully transparent.
    m_panel->setWindowOpacity(clampFinite(opacity, 0, 1, 0));
}

} // namespace quenmira
