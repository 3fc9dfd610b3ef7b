/*
 * Tests the display environment in a fixed order and returns the message for the first obstacle
 * met, or nothing when there is none.
 */
#include "app/DisplayRequirement.h"

namespace quenmira {

std::optional<QString> missingDisplayMessage(const DisplayEnvironment &e)
{
    // A value such as "offscreen" skips the remaining checks; an empty one or "xcb" goes on to
    // them.
    if (!e.qpaPlatform.isEmpty() && !e.qpaPlatform.startsWith(QLatin1String("xcb")))
        return std::nullopt;
    // Has to come before the plain DISPLAY test, which matches here too and would hide the Wayland
    // advice.
    if (e.display.isEmpty() && !e.waylandDisplay.isEmpty())
        return QStringLiteral("Quenmira needs an X11 display, and this Wayland session has none (DISPLAY is not set): "
                              "start it in an X11 session, or where Xwayland provides DISPLAY.");
    if (e.display.isEmpty())
        return QStringLiteral("Quenmira needs an X11 display, and DISPLAY is not set: start it from your desktop "
                              "session, or set DISPLAY (for example DISPLAY=:0 ./scripts/run.sh).");
    if (!e.displayOpens)
        return QStringLiteral("Quenmira could not open the X display \"%1\": check that the X server is running and "
                              "that DISPLAY names it.")
            .arg(e.display);
    return std::nullopt;
}

} // namespace quenmira
