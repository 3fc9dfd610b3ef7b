#pragma once

#include "app/MenuTracking.h"
#include "app/QuenmiraAppDelegate.h"
#include "app/QuenmiraCommands.h"
#include "app/root/QuenmiraDependencies.h"
#include "app/QuenmiraMenuModel.h"
#include "foundation/RuntimeFolder.h"

#include <QObject>

#include <memory>
#include <vector>

class QDBusConnection;
class QWidget;

namespace quenmira {

class ApplicationMenuTracker;
class ApplicationWindowShortcuts;
class DesktopNotifier;
class LogindWatcher;
class QuenmiraAutomationDBusObject;
class QuenmiraMenu;
class QuenmiraMenuView;
class QuenmiraTrayIcon;
class QuenmiraWindows;
class SessionBusConnector;
class SettingsFileNotice;
class TrayAvailability;
class TrayHost;
class UnixSignalWatcher;
class X11FrameExtents;

// The application: the commands, the composition root, the delegate with its five hooks, the tray
// with its menu, the windows, and the platform layers that feed the delegate.
//
// Nothing at start waits on the session bus: the launch (and with it the dimming) runs at once,
// while the bus is connected to on a thread of its own. What needs the bus joins when it answers:
// the notifications, logind, the tray, and the windows (Qt's accessibility bridge connects to the
// bus when the first widget is made); once the tray is known, the automation service and the
// update question, and, without a tray, the Advanced Settings window.
class QuenmiraApp : public QObject
{
    Q_OBJECT
public:
    // journalFolders: the checked private folder of the saved base tables, the runtime folder for when
    // it cannot hold them, and where earlier versions kept them; journalScope: what sets this
    // process's displays apart in them (the X display).
    explicit QuenmiraApp(BaseTableJournalFolders journalFolders = {}, DisplayScope journalScope = {});
    ~QuenmiraApp() override;

    // Runs the event loop; launching finishes on its first turn. Returns the exit code.
    int run();

private:
    void finishLaunching();
    void sessionBusAnswered(const QDBusConnection &bus);
    void buildTray();
    void followTrayHosts();
    void trayKnownAtStart(bool available);
    void openWindow(const QString &id);
    void showDailyCycle();
    void fitToScreen(QWidget *window);

    QuenmiraCommands m_commands;
    WorkspaceNotificationCenter m_workspaceCenter;
    ApplicationNotificationCenter m_applicationCenter;
    MenuTrackingNotifier m_menuTracking;
    std::shared_ptr<QuenmiraDependencies> m_dependencies;
    std::unique_ptr<QuenmiraAppDelegate> m_delegate;
    std::unique_ptr<QuenmiraWindows> m_windows;
    std::unique_ptr<QuenmiraMenu> m_menu;
    std::unique_ptr<QuenmiraMenuView> m_menuView;
    std::unique_ptr<ApplicationMenuTracker> m_menuTracker;
    std::unique_ptr<QuenmiraTrayIcon> m_trayIcon;
    TrayHost *m_trayHost = nullptr;
    TrayAvailability *m_trayAvailability = nullptr;
    SessionBusConnector *m_sessionBus = nullptr;
    std::unique_ptr<DesktopNotifier> m_notifier;
    SettingsFileNotice *m_settingsFileNotice = nullptr;
    ApplicationWindowShortcuts *m_windowShortcuts = nullptr;
    std::unique_ptr<LogindWatcher> m_logind;
    UnixSignalWatcher *m_signals = nullptr;
    QuenmiraAutomationDBusObject *m_automationBus = nullptr;
    // The Advanced Settings window opens at a start without a tray (this one or another's): the
    // update question, when it is open, takes the keyboard once that window has come forward.
    bool m_questionTakesKeyboard = false;
    // What the window manager draws around the Advanced Settings window last opened.
    std::unique_ptr<X11FrameExtents> m_frameExtents;
};

} // namespace quenmira
