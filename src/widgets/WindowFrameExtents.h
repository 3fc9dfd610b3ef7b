#pragma once

#include <QMargins>

#include <functional>

class QWindow;

namespace quenmira {

// What the window manager draws around a top-level window (its title bar and borders), as the
// window manager says. The daily-cycle window needs it before it is first shown, so that its frame,
// not only its page, fits the screen.
class WindowFrameExtents
{
public:
    using Listener = std::function<void(const QMargins &extents)>;

    virtual ~WindowFrameExtents() = default;

    // Follows the window, created but not yet shown: the listener gets what the window manager is
    // going to draw around it (asked for now) and then each change. False when no answer is coming
    // before the window is shown (no window manager, or one that does not tell in advance); the
    // changes are followed all the same.
    virtual bool watch(QWindow *window, Listener listener) = 0;
};

} // namespace quenmira
