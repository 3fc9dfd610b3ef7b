#include "app/QuenmiraApp.h"

#include "foundation/Logging.h"
#include "platform/linux/UnixSignalWatcher.h"

#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

#include <csignal>

namespace quenmira {

QuenmiraApp::QuenmiraApp()
    : m_commands([] { QCoreApplication::quit(); })
    , m_dependencies(std::make_unique<QuenmiraDependencies>())
{
    // SIGTERM, SIGINT and SIGHUP end the application the same way as the Quit command.
    m_signals = new UnixSignalWatcher({SIGTERM, SIGINT, SIGHUP}, this);
    connect(m_signals, &UnixSignalWatcher::signalReceived, this, [this](int) { m_commands.quit(); });
    connect(qApp, &QCoreApplication::aboutToQuit, this, &QuenmiraApp::willTerminate);
}

QuenmiraApp::~QuenmiraApp() = default;

int QuenmiraApp::run()
{
    QTimer::singleShot(0, this, &QuenmiraApp::didFinishLaunching);
    return QCoreApplication::exec();
}

void QuenmiraApp::didFinishLaunching()
{
    qCInfo(lcLifecycle, "Quenmira launched");

    m_menu = std::make_unique<QMenu>();
    QAction *quit = m_menu->addAction(QStringLiteral("Quit Quenmira"));
    connect(quit, &QAction::triggered, this, [this] { m_commands.quit(); });

    m_tray = std::make_unique<QSystemTrayIcon>(QIcon(QStringLiteral(":/icons/MenuBarIconOff.svg")));
    m_tray->setToolTip(QStringLiteral("Quenmira"));
    m_tray->setContextMenu(m_menu.get());
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        qCInfo(lcLifecycle, "No system tray is available");
    m_tray->show();
}

void QuenmiraApp::willTerminate()
{
    qCInfo(lcLifecycle, "Quenmira terminated cleanly");
}

} // namespace quenmira
