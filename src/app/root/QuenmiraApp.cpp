#include "app/root/QuenmiraApp.h"

#include "app/ApplicationInfo.h"
#include "app/LaunchAtLoginController.h"
#include "app/QuenmiraLifecycle.h"
#include "app/QuenmiraMenu.h"
#include "app/DimmingWithheldNotice.h"
#include "app/SettingsFileNotice.h"
#include "app/TrayAvailability.h"
#include "app/TrayIconKind.h"
#include "app/ui/AboutQuenmiraView.h"
#include "app/ui/ApplicationMenuTracker.h"
#include "app/ui/QuenmiraMenuView.h"
#include "app/ui/QuenmiraTrayIcon.h"
#include "app/ui/QuenmiraWindows.h"
#include "app/ui/StandaloneControls.h"
#include "automation/QuenmiraAutomationDBusObject.h"
#include "display/TemporalDitheringController.h"
#include "display/UniformDisplayDimmingController.h"
#include "foundation/Logging.h"
#include "platform/linux/DesktopNotifications.h"
#include "platform/linux/LogindWatcher.h"
#include "platform/linux/SessionBusConnector.h"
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
#include <QMenu>
#include <QPointer>
#include <QScreen>

#include <csignal>
#include <cstdio>
#include <utility>

#include <unistd.h>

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
    const int exitCode = QCoreApplication::exec();
    if (m_sessionBus && m_sessionBus->isWaiting()) {
        // Qt's bus thread still waits for the session bus daemon, and an exit would wait for it
        // without end. The displays have their tables back and the settings are saved: end here.
        std::fflush(nullptr);
        ::_exit(exitCode);
    }
    return exitCode;
}

void QuenmiraApp::finishLaunching()
{
    QuenmiraDependencies &root = *m_dependencies;

    // The tray hosts: the XEmbed tray is followed on the X connection from now on, the
    // StatusNotifier host once the session bus answers; never waiting on either.
    m_trayHost = new TrayHost(this);
    root.settingsWindowController().isTrayAvailable = [this] { return m_trayAvailability && m_trayAvailability->isAvailable(); };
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

    // A settings file moved aside or left unread at start, or a save that fails, is told to the
    // user, not only to the log; Diagnostics shows it as well. So is a display left undimmed
    // because no folder can hold the crash journal. The notifications wait for the session bus.
    m_notifier = std::make_unique<DesktopNotifier>();
    const auto tell = [this](const QString &summary, const QString &text) { m_notifier->show(summary, text); };
    m_settingsFileNotice = new SettingsFileNotice(root.userDefaults(), tell, this);
    new DimmingWithheldNotice(root.displayDimmingController(), tell, this);

    // The platform's events, into the delegate's two centres (logind's once the bus answered).
    connect(&root.displayBackend(), &X11DisplayBackend::screenParametersChanged, &m_applicationCenter,
            &ApplicationNotificationCenter::didChangeScreenParameters);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            m_delegate->applicationDidBecomeActive();
    });

    // The update question is a window: it waits at least until the tray is known.
    root.updatePromptWindowController().setHeld(true);
    m_delegate->applicationDidFinishLaunching();

    m_sessionBus = new SessionBusConnector(SessionBusConnector::defaultConnect(), defaultScheduler(), this);
    connect(m_sessionBus, &SessionBusConnector::answered, this, &QuenmiraApp::sessionBusAnswered);
    m_sessionBus->start();
}

void QuenmiraApp::sessionBusAnswered(const QDBusConnection &bus)
{
    m_notifier->busAnswered(bus);
    // logind is on the system bus, connected at start; its signals are followed through Qt's bus
    // thread, which is free now.
    m_logind = std::make_unique<LogindWatcher>(m_workspaceCenter);
    buildTray();
    connect(m_trayHost, &TrayHost::changed, this, &QuenmiraApp::followTrayHosts);
    m_trayHost->followStatusNotifierHost(bus);
    followTrayHosts();
}

void QuenmiraApp::buildTray()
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

    m_trayIcon = std::make_unique<QuenmiraTrayIcon>(
        m_menuView.get(), QuenmiraTrayIcon::XEmbedTray{[this](QWindow *window) { return m_trayHost->dock(window); },
                                                        [this] { return m_trayHost->trayDrawsWithAlpha(); },
                                                        [this](QWindow *window) { m_trayHost->useTrayBackground(window); }});
    m_trayIcon->setLabel(m_menu->label());
    connect(m_menu.get(), &QuenmiraMenu::labelChanged, this, [this] { m_trayIcon->setLabel(m_menu->label()); });
}

void QuenmiraApp::followTrayHosts()
{
    m_trayIcon->follow({m_trayHost->statusNotifierHost(), m_trayHost->xembedTray()});
    if (m_trayAvailability)
        m_trayAvailability->desktopChanged();
    else if (const std::optional<TrayIconKind> kind = m_trayIcon->kind())
        trayKnownAtStart(*kind != TrayIconKind::none);
}

void QuenmiraApp::trayKnownAtStart(bool available)
{
    QuenmiraDependencies &root = *m_dependencies;
    // Whether the icon is in a tray; without one, the Advanced Settings window stands in for it
    // while there is none, and the page says where the switch is. Asked again whenever the tray
    // hosts change, and answered from where the icon went. Without a tray now, the start waits a
    // little for one that is coming up.
    m_trayAvailability = new TrayAvailability(
        available,
        [this](std::function<void(std::optional<bool>)> answer) {
            const std::optional<TrayIconKind> kind = m_trayIcon->kind();
            answer(kind ? std::optional(*kind != TrayIconKind::none) : std::nullopt);
        },
        defaultScheduler(), this);
    // The update question, held since the launch, waits with the start's wait for a tray, then
    // opens as it does with one, or above the window that stands in for it.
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
    connect(m_trayAvailability, &TrayAvailability::availabilityChanged, &root.settingsWindowController(),
            &QuenmiraSettingsWindowController::trayAvailabilityChanged);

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
