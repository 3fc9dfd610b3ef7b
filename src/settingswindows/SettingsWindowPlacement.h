#pragma once

#include <QRect>

namespace quenmira {

// Size and place of the daily-cycle settings window on its target screen: a fixed size of at most
// 1000 × 418, scaled down to fit the screen's available area inset by 10 on every side. A window
// already on that screen keeps its position, clamped into the area; any other is centred.
struct SettingsWindowPlacement
{
    static constexpr int fullWidth = 1000;
    static constexpr int fullHeight = 418;
    static constexpr int inset = 10;

    // available: the target screen's available geometry. current: the window's frame now;
    // onTargetScreen: whether the window is on the target screen.
    static QRect frame(const QRect &available, const QRect &current, bool onTargetScreen);
};

} // namespace quenmira
