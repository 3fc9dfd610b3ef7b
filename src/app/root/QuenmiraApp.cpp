#include "app/root/QuenmiraApp.h"

#include "app/ApplicationInfo.h"
#include "app/LaunchAtLoginController.h"
#include "app/QuenmiraLifecycle.h"
#include "app/QuenmiraMenu.h"
#include "app/DimmingWithheldNotice.h"
#include "app/SettingsFileNotice.h"
#include "app/TrayAvailability.h"
#include "app/ui/AboutQuenmiraView.h"
#include "app/ui/ApplicationMenuTracker.h"
#include "app/ui/MenuBarIcon.h"
#include "app/ui/QuenmiraMenuView.h"
#include "app/ui/QuenmiraWindows.h"
#include "app/ui/StandaloneControls.h"
#include "automation/QuenmiraAutomationDBusObject.h"
#include "display/TemporalDitheringController.h"
#include "display/UniformDisplayDimmingController.h"
#include "foundation/Logging.h"
#include "platform/linux/DesktopNotifications.h"
#include "platform/linux/LogindWatcher.h"
#include "platform/linux/TrayHost.h"
#include "platform/linux/UnixSignalWatcher.h"
#include "platform/linux/X11DisplayBackend.h"
#include "platform/linux/X11FrameExtents.h"
#include "settingswindows/advancedsettings/ui/AdvancedSettingsView.h"
#include "settingswindows/dailycyclebridge/QuenmiraSettingsWindowController.h"
#include "settingswindows/dailycyclebridge/SettingsWindowPlacement.h"
#include "updates/UpdateController.h"
#include "updates/ui/UpdatePromptWindowController.h"
#include "widgets/WindowShortcuts.h"

#include <QApplication>
#include <QDBusConnection>
#include <QIcon>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QSystemTrayIcon>

#include <csignal>
#include <utility>

namespace quenmira {

QuenmiraApp::QuenmiraApp(BaseTableJournalFolders journalFolders, DisplayScope journalScope)
    : m_commands([] { QCoreApplication::quit(); })
{
    m_dependencies = std::make_shared<QuenmiraDependencies>(std::move(journalFolders), std::move(journalScope));
    m_delegate = std::make_unique<QuenmiraAppDelegate>(m_workspaceCenter, m_applicationCenter);
    m_delegate->setHooks(makeLifecycleHooks(m_dependencies, isRunningUnderTestHost()));

    // SIGTERM, SIGINT and SIGHUP end the application the same way as the Quit command.
    m_signals = new UnixSignalWatcher({SIGTERM, SIGINT, SIGHUP}, this);
    connect(m_signals, &UnixSignalWatcher::signalReceived, this, [this](int) { m_commands.quit(); });
    // At termination the engine gives every display its base table back while the X connection is
    // still open; then the delegate stops observing and says so.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        m_dependencies->displayDimmingController().applicationWillTerminate();
        m_delegate->applicationWillTerminate();
        // Settings changes still waiting for their coalesced write reach the file now.
        m_dependencies->userDefaults().flush();
    });
}

QuenmiraApp::~QuenmiraApp() = default;

int QuenmiraApp::run()
{
    QMetaObject::invokeMethod(this, &QuenmiraApp::finishLaunching, Qt::QueuedConnection);
    return QCoreApplication::exec();
}

