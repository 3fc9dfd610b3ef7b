/*
 * Assembles the running application, joining process signals, session and screen events, windows
 * and the tray menu to the delegate and the shared dependencies. The constructor prepares the
 * delegate and the ways to quit; run() queues finishLaunching(), which sets up the windows and
 * platform events, notifies the delegate and then shows the tray. The menu pulls its content
 * through menuInputs() and hands chosen actions to perform(). The Quit command and the process
 * signals both go through m_commands, and the delegate learns of the end from aboutToQuit.
 */
#include "app/QuenmiraApp.h"

#include "app/ApplicationInfo.h"
#include "app/LaunchAtLoginController.h"
#include "app/QuenmiraLifecycle.h"
#include "app/ui/AboutQuenmiraView.h"
#include "app/ui/ApplicationMenuTracker.h"
#include "app/ui/QuenmiraMenuView.h"
#include "app/ui/QuenmiraWindows.h"
#include "display/TemporalDitheringController.h"
#include "foundation/Logging.h"
#include "platform/linux/LogindWatcher.h"
#include "platform/linux/UnixSignalWatcher.h"
#include "platform/linux/X11DisplayBackend.h"
#include "settingswindows/ui/AdvancedSettingsView.h"
#include "settingswindows/ui/QuenmiraSettingsWindowController.h"
#include "updates/UpdateController.h"

#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QSvgRenderer>
#include <QSystemTrayIcon>

#include <csignal>

namespace quenmira {

namespace {

// The tray image at the label's opacity.
QIcon labelIcon(const QuenmiraMenuBarLabel &label)
{
    QIcon icon;
    QSvgRenderer renderer(QStringLiteral(":/icons/%1.svg").arg(label.imageName));
    // The SVG is drawn once for each size, so a tray asking for one of these gets a sharp image
    // instead of a scaled one.
    for (int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        // A new QPixmap holds undefined pixels; without this fill they would show through around
        // the translucent drawing.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setOpacity(label.opacity);
        renderer.render(&painter);
        // The painter has to let go of the pixmap before the icon takes its copy.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

QuenmiraApp::QuenmiraApp() : m_commands([] { QCoreApplication::quit(); })
{
    m_dependencies = std::make_shared<QuenmiraDependencies>();
    m_delegate = std::make_unique<QuenmiraAppDelegate>(m_workspaceCenter, m_applicationCenter);
    // The hooks receive the same shared dependencies that the rest of this class uses, so the
    // delegate and the menu act on the same objects.
    m_delegate->setHooks(makeLifecycleHooks(m_dependencies, isRunningUnderTestHost()));

    // SIGTERM, SIGINT and SIGHUP end the application the same way as the Quit command.
    m_signals = new UnixSignalWatcher({SIGTERM, SIGINT, SIGHUP}, this);
    connect(m_signals, &UnixSignalWatcher::signalReceived, this, [this](int) { m_commands.quit(); });
    // Tied to the event loop's end rather than to the Quit command, so termination work also runs
    // when something else calls QCoreApplication::quit().
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { m_delegate->applicationWillTerminate(); });
}

QuenmiraApp::~QuenmiraApp() = default;

int QuenmiraApp::run()
{
    // Queued, so that launching happens inside the running event loop: a quit() requested while
    // launching then ends the loop, whereas one made before exec() would have no effect.
    QMetaObject::invokeMethod(this, &QuenmiraApp::finishLaunching, Qt::QueuedConnection);
    return QCoreApplication::exec();
}

void QuenmiraApp::finishLaunching()
{
    QuenmiraDependencies &root = *m_dependencies;

    // The window scenes.
    QHash<QString, QuenmiraWindows::WindowFactory> factories;
    // The factory looks the dependencies up when it is called, so the controllers this view needs
    // are not requested until the window is built.
    factories.insert(QuenmiraWindows::advancedSettingsId(), [this]() -> QWidget * {
        QuenmiraDependencies &r = *m_dependencies;
        return new AdvancedSettingsView(nullptr, nullptr, nullptr, nullptr, &r.temporalDitheringController(),
                                        &r.updateController(), &r.automationCommandInbox(), nullptr);
    });
    factories.insert(QuenmiraWindows::aboutId(), []() -> QWidget * { return new AboutQuenmiraView(); });
    m_windows = std::make_unique<QuenmiraWindows>(std::move(factories));

    // The platform's events, into the delegate's two centres.
    m_logind = std::make_unique<LogindWatcher>(m_workspaceCenter);
    connect(&root.displayBackend(), &X11DisplayBackend::screenParametersChanged, &m_applicationCenter,
            &ApplicationNotificationCenter::didChangeScreenParameters);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // Other state changes, such as the application becoming inactive, are not passed on.
        if (state == Qt::ApplicationActive)
            m_delegate->applicationDidBecomeActive();
    });

