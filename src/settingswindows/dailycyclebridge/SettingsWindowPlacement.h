#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

namespace quenmira {

// Size and place of the daily-cycle settings window on its target screen: a fixed frame of at most
// 1000 × 418, scaled down to fit the screen's available area inset by 10 on every side, but never
// so small that the page gets less than 700 × 380, unless the area itself is smaller (a small
// screen, or a large scale): then the frame fills the inset area. A window already on that screen
// keeps its position, clamped into the area; any other is centred.
struct SettingsWindowPlacement
{
    static constexpr int fullWidth = 1000;
    static constexpr int fullHeight = 418;
    static constexpr int inset = 10;
    static constexpr QSize minimumContentSize{700, 380};

    // available: the target screen's available geometry. current: the window's frame now;
    // onTargetScreen: whether the window is on the target screen. decorations: what the window
    // manager draws around the page (title bar, borders); the frame returned includes them.
    static QRect frame(const QRect &available, const QRect &current, bool onTargetScreen,
                       const QMargins &decorations = {});

    // The size of a resizable window's contents at its first opening: the wanted size, but no
    // larger than leaves its frame (the contents and the decorations) inside the available area
    // inset by 10 on every side.
    static QSize firstContentSize(const QSize &wanted, const QRect &available, const QMargins &decorations = {});
};

} // namespace quenmira
