#pragma once

namespace quenmira {

// One overlay panel over one display: a borderless, click-through panel that never takes focus.
class ContentOverlayWindow
{
public:
    virtual ~ContentOverlayWindow() = default;
    // Shows the panel above other windows, without activating it.
    virtual void orderFront() = 0;
    // Hides the panel.
    virtual void orderOut() = 0;
    // How much the panel darkens what lies under it, 0...1.
    virtual void setOverlayOpacity(double opacity) = 0;
};

} // namespace quenmira
