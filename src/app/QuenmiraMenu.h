#pragma once

#include "app/QuenmiraMenuModel.h"
#include "app/QuenmiraMenuStatus.h"

#include <QObject>

#include <functional>
#include <memory>

namespace quenmira {

class DailyCycleController;
class EffectSuppressionController;
class LaunchAtLoginController;
class MenuTrackingNotifier;
class QuenmiraCommands;
class QuenmiraState;

// The tray menu's logic over the application's objects: what the menu shows (the switch and the
// login item read from their owners, the daily cycle, ambient light and suppression through its own
// status mirror) and what each item does.
class QuenmiraMenu : public QObject
{
    Q_OBJECT
public:
    // showSettings: shows the daily-cycle settings window. openWindow: opens a window scene by
    // identifier and brings it forward.
    QuenmiraMenu(QuenmiraState &state, DailyCycleController &dailyCycleController,
                 EffectSuppressionController &effectSuppressionController,
                 LaunchAtLoginController &launchAtLoginController, QuenmiraCommands &commands,
                 MenuTrackingNotifier &menuTracking, std::function<void()> showSettings,
                 std::function<void(const QString &id)> openWindow, QObject *parent = nullptr);
    ~QuenmiraMenu() override;

    QuenmiraMenuInputs inputs() const;
    QuenmiraMenuBarLabel label() const;
    void perform(QuenmiraMenuAction action);
    // The login item re-reads its status whenever the menu is put on screen.
    void menuWillAppear();

    const QuenmiraMenuStatus &status() const { return *m_status; }

Q_SIGNALS:
    // Something the menu shows changed: inputs() differ from what they were at the last signal.
    void changed();
    void labelChanged();

private:
    void refresh();

    QuenmiraState &m_state;
    EffectSuppressionController &m_effectSuppressionController;
    LaunchAtLoginController &m_launchAtLoginController;
    QuenmiraCommands &m_commands;
    std::function<void()> m_showSettings;
    std::function<void(const QString &)> m_openWindow;
    std::unique_ptr<QuenmiraMenuStatus> m_status;
    QuenmiraMenuInputs m_shown; // as of the last change told
};

} // namespace quenmira
