#pragma once

#include "core/SolarCoordinates.h"
#include "dailycycle/LocationManaging.h"
#include "dailycycle/SolarLocationRequestStatus.h"
#include "foundation/Scheduler.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

namespace quenmira {

// Obtains the user's approximate position once when asked, so that the night can end at local
// sunrise. Never tracks: each fix is one request, made only while the location setting is on and
// with the user's authorisation. A valid fix goes to onCoordinates. A silent refresh whose request
// fails with "location unknown" is retried once, 15 s later; a retry that wakes after a newer
// request, a success, a switch-off or another failure has replaced its identifier does nothing.
class SolarLocationController : public QObject
{
    Q_OBJECT
public:
    using AuthorizationStatusProvider = std::function<LocationAuthorizationStatus()>;
    using Action = std::function<void()>;
    using RetryScheduler = std::function<void(Action)>;

    static constexpr Duration retryDelay = std::chrono::seconds(15);

    // Absent callbacks take their defaults: the manager's authorisation, authorisation request and
    // location request, and a retry that runs its action retryDelay later on scheduler (default: the
    // production scheduler). The controller listens to the manager's results.
    explicit SolarLocationController(LocationManaging *manager,
                                     AuthorizationStatusProvider authorizationStatusProvider = {},
                                     Action requestAuthorization = {},
                                     Action requestLocation = {},
                                     RetryScheduler scheduleRetry = {},
                                     Scheduler *scheduler = nullptr,
                                     QObject *parent = nullptr);

    SolarLocationRequestStatus status() const { return m_status; }

    // Receives each valid fix; set by the composition root.
    std::function<void(const SolarCoordinates &)> onCoordinates;

    // Mirror of the user's location setting; switching it either way returns the status to idle,
    // switching it off also forgets any request in progress and its retry.
    void setRequestsEnabled(bool enabled);
    bool requestsEnabled() const { return m_requestsEnabled; }

    // Silent refresh: only when already authorised always; never asks for permission.
    void refreshLocationIfAuthorized() { refreshLocationIfAuthorized(1); }
    // User-initiated request: may ask for permission.
    void requestOneTimeLocation();

    // Results of the location source.
    void locationManagerDidChangeAuthorization(LocationAuthorizationStatus managerStatus);
    void locationManagerDidUpdateLocations(const QList<LocationFix> &locations);
    void locationManagerDidFail(LocationError error);

Q_SIGNALS:
    void statusChanged(const quenmira::SolarLocationRequestStatus &status);

private:
    void refreshLocationIfAuthorized(int retriesAfterLocationUnknown);
    void handleAuthorizationStatus(LocationAuthorizationStatus status);
    void setStatus(SolarLocationRequestStatus status);
    void endRequest();

    QPointer<LocationManaging> m_manager;
    AuthorizationStatusProvider m_authorizationStatusProvider;
    Action m_requestAuthorization;
    Action m_requestLocation;
    RetryScheduler m_scheduleRetry;
    ScheduledCall m_retryCall; // the default retry's timer (only the newest can still matter)

    SolarLocationRequestStatus m_status;
    bool m_isAuthorizationRequestActive = false;
    bool m_didIssueAuthorizationRequest = false;
    bool m_isLocationRequestInFlight = false;
    int m_retriesAfterLocationUnknown = 0;
    std::optional<quint64> m_scheduledRetryID;
    quint64 m_nextRetryID = 1;
    bool m_requestsEnabled = true;
};

} // namespace quenmira
