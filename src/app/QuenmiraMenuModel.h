#pragma once

#include "app/LaunchAtLoginController.h"

#include <QString>

#include <optional>
#include <vector>

namespace quenmira {

// What a menu item does when chosen.
enum class QuenmiraMenuAction {
    toggleOn,
    resumeEffects,
    pauseFor10Minutes,
    pauseFor30Minutes,
    pauseUntilApplicationSwitch,
    toggleLaunchAtLogin,
    allowLaunchAtLogin,
    showDailyCycle,
    showAdvancedSettings,
    showAbout,
    quit,
};

// One entry of the tray menu, as the menu view renders it.
struct QuenmiraMenuItem {
    enum class Kind { action, toggle, line, separator, submenu };
    Kind kind = Kind::action;
    QString text;
    bool enabled = true;
    bool checked = false;                       // toggles only
    std::optional<QuenmiraMenuAction> action;   // none for lines, separators and submenus
    QString shortcut;                           // portable key sequence text, e.g. "Ctrl+Q"
    std::vector<QuenmiraMenuItem> children;     // submenus only
    QString role;                               // lines only: which line it is ("status", "level", ...)

    friend bool operator==(const QuenmiraMenuItem &, const QuenmiraMenuItem &) = default;
};

// Everything the menu shows, read from its owners: the switch and the login item directly, the
// daily cycle and suppression through the status mirror.
struct QuenmiraMenuInputs {
    bool isEnabled = false;
    // The suppression status text when present, else the daily cycle's status text.
    QString statusLine;
    double currentStrength = 0;
    double currentWarmth = 0;
    std::optional<double> ambientLux;
    bool pauseInForce = false;
    LaunchAtLoginStatus launchAtLoginStatus = LaunchAtLoginStatus::disabled;
    std::optional<QString> launchAtLoginError;

    friend bool operator==(const QuenmiraMenuInputs &, const QuenmiraMenuInputs &) = default;
};

// The menu, top to bottom.
std::vector<QuenmiraMenuItem> buildQuenmiraMenu(const QuenmiraMenuInputs &inputs);

// "Dimming 40% · Warmth 55%": the level currently applied.
QString currentLevelLabel(double strength, double warmth);
// "Ambient light 9.5 lux" below 10 lux, "Ambient light 10 lux" from 10 on.
QString ambientLightLabel(double lux);

// The tray icon: which image and at what opacity, from the on/off switch alone.
struct QuenmiraMenuBarLabel {
    QString imageName;  // "MenuBarIconOn" or "MenuBarIconOff"
    double opacity = 1.0;
    QString accessibleName;

    static QuenmiraMenuBarLabel forEnabled(bool isEnabled);
    friend bool operator==(const QuenmiraMenuBarLabel &, const QuenmiraMenuBarLabel &) = default;
};

// Seconds of the timed pauses.
inline constexpr int kShortPauseSeconds = 600;
inline constexpr int kLongPauseSeconds = 1800;

} // namespace quenmira
