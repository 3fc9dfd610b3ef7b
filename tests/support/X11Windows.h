#pragma once

#include <QString>

namespace quenmira::testing {

// Asks the window on the X display to close, as a window manager's close button does
// (WM_DELETE_WINDOW). False when the display cannot be opened or the event not sent.
bool requestClose(const QString &display, unsigned long window);

} // namespace quenmira::testing
