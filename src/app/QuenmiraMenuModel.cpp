/*
 * Turns a QuenmiraMenuInputs value into the list of menu items, and the on/off switch into the
 * tray icon's label. Everything here is a plain function of its arguments: no widgets are touched
 * and no state is kept, so equal inputs give equal menus. Small helpers build one item of each
 * kind, and the number helpers format the values shown in the level and ambient light lines. Items
 * carry an action value rather than a callback; QuenmiraMenu::perform gives it its meaning.
 */
#include "app/QuenmiraMenuModel.h"

#include <charconv>

namespace quenmira {

namespace {

using Item = QuenmiraMenuItem;
using Kind = QuenmiraMenuItem::Kind;
using Action = QuenmiraMenuAction;

Item separator()
{
    // The values follow the field order of QuenmiraMenuItem: kind, text, enabled, checked, action,
    // shortcut, children, role. A field added or moved there must be matched in each of these
    // helpers and in the Pause submenu.
    return {Kind::separator, {}, true, false, std::nullopt, {}, {}, {}};
}

Item line(QString role, QString text)
{
    // Lines are disabled and have no action, so they only inform; the role tells them apart
    // without comparing their text.
    return {Kind::line, std::move(text), false, false, std::nullopt, {}, {}, std::move(role)};
}

Item action(QString text, Action a, bool enabled = true, QString shortcut = {})
{
    return {Kind::action, std::move(text), enabled, false, a, std::move(shortcut), {}, {}};
}

Item toggle(QString text, Action a, bool checked)
{
    return {Kind::toggle, std::move(text), true, checked, a, {}, {}, {}};
}

// Fixed notation with the given decimals, rounded as printf's "%.Nf" does, in the C locale.
QString fixed(double value, int decimals)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    // to_chars writes no terminating zero, so the length is taken from the end pointer. If the
    // text does not fit in 64 characters, the length is 0 and the result is an empty string.
    return QString::fromLatin1(buffer, result.ec == std::errc() ? result.ptr - buffer : 0);
}

QString percent(double fraction)
{
    // The fraction is not clamped: 0.404 gives "40%" and 1.2 gives "120%".
    return fixed(fraction * 100.0, 0) + QLatin1Char('%');
}

} // namespace

QString currentLevelLabel(double strength, double warmth)
{
    return QStringLiteral("Dimming ") + percent(strength) + QStringLiteral(" \u00b7 Warmth ") + percent(warmth);
}

QString ambientLightLabel(double lux)
{
    // The number of decimals is chosen from the value before rounding: 9.5 gives "9.5", 9.96 gives
    // "10.0" and 10.4 gives "10".
    const QString number = fixed(lux, lux < 10 ? 1 : 0);
    return QStringLiteral("Ambient light ") + number + QStringLiteral(" lux");
}

QuenmiraMenuBarLabel QuenmiraMenuBarLabel::forEnabled(bool isEnabled)
{
    return isEnabled ? QuenmiraMenuBarLabel{QStringLiteral("MenuBarIconOn"), 1.0, QStringLiteral("Quenmira")}
                     : QuenmiraMenuBarLabel{QStringLiteral("MenuBarIconOff"), 0.62, QStringLiteral("Quenmira")};
}

std::vector<QuenmiraMenuItem> buildQuenmiraMenu(const QuenmiraMenuInputs &in)
{
    std::vector<Item> menu;
    menu.push_back(toggle(QStringLiteral("On"), Action::toggleOn, in.isEnabled));
    if (in.isEnabled) {
        menu.push_back(line(QStringLiteral("status"), in.statusLine));
        menu.push_back(line(QStringLiteral("level"), currentLevelLabel(in.currentStrength, in.currentWarmth)));
        // Tests whether a reading is present, not whether it is above zero: a reading of 0 still
        // shows as "Ambient light 0.0 lux".
        if (in.ambientLux)
            menu.push_back(line(QStringLiteral("ambient"), ambientLightLabel(*in.ambientLux)));
    }
    menu.push_back(separator());

    Item pause{Kind::submenu, QStringLiteral("Pause"), true, false, std::nullopt, {}, {}, {}};
    // Resume Effects stays enabled whatever the switch says, so a pause can be lifted while
    // effects are off. The three pause items below remain listed then, but disabled.
    if (in.pauseInForce) {
        pause.children.push_back(action(QStringLiteral("Resume Effects"), Action::resumeEffects));
        pause.children.push_back(separator());
    }
    pause.children.push_back(action(QStringLiteral("For 10 Minutes"), Action::pauseFor10Minutes, in.isEnabled));
    pause.children.push_back(action(QStringLiteral("For 30 Minutes"), Action::pauseFor30Minutes, in.isEnabled));
    pause.children.push_back(action(QStringLiteral("Until App Switch"), Action::pauseUntilApplicationSwitch, in.isEnabled));
    // Moved into the menu only once its children are complete, as pause is empty for practical
    // purposes afterwards.
    menu.push_back(std::move(pause));
    menu.push_back(separator());

    menu.push_back(toggle(QStringLiteral("Launch at Login"), Action::toggleLaunchAtLogin,
                          in.launchAtLoginStatus == LaunchAtLoginStatus::enabled));
    // In this state the toggle above is unchecked, and this extra item leads to the system's
    // settings.
    if (in.launchAtLoginStatus == LaunchAtLoginStatus::requiresApproval)
        menu.push_back(action(QStringLiteral("Allow Launch at Login\u2026"), Action::allowLaunchAtLogin));
    if (in.launchAtLoginError)
        menu.push_back(line(QStringLiteral("loginError"), *in.launchAtLoginError));
    menu.push_back(separator());

    menu.push_back(action(QStringLiteral("Daily Cycle\u2026"), Action::showDailyCycle, true, QStringLiteral("Ctrl+,")));
    menu.push_back(action(QStringLiteral("Advanced Settings\u2026"), Action::showAdvancedSettings));
    menu.push_back(action(QStringLiteral("About Quenmira\u2026"), Action::showAbout));
    menu.push_back(separator());
    menu.push_back(action(QStringLiteral("Quit Quenmira"), Action::quit, true, QStringLiteral("Ctrl+Q")));
    return menu;
}

} // namespace quenmira
