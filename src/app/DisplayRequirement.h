#pragma once

#include <QString>

#include <optional>

namespace quenmira {

// What the environment says about the X display Quenmira needs (it writes the displays' gamma
// ramps through X11 RandR).
struct DisplayEnvironment {
    QString display;         // $DISPLAY
    QString waylandDisplay;  // $WAYLAND_DISPLAY
    QString qpaPlatform;     // $QT_QPA_PLATFORM: another platform than X11 was asked for on purpose
    bool displayOpens = true; // whether the X display named by $DISPLAY could be opened
};

// One line saying why Quenmira cannot start here and what to do, or nothing when it can.
std::optional<QString> missingDisplayMessage(const DisplayEnvironment &environment);

} // namespace quenmira
