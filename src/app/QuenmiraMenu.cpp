/*
 * Keeps the tray menu's contents in step with the objects that own them and carries out the chosen
 * items. Signals from the owners and the status mirror end in refresh(), which emits changed()
 * only when inputs() differs from m_shown. perform() acts on the owners and never edits the menu's
 * contents itself, so the effect of a choice comes back through those signals. The owners are held
 * by reference and must outlive this object.
 */
#include "app/QuenmiraMenu.h"

#include "app/LaunchAtLoginController.h"
#include "app/QuenmiraCommands.h"
#include "core/QuenmiraState.h"
#include "dailycycle/EffectSuppressionController.h"

namespace quenmira {

QuenmiraMenu::QuenmiraMenu(QuenmiraState &state, DailyCycleController &dailyCycleController,
                           EffectSuppressionController &effectSuppressionController,
                           LaunchAtLoginController &launchAtLoginController, QuenmiraCommands &commands,
                           MenuTrackingNotifier &menuTracking, std::function<void()> showSettings,
                           std::function<void(const QString &)> openWindow, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_effectSuppressionController(effectSuppressionController)
    , m_launchAtLoginController(launchAtLoginController)
    , m_commands(commands)
    , m_showSettings(std::move(showSettings))
    , m_openWindow(std::move(openWindow))
    , m_status(std::make_unique<QuenmiraMenuStatus>(dailyCycleController, effectSuppressionController, menuTracking))
{
    // The starting point for comparison is taken before connecting, so a first signal that alters
    // nothing stays silent. inputs() reads m_status, which the initializer list has already built.
    m_shown = inputs();
    // The icon depends on the switch alone, so labelChanged() goes out without a comparison. It
    // precedes refresh(), but a receiver that calls label() or inputs() already gets current
    // values, as both read the owners directly.
    connect(&m_state, &QuenmiraState::isEnabledChanged, this, [this] {
        Q_EMIT labelChanged();
        refresh();
    });
    connect(&m_launchAtLoginController, &LaunchAtLoginController::statusChanged, this, &QuenmiraMenu::refresh);
    connect(&m_launchAtLoginController, &LaunchAtLoginController::errorMessageChanged, this, &QuenmiraMenu::refresh);
    // The mirror publishes every snapshot of the daily cycle (each carries the time of its tick):
    // most of them change nothing the menu shows.
    connect(m_status.get(), &QuenmiraMenuStatus::snapshotChanged, this, &QuenmiraMenu::refresh);
    connect(m_status.get(), &QuenmiraMenuStatus::ambientLuxChanged, this, &QuenmiraMenu::refresh);
    connect(m_status.get(), &QuenmiraMenuStatus::effectSuppressionChanged, this, &QuenmiraMenu::refresh);
}

void QuenmiraMenu::refresh()
{
    QuenmiraMenuInputs now = inputs();
    // Strength and warmth are compared as exact numbers, not as the rounded text: a move from
    // 0.401 to 0.402 still emits changed(), though both read 40%.
    if (now == m_shown)
        return;
    // Stored before the signal, so that a receiver which causes another refresh() is compared with
    // the new values and does not set off the same signal again.
    m_shown = std::move(now);
    Q_EMIT changed();
}

QuenmiraMenu::~QuenmiraMenu() = default;

QuenmiraMenuInputs QuenmiraMenu::inputs() const
{
    QuenmiraMenuInputs in;
    // The switch does not gate the fields below: status, level and ambient light are filled in
    // even when it is off, and buildQuenmiraMenu then leaves their lines out.
    in.isEnabled = m_state.isEnabled();
    const std::optional<QString> suppressionLabel = m_status->effectSuppression().statusLabel();
    in.statusLine = suppressionLabel ? *suppressionLabel : m_status->snapshot().statusLabel();
    in.currentStrength = m_status->snapshot().currentLevel.strength;
    in.currentWarmth = m_status->snapshot().currentLevel.warmth;
    in.ambientLux = m_status->ambientLux();
    // A pause counts by its presence alone; this is what adds Resume Effects to the submenu.
    in.pauseInForce = m_status->effectSuppression().pause.has_value();
    in.launchAtLoginStatus = m_launchAtLoginController.status();
    in.launchAtLoginError = m_launchAtLoginController.errorMessage();
    return in;
}

QuenmiraMenuBarLabel QuenmiraMenu::label() const
{
    return QuenmiraMenuBarLabel::forEnabled(m_state.isEnabled());
}

void QuenmiraMenu::menuWillAppear()
{
    // Nothing is emitted here. A changed status or error reaches the menu through the controller's
    // two signals connected in the constructor.
    m_launchAtLoginController.refresh();
}

void QuenmiraMenu::perform(QuenmiraMenuAction action)
{
    // There is no default case, so compilers that check enum switches can point out a newly added
    // action that is not handled.
    switch (action) {
    case QuenmiraMenuAction::toggleOn:
        // The store's switch, as everywhere: the daily cycle follows it.
        m_state.setEnabled(!m_state.isEnabled());
        break;
    case QuenmiraMenuAction::resumeEffects:
        m_effectSuppressionController.resumeEffects();
        break;
    case QuenmiraMenuAction::pauseFor10Minutes:
        // The length must match the item's text in buildQuenmiraMenu: 600 seconds for "For 10
        // Minutes", and 1800 for the 30-minute item below.
        m_effectSuppressionController.pause(kShortPauseSeconds);
        break;
    case QuenmiraMenuAction::pauseFor30Minutes:
        m_effectSuppressionController.pause(kLongPauseSeconds);
        break;
    case QuenmiraMenuAction::pauseUntilApplicationSwitch:
        m_effectSuppressionController.pauseUntilApplicationSwitch();
        break;
    case QuenmiraMenuAction::toggleLaunchAtLogin:
        // Every status other than enabled asks for enabling, including requiresApproval, which
        // matches the toggle being shown unchecked in that state.
        m_launchAtLoginController.setEnabled(m_launchAtLoginController.status() != LaunchAtLoginStatus::enabled);
        break;
    case QuenmiraMenuAction::allowLaunchAtLogin:
        m_launchAtLoginController.openSystemSettings();
        break;
    case QuenmiraMenuAction::showDailyCycle:
        if (m_showSettings)
            m_showSettings();
        break;
    case QuenmiraMenuAction::showAdvancedSettings:
        if (m_openWindow)
            m_openWindow(QStringLiteral("advanced-settings"));
        break;
    case QuenmiraMenuAction::showAbout:
        if (m_openWindow)
            m_openWindow(QStringLiteral("about"));
        break;
    case QuenmiraMenuAction::quit:
        m_commands.quit();
        break;
    }
}

} // namespace quenmira
