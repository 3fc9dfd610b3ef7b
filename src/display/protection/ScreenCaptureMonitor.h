#pragma once

#include "core/ContentProtectionSettings.h"
#include "display/DisplayProtectionControlling.h"
#include "display/QuenmiraDisplay.h"
#include "display/protection/DisplayAnalysisSession.h"
#include "display/protection/DisplayAnalysisSnapshot.h"
#include "display/protection/ScreenCaptureEngine.h"
#include "display/protection/ScreenCaptureStatus.h"
#include "foundation/Scheduler.h"

#include <QMetaObject>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace quenmira {

// Would watch every display's picture through screen capture, one analysis session per display,
// and drive a protection controller when bright content appears suddenly. Inactive: the
// application constructs none, asks for no screen-capture permission and captures nothing.
// Constructing one only keeps what it is given; it lists no display, asks for no permission,
// makes no capture engine and observes nothing. Main thread only.
class ScreenCaptureMonitor : public QObject
{
    Q_OBJECT
public:
    using EngineFactory = std::function<std::unique_ptr<ScreenCaptureEngineProtocol>()>;
    using DisplayProvider = std::function<std::vector<QuenmiraDisplay>()>;
    using PermissionChecker = std::function<bool()>;

    // contentOverlayController: the protection controller the analysis would drive (the content
    // overlay controller or the dimming engine); it must outlive the monitor. The two centres
    // are where the monitor's observers would be registered (application and workspace events).
    ScreenCaptureMonitor(EngineFactory engineFactory, DisplayProtectionControlling &contentOverlayController,
                         DisplayProvider displayProvider, QObject *notificationCenter,
                         QObject *workspaceNotificationCenter, PermissionChecker permissionChecker,
                         QObject *parent = nullptr);
    // Removes the observers it holds from their centres.
    ~ScreenCaptureMonitor() override;

    const ScreenCaptureStatus &status() const { return m_status; }
    const std::vector<DisplayAnalysisSnapshot> &displaySnapshots() const { return m_displaySnapshots; }
    DisplayProtectionControlling &protectionController() const { return m_protectionController; }
    QObject *notificationCenter() const { return m_notificationCenter; }
    QObject *workspaceNotificationCenter() const { return m_workspaceNotificationCenter; }
    const std::map<uint32_t, std::unique_ptr<DisplayAnalysisSession>> &sessions() const { return m_sessions; }
    bool desiredEnabled() const { return m_desiredEnabled; }
    bool isSuspended() const { return m_isSuspended; }
    const ContentProtectionSettings &activeSettings() const { return m_activeSettings; }

Q_SIGNALS:
    void statusChanged(const quenmira::ScreenCaptureStatus &status);

private:
    ScreenCaptureStatus m_status = ScreenCaptureStatus::of(ScreenCaptureStatus::Kind::off);
    std::vector<DisplayAnalysisSnapshot> m_displaySnapshots;
    EngineFactory m_engineFactory;
    DisplayProvider m_displayProvider;
    DisplayProtectionControlling &m_protectionController;
    QObject *m_notificationCenter;
    QObject *m_workspaceNotificationCenter;
    PermissionChecker m_permissionChecker;
    std::map<uint32_t, std::unique_ptr<DisplayAnalysisSession>> m_sessions;
    bool m_desiredEnabled = false;
    bool m_isSuspended = false;
    ContentProtectionSettings m_activeSettings;
    ScheduledCall m_operationTask;
    ScheduledCall m_topologyTask;
    std::optional<QMetaObject::Connection> m_screenParametersObserver;
    std::optional<QMetaObject::Connection> m_applicationActiveObserver;
    std::vector<QMetaObject::Connection> m_workspaceObservers;
};

} // namespace quenmira
