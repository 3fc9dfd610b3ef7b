#pragma once

#include "display/QuenmiraDisplay.h"
#include "display/protection/ContentOverlayWindow.h"

#include <QWidget>

#include <memory>

namespace quenmira {

// A borderless black panel above other windows that lets clicks through and never becomes the
// active window.
class ContentOverlayPanel : public QWidget
{
    Q_OBJECT

public:
    explicit ContentOverlayPanel(const QRect &geometry);
};

// An overlay window backed by a ContentOverlayPanel over a display's frame.
class SystemContentOverlayWindow final : public ContentOverlayWindow
{
public:
    SystemContentOverlayWindow(const QuenmiraDisplay &display, double opacity);

    void orderFront() override;
    void orderOut() override;
    void setOverlayOpacity(double opacity) override;

    ContentOverlayPanel &panel() { return *m_panel; }

private:
    std::unique_ptr<ContentOverlayPanel> m_panel;
};

} // namespace quenmira
