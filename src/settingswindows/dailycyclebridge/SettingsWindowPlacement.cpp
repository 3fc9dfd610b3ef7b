/*
 * Works out the window's size and position inside the available area less a margin on each side,
 * once for the whole frame and once for the content without its decorations.
 */
#include "settingswindows/dailycyclebridge/SettingsWindowPlacement.h"

#include <algorithm>
#include <cmath>

namespace quenmira {

QRect SettingsWindowPlacement::frame(const QRect &available, const QRect &current, bool onTargetScreen,
                                     const QMargins &decorations)
{
    const QRect v = available.adjusted(inset, inset, -inset, -inset);
    // One factor for both sides keeps the proportions, and the cap of 1.0 stops the window growing
    // past its full size on a large screen.
    const double scale = std::min({1.0, double(v.width()) / fullWidth, double(v.height()) / fullHeight});
    const int w = std::max(int(std::floor(fullWidth * scale)),
                           std::min(minimumContentSize.width() + decorations.left() + decorations.right(), v.width()));
    const int h = std::max(int(std::floor(fullHeight * scale)),
                           std::min(minimumContentSize.height() + decorations.top() + decorations.bottom(), v.height()));

    int x = 0;
    int y = 0;
    if (onTargetScreen && QRect(current.topLeft(), QSize(w, h)).intersects(v)) {
        // An overlapping window is moved only as far as needed: with v starting at 10 and 1000
        // wide, and w 600, an x of 700 becomes 1010 - 600 = 410. The max in the return does the
        // same for the left and top edges.
        x = std::min(current.x(), v.left() + v.width() - w);
        y = std::min(current.y(), v.top() + v.height() - h);
    } else {
        x = int(std::floor(v.left() + v.width() / 2.0 - w / 2.0));
        y = int(std::floor(v.top() + v.height() / 2.0 - h / 2.0));
    }
    return {std::max(x, v.left()), std::max(y, v.top()), w, h};
}

QSize SettingsWindowPlacement::firstContentSize(const QSize &wanted, const QRect &available, const QMargins &decorations)
{
    const QRect v = available.adjusted(inset, inset, -inset, -inset);
    return wanted.boundedTo(QSize(std::max(1, v.width() - decorations.left() - decorations.right()),
                                  std::max(1, v.height() - decorations.top() - decorations.bottom())));
}

} // namespace quenmira