void QuenmiraApp::finishLaunching()
{
    QuenmiraDependencies &root = *m_dependencies;

    // Whether the desktop has a tray; without one, the Advanced Settings window stands in for it
    // while there is none, and the page says where the switch is. Qt is asked once, at start (its
    // question waits on the session bus); after that the tray host's own events say when to ask
    // again, and those questions never wait, so a bus that hangs freezes nothing.
    auto *trayHost = new TrayHost(QDBusConnection::sessionBus(), this);
    m_trayAvailability = new TrayAvailability(
        QSystemTrayIcon::isSystemTrayAvailable(),
        [trayHost](std::function<void(std::optional<bool>)> answer) { trayHost->ask(std::move(answer)); },
        defaultScheduler(), this);
    connect(trayHost, &TrayHost::changed, m_trayAvailability, &TrayAvailability::desktopChanged);
    // The update question waits with the start's wait for a tray, then opens as it does with one, or
    // above the window that stands in for it.
    UpdatePromptWindowController &prompts = root.updatePromptWindowController();
    prompts.setHeld(m_trayAvailability->isStarting());
    connect(m_trayAvailability, &TrayAvailability::startSettled, &prompts, [&prompts] { prompts.setHeld(false); });
    connect(m_trayAvailability, &TrayAvailability::standInNeeded, this, [this](bool atStart) {
        if (atStart) {
            // Started by the user (or at login): the window comes forward with the keyboard, and an
            // update question opened at this start answers the keyboard first, above it.
            m_questionTakesKeyboard = true;
            openWindow(QuenmiraWindows::advancedSettingsId());
        } else {
            // The tray host quit while the user works in another application, which keeps the keyboard.
            m_windows->showWithoutKeyboard(QuenmiraWindows::advancedSettingsId());
        }
    });
    root.settingsWindowController().isTrayAvailable = [this] { return m_trayAvailability->isAvailable(); };
    connect(m_trayAvailability, &TrayAvailability::availabilityChanged, &root.settingsWindowController(),
            &QuenmiraSettingsWindowController::trayAvailabilityChanged);
    // Every window answers Ctrl+W, Ctrl+Q and Ctrl+, as the tray menu shows them; so does the Daily
    // Cycle window in its own process, which asks for the quit.
    m_windowShortcuts = new ApplicationWindowShortcuts({[this] { m_commands.quit(); }, [this] { showDailyCycle(); }}, this);
    connect(&root.settingsWindowController(), &QuenmiraSettingsWindowController::quitRequested, this, [this] {
        qCInfo(lcLifecycle, "Quit asked for in the Daily Cycle window");
        m_commands.quit();
    });

    // The window scenes.
    QHash<QString, QuenmiraWindows::WindowFactory> factories;
    factories.insert(QuenmiraWindows::advancedSettingsId(), [this]() -> QWidget * {
        auto *view = new AdvancedSettingsView(m_dependencies->advancedSettingsObjects());
        // Without a tray this window is the only way to reach Quenmira: it gets the tray menu, the
        // switch, the menu's windows and Quit, until a tray appears.
        offerStandaloneControlsWithoutTray(
            view, m_trayAvailability,
            {[this] { showDailyCycle(); },
             [this] { openWindow(QuenmiraWindows::aboutId()); },
             [this] { m_commands.quit(); },
             m_menuView ? m_menuView->menu() : nullptr});
        fitToScreen(view);
        return view;
    });
    factories.insert(QuenmiraWindows::aboutId(), []() -> QWidget * { return new AboutQuenmiraView(); });
    m_windows = std::make_unique<QuenmiraWindows>(std::move(factories));
    // The update question stays above the Advanced Settings window while both are open.
    connect(m_windows.get(), &QuenmiraWindows::broughtForward, this, [this](QWidget *window, const QString &id) {
        if (id == QuenmiraWindows::advancedSettingsId())
            m_dependencies->updatePromptWindowController().keepAbove(window, std::exchange(m_questionTakesKeyboard, false));
    });

    // The automation intents on the session bus; a second start reaches this one through them.
    m_automationBus = new QuenmiraAutomationDBusObject(&root.automationService(), this);
    connect(m_automationBus, &QuenmiraAutomationDBusObject::advancedSettingsRequested, this, [this] {
        qCInfo(lcLifecycle, "Opening Advanced Settings at the request of another start");
        // Without a tray, a start brings the update question forward with the keyboard, as the first did.
        if (!m_trayAvailability->isAvailable())
            m_questionTakesKeyboard = true;
        openWindow(QuenmiraWindows::advancedSettingsId());
    });
    QString why;
    if (!m_automationBus->registerOn(QDBusConnection::sessionBus(), &why))
        qCWarning(lcLifecycle, "The automation intents are not on the session bus: %s", qUtf8Printable(why));

    // A settings file moved aside or left unread at start, or a save that fails, is told to the
    // user, not only to the log; Diagnostics shows it as well.
    m_settingsFileNotice = new SettingsFileNotice(
        root.userDefaults(), [](const QString &summary, const QString &text) { showDesktopNotification(summary, text); },
        this);
    // So is a display left undimmed because no folder can hold the crash journal.
    new DimmingWithheldNotice(
        root.displayDimmingController(),
        [](const QString &summary, const QString &text) { showDesktopNotification(summary, text); }, this);

    // The platform's events, into the delegate's two centres.
    m_logind = std::make_unique<LogindWatcher>(m_workspaceCenter);
    connect(&root.displayBackend(), &X11DisplayBackend::screenParametersChanged, &m_applicationCenter,
            &ApplicationNotificationCenter::didChangeScreenParameters);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            m_delegate->applicationDidBecomeActive();
    });

    m_delegate->applicationDidFinishLaunching();
    showTray();
}

