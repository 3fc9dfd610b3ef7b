#pragma once

#include "app/QuenmiraCommands.h"
#include "app/QuenmiraDependencies.h"

#include <QObject>

#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace quenmira {

class UnixSignalWatcher;

// The application: the commands, the composition root, the tray and the process's lifecycle.
class QuenmiraApp : public QObject
{
    Q_OBJECT
public:
    QuenmiraApp();
    ~QuenmiraApp() override;

    // Runs the launch sequence and the event loop; returns the exit code.
    int run();

private:
    void didFinishLaunching();
    void willTerminate();

    QuenmiraCommands m_commands;
    std::unique_ptr<QuenmiraDependencies> m_dependencies;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_tray;
    UnixSignalWatcher *m_signals = nullptr;
};

} // namespace quenmira
