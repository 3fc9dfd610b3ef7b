/*
 * Keeps what its constructor is given and, on destruction, cancels its two scheduled calls and
 * then removes its observers.
 */
#include "display/protection/ScreenCaptureMonitor.h"

namespace quenmira {

// The controller is held by reference and the two centres as raw pointers, so none of them is
// owned here.
ScreenCaptureMonitor::ScreenCaptureMonitor(EngineFactory engineFactory,
                                           DisplayProtectionControlling &contentOverlayController,
                                           DisplayProvider displayProvider, QObject *notificationCenter,
                                           QObject *workspaceNotificationCenter, PermissionChecker permissionChecker,
                                           QObject *parent)
    : QObject(parent)
    , m_engineFactory(std::move(engineFactory))
    , m_displayProvider(std::move(displayProvider))
    , m_protectionController(contentOverlayController)
    , m_notificationCenter(notificationCenter)
    , m_workspaceNotificationCenter(workspaceNotificationCenter)
    , m_permissionChecker(std::move(permissionChecker))
{
}

ScreenCaptureMonitor::~ScreenCaptureMonitor()
{
    m_operationTask.cancel();
    m_topologyTask.cancel();
    // An empty optional means this observer was never connected; dereferencing it would be
    // undefined.
    if (m_screenParametersObserver)
        QObject::disconnect(*m_screenParametersObserver);
    if (m_applicationActiveObserver)
        QObject::disconnect(*m_applicationActiveObserver);
    // Destroying a QMetaObject::Connection handle does not disconnect it, so each one is
    // disconnected explicitly.
    for (const QMetaObject::Connection &observer : m_workspaceObservers)
        QObject::disconnect(observer);
}

} // namespace quenmira
