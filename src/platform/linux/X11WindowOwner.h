#pragma once

class QWindow;

namespace quenmira {

// Tells the X window manager at once that a shown window of this application no longer belongs
// to another (removes its WM_TRANSIENT_FOR). Qt writes whom a window belongs to only when the
// window is shown, so a window whose owner closes would go on naming it. Nothing happens off X11
// or for a window not created yet.
void clearX11WindowOwner(QWindow *window);

} // namespace quenmira
