/*
 * Computes the settings window's frame by shrinking the full size with one common factor, then
 * clamping or centring it.
 */
#include "settingswindows/SettingsWindowPlacement.h"

#include <algorithm>
#include <cmath>

namespace quenmira {

QRect SettingsWindowPlacement::frame(const QRect &available, const QRect &current, bool onTargetScreen)
{
    const QRect v = available.adjusted(inset, inset, -inset, -inset);
    // An available area of 820 × 620 leaves 800 × 600, so the factor is 0.8 and the frame 800 ×
    // 334.
    const double scale = std::min({1.0, double(v.width()) / fullWidth, double(v.height()) / fullHeight});
    const int w = std::max(1, int(std::floor(fullWidth * scale)));
    const int h = std::max(1, int(std::floor(fullHeight * scale)));

    // A window lying wholly outside the area is centred too.
    if (onTargetScreen && QRect(current.topLeft(), QSize(w, h)).intersects(v)) {
        const int x = std::min(std::max(current.x(), v.left()), v.left() + v.width() - w);
        const int y = std::min(std::max(current.y(), v.top()), v.top() + v.height() - h);
        return {x, y, w, h};
    }
    const int x = int(std::floor(v.left() + v.width() / 2.0 - w / 2.0));
    const int y = int(std::floor(v.top() + v.height() / 2.0 - h / 2.0));
    return {x, y, w, h};
}

} // namespace quenmira
