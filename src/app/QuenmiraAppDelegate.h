#pragma once

#include "core/NotificationCenters.h"

#include <QMetaObject>
#include <QObject>

#include <functional>
#include <vector>

namespace quenmira {

// Turns the application's and the workspace's events into the five lifecycle hooks. A hook that
// is not set is skipped. Observers exist from the end of launching until termination.
class QuenmiraAppDelegate : public QObject
{
    Q_OBJECT
public:
    struct Hooks {
        std::function<void()> didFinishLaunching;
        std::function<void()> systemWillSleep;
        std::function<void()> systemDidResume;
        std::function<void()> systemDidWake;
        std::function<void()> displayConfigurationDidChange;
    };

    QuenmiraAppDelegate(WorkspaceNotificationCenter &workspace, ApplicationNotificationCenter &application,
                        QObject *parent = nullptr);
    ~QuenmiraAppDelegate() override;

    void setHooks(Hooks hooks) { m_hooks = std::move(hooks); }

    // Logs "Quenmira launched", registers the observers and runs the launch hook on a later turn of
    // the event loop.
    void applicationDidFinishLaunching();
    // Runs the resume hook only.
    void applicationDidBecomeActive();
    // Removes the observers and logs "Quenmira terminated cleanly".
    void applicationWillTerminate();

    // Observer methods: will-sleep runs the sleep hook; did-resume runs resume, then wake.
    void workspaceWillSleep();
    void workspaceDidResume();
    void displayConfigurationChanged();

    bool isObserving() const { return !m_workspaceObservers.empty(); }

private:
    static void run(const std::function<void()> &hook)
    {
        if (hook)
            hook();
    }

    WorkspaceNotificationCenter &m_workspace;
    ApplicationNotificationCenter &m_application;
    Hooks m_hooks;
    std::vector<QMetaObject::Connection> m_workspaceObservers;
    std::vector<QMetaObject::Connection> m_applicationObservers;
};

} // namespace quenmira