    // Called after the event sources above are connected, and before the tray, so the delegate has
    // handled the launch by the time the user can reach the menu.
    m_delegate->applicationDidFinishLaunching();
    showTray();
}

void QuenmiraApp::showTray()
{
    QuenmiraDependencies &root = *m_dependencies;
    // The view holds callbacks rather than values: each call of the first reads the current state,
    // and the second brings the chosen action back here.
    m_menuView = std::make_unique<QuenmiraMenuView>([this] { return menuInputs(); },
                                                    [this](QuenmiraMenuAction action) { perform(action); });
    m_menuTracker = std::make_unique<ApplicationMenuTracker>(m_menuTracking);
    QMenu *menu = m_menuView->menu();
    m_menuTracker->watch(menu);
    // The launch-at-login item re-reads its status whenever the menu is put on screen.
    connect(menu, &QMenu::aboutToShow, &root.launchAtLoginController(), &LaunchAtLoginController::refresh);
    // Both signals invalidate the menu, since menuInputs() takes the status and the error text
    // from this controller; without them the menu could keep showing the old ones.
    connect(&root.launchAtLoginController(), &LaunchAtLoginController::statusChanged, m_menuView.get(),
            &QuenmiraMenuView::invalidate);
    connect(&root.launchAtLoginController(), &LaunchAtLoginController::errorMessageChanged, m_menuView.get(),
            &QuenmiraMenuView::invalidate);
    // A rebuild can bring new submenu objects that the tracker has not seen, so the submenus are
    // looked up again each time.
    connect(m_menuView.get(), &QuenmiraMenuView::rebuilt, this, [this] {
        for (QMenu *submenu : m_menuView->menu()->findChildren<QMenu *>())
            m_menuTracker->watch(submenu);
    });
    // Covers the submenus that exist already, for which no rebuilt signal may follow.
    for (QMenu *submenu : menu->findChildren<QMenu *>())
        m_menuTracker->watch(submenu);

    const QuenmiraMenuBarLabel label = QuenmiraMenuBarLabel::forEnabled(menuInputs().isEnabled);
    m_tray = std::make_unique<QSystemTrayIcon>(labelIcon(label));
    m_tray->setToolTip(label.accessibleName);
    // The tray icon does not take ownership of the menu, so m_menuView must stay alive for as long
    // as m_tray uses it.
    m_tray->setContextMenu(menu);
    // The menu is the tray's only interface: a plain click opens it as well.
    connect(m_tray.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Only a plain click is handled here; the context click already opens the menu through
        // setContextMenu, and acting on it too would ask for the menu twice.
        if (reason == QSystemTrayIcon::Trigger)
            m_menuView->menu()->popup(QCursor::pos());
    });
    m_tray->show();

    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        // Without a tray the application would be unreachable: open the Advanced Settings instead.
        qCInfo(lcLifecycle, "No system tray is available; opening Advanced Settings");
        m_windows->openWindow(QuenmiraWindows::advancedSettingsId());
        m_windows->bringWindowForward(AdvancedSettingsView::windowTitleText(), 4);
    }
}

QuenmiraMenuInputs QuenmiraApp::menuInputs() const
{
    QuenmiraDependencies &root = *m_dependencies;
    QuenmiraMenuInputs in;
    in.isEnabled = false;
    in.statusLine = QStringLiteral("Comfort adjustment is off");
    in.launchAtLoginStatus = root.launchAtLoginController().status();
    in.launchAtLoginError = root.launchAtLoginController().errorMessage();
    return in;
}

void QuenmiraApp::perform(QuenmiraMenuAction action)
{
    QuenmiraDependencies &root = *m_dependencies;
    switch (action) {
    case QuenmiraMenuAction::toggleOn:
    case QuenmiraMenuAction::resumeEffects:
    case QuenmiraMenuAction::pauseFor10Minutes:
    case QuenmiraMenuAction::pauseFor30Minutes:
    case QuenmiraMenuAction::pauseUntilApplicationSwitch:
        break;
    case QuenmiraMenuAction::toggleLaunchAtLogin:
        // Everything but enabled counts as off: from disabled this registers the item, from
        // enabled it unregisters it, and while approval is pending it asks for on, which makes
        // setEnabled() open the system settings.
        root.launchAtLoginController().setEnabled(root.launchAtLoginController().status() != LaunchAtLoginStatus::enabled);
        break;
    case QuenmiraMenuAction::allowLaunchAtLogin:
        root.launchAtLoginController().openSystemSettings();
        break;
    case QuenmiraMenuAction::showDailyCycle:
        root.settingsWindowController().show();
        break;
    case QuenmiraMenuAction::showAdvancedSettings:
        m_windows->openWindow(QuenmiraWindows::advancedSettingsId());
        m_windows->bringWindowForward(AdvancedSettingsView::windowTitleText(), 4);
        break;
    case QuenmiraMenuAction::showAbout:
        m_windows->openWindow(QuenmiraWindows::aboutId());
        m_windows->bringWindowForward(AboutQuenmiraView::windowTitleText(), 4);
        break;
    case QuenmiraMenuAction::quit:
        // Takes the same path as the process signals, so aboutToQuit still reaches the delegate
        // before exec() returns.
        m_commands.quit();
        break;
    }
}

} // namespace quenmira