void QuenmiraApp::showTray()
{
    QuenmiraDependencies &root = *m_dependencies;
    m_menu = std::make_unique<QuenmiraMenu>(
        root.state(), root.dailyCycleController(), root.effectSuppressionController(), root.launchAtLoginController(),
        m_commands, m_menuTracking, [this] { showDailyCycle(); },
        [this](const QString &id) { openWindow(id); });
    m_menuTracker = std::make_unique<ApplicationMenuTracker>(m_menuTracking);
    m_menuView = std::make_unique<QuenmiraMenuView>([this] { return m_menu->inputs(); },
                                                    [this](QuenmiraMenuAction action) {
                                                        // A chosen item closes the menu, also on a
                                                        // desktop that never says so.
                                                        m_menuTracker->itemChosen();
                                                        m_menu->perform(action);
                                                    });
    QMenu *menu = m_menuView->menu();
    m_menuTracker->watch(menu);
    connect(menu, &QMenu::aboutToShow, m_menu.get(), &QuenmiraMenu::menuWillAppear);
    connect(m_menu.get(), &QuenmiraMenu::changed, m_menuView.get(), &QuenmiraMenuView::invalidate);
    connect(m_menuView.get(), &QuenmiraMenuView::submenuAdded, m_menuTracker.get(), &ApplicationMenuTracker::watch);
    for (QMenu *submenu : menu->findChildren<QMenu *>())
        m_menuTracker->watch(submenu);

    m_tray = std::make_unique<QSystemTrayIcon>();
    auto showLabel = [this] {
        const QuenmiraMenuBarLabel label = m_menu->label();
        m_tray->setIcon(menuBarIcon(label));
        m_tray->setToolTip(label.accessibleName);
    };
    showLabel();
    connect(m_menu.get(), &QuenmiraMenu::labelChanged, this, showLabel);
    m_tray->setContextMenu(menu);
    // The menu is the tray's only interface: a plain click opens it as well.
    connect(m_tray.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            m_menuView->menu()->popup(QCursor::pos());
    });
    m_tray->show();
    // Qt's own StatusNotifierItem exporter reads the texts in a syntax of its own. Whether it is the
    // one publishing the menu is known once the tray is shown, or later, when a panel appears: checked
    // again whenever the menu opens (the check only looks up this process's own objects).
    auto chooseLabelSyntax = [this] {
        const bool qtDBusMenu = QuenmiraMenuView::isExportedByQtDBusMenu();
        if (qtDBusMenu && m_menuView->labelSyntax() != QuenmiraMenuView::LabelSyntax::qtDBusMenu)
            qCInfo(lcLifecycle, "The tray menu is published by Qt's dbusmenu exporter");
        m_menuView->setLabelSyntax(qtDBusMenu ? QuenmiraMenuView::LabelSyntax::qtDBusMenu : QuenmiraMenuView::LabelSyntax::qt);
    };
    chooseLabelSyntax();
    connect(menu, &QMenu::aboutToShow, this, chooseLabelSyntax);
}

void QuenmiraApp::fitToScreen(QWidget *window)
{
    // A new window opens no larger than its screen's available area (a small screen, or a large
    // scale), frame included once the window manager says how large it draws it.
    auto fit = [window = QPointer<QWidget>(window)](const QMargins &decorations) {
        if (!window || !window->screen())
            return;
        const QSize size =
            SettingsWindowPlacement::firstContentSize(window->size(), window->screen()->availableGeometry(), decorations);
        if (size == window->size())
            return;
        window->setMinimumSize(window->minimumSize().boundedTo(size));
        window->resize(size);
    };
    fit({});
    window->winId();
    m_frameExtents = X11FrameExtents::create();
    if (m_frameExtents)
        m_frameExtents->watch(window->windowHandle(), fit);
}

void QuenmiraApp::showDailyCycle()
{
    m_dependencies->settingsWindowController().show();
}

void QuenmiraApp::openWindow(const QString &id)
{
    m_windows->openWindow(id);
    m_windows->bringWindowForward(id, 4);
}

} // namespace quenmira
