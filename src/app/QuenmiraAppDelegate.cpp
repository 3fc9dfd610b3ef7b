/*
 * Connects the two notification centers to handler methods, each of which runs one or two of the
 * stored hooks. Launching fills the two connection lists and queues the launch hook; termination
 * or destruction breaks the connections. A hook is read from m_hooks only when its event arrives,
 * so setHooks takes effect from the next event on without reconnecting.
 */
#include "app/QuenmiraAppDelegate.h"

#include "foundation/Logging.h"

namespace quenmira {

QuenmiraAppDelegate::QuenmiraAppDelegate(WorkspaceNotificationCenter &workspace, ApplicationNotificationCenter &application,
                                         QObject *parent)
    : QObject(parent), m_workspace(workspace), m_application(application)
{
}

QuenmiraAppDelegate::~QuenmiraAppDelegate()
{
    for (const auto &c : m_workspaceObservers)
        disconnect(c);
    for (const auto &c : m_applicationObservers)
        disconnect(c);
}

void QuenmiraAppDelegate::applicationDidFinishLaunching()
{
    qCInfo(lcLifecycle, "Quenmira launched");
    // The workspace list answers for both lists, as they are filled and cleared together. A
    // repeated launch call therefore adds no second connection, which would run the hooks twice
    // per event.
    if (m_workspaceObservers.empty()) {
        m_workspaceObservers.push_back(
            connect(&m_workspace, &WorkspaceNotificationCenter::willSleep, this, &QuenmiraAppDelegate::workspaceWillSleep));
        m_applicationObservers.push_back(connect(&m_application, &ApplicationNotificationCenter::didChangeScreenParameters,
                                                 this, &QuenmiraAppDelegate::displayConfigurationChanged));
        m_workspaceObservers.push_back(connect(&m_workspace, &WorkspaceNotificationCenter::sessionDidResignActive, this,
                                               &QuenmiraAppDelegate::workspaceWillSleep));
        m_workspaceObservers.push_back(
            connect(&m_workspace, &WorkspaceNotificationCenter::didWake, this, &QuenmiraAppDelegate::workspaceDidResume));
        // Three signals lead to the same handler, so a wake that sends more than one of them runs
        // the resume and wake hooks once for each; the hooks must tolerate repeats.
        m_workspaceObservers.push_back(connect(&m_workspace, &WorkspaceNotificationCenter::screensDidWake, this,
                                               &QuenmiraAppDelegate::workspaceDidResume));
        m_workspaceObservers.push_back(connect(&m_workspace, &WorkspaceNotificationCenter::sessionDidBecomeActive, this,
                                               &QuenmiraAppDelegate::workspaceDidResume));
    }
    // The queued call lets this method return before the hook runs. Passing this as the context
    // makes Qt drop the call if the delegate is destroyed first.
    QMetaObject::invokeMethod(this, [this] { run(m_hooks.didFinishLaunching); }, Qt::QueuedConnection);
}

void QuenmiraAppDelegate::applicationDidBecomeActive()
{
    run(m_hooks.systemDidResume);
}

void QuenmiraAppDelegate::applicationWillTerminate()
{
    for (const auto &c : m_workspaceObservers)
        disconnect(c);
    // Emptying the list makes isObserving() false and lets a later launch connect again.
    m_workspaceObservers.clear();
    for (const auto &c : m_applicationObservers)
        disconnect(c);
    m_applicationObservers.clear();
    qCInfo(lcLifecycle, "Quenmira terminated cleanly");
}

void QuenmiraAppDelegate::workspaceWillSleep()
{
    run(m_hooks.systemWillSleep);
}

void QuenmiraAppDelegate::workspaceDidResume()
{
    run(m_hooks.systemDidResume);
    run(m_hooks.systemDidWake);
}

void QuenmiraAppDelegate::displayConfigurationChanged()
{
    run(m_hooks.displayConfigurationDidChange);
}

} // namespace quenmira
