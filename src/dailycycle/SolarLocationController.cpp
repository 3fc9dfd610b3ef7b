/*
 * Runs one location request at a time as a small state machine whose state is three flags: waiting
 * for authorisation, permission already asked for, and location request in flight. The silent
 * refresh and the user's request both arm these flags and pass an authorisation status to
 * handleAuthorizationStatus, which ends the request, asks for permission or starts the fix. The
 * manager's signals then bring the outcome back, and the receiving methods set the status and
 * clear the flags. While requests are switched off, both entry points and results are ignored.
 */
#include "dailycycle/SolarLocationController.h"

namespace quenmira {

SolarLocationController::SolarLocationController(LocationManaging *manager,
                                                 AuthorizationStatusProvider authorizationStatusProvider,
                                                 Action requestAuthorization,
                                                 Action requestLocation,
                                                 RetryScheduler scheduleRetry,
                                                 Scheduler *scheduler,
                                                 QObject *parent)
    : QObject(parent)
    , m_manager(manager)
    , m_authorizationStatusProvider(std::move(authorizationStatusProvider))
    , m_requestAuthorization(std::move(requestAuthorization))
    , m_requestLocation(std::move(requestLocation))
    , m_scheduleRetry(std::move(scheduleRetry))
{
    // m_manager is a weak pointer, so a manager that is null or already destroyed reads as
    // restricted, and a user request then ends as denied.
    if (!m_authorizationStatusProvider) {
        m_authorizationStatusProvider = [this] {
            return m_manager ? m_manager->authorizationStatus() : LocationAuthorizationStatus::restricted;
        };
    }
    if (!m_requestAuthorization) {
        m_requestAuthorization = [this] {
            if (m_manager)
                m_manager->requestWhenInUseAuthorization();
        };
    }
    if (!m_requestLocation) {
        m_requestLocation = [this] {
            if (m_manager)
                m_manager->requestLocation();
        };
    }
    if (!m_scheduleRetry) {
        Scheduler *s = scheduler ? scheduler : &defaultScheduler();
        m_scheduleRetry = [this, s](Action action) { m_retryCall = s->after(retryDelay, std::move(action)); };
    }
    if (manager) {
        connect(manager, &LocationManaging::authorizationChanged, this,
                &SolarLocationController::locationManagerDidChangeAuthorization);
        connect(manager, &LocationManaging::locationsUpdated, this,
                &SolarLocationController::locationManagerDidUpdateLocations);
        connect(manager, &LocationManaging::locationFailed, this, &SolarLocationController::locationManagerDidFail);
    }
}

void SolarLocationController::setStatus(SolarLocationRequestStatus status)
{
    // Emits even when the new status equals the old one, so listeners must cope with repeats.
    m_status = std::move(status);
    Q_EMIT statusChanged(m_status);
}

void SolarLocationController::setRequestsEnabled(bool enabled)
{
    if (enabled == m_requestsEnabled)
        return;
    m_requestsEnabled = enabled;
    if (!enabled) {
        // Without a stored identifier a retry that is still scheduled finds no match when it
        // wakes, so the timer itself needs no cancelling.
        m_scheduledRetryID.reset();
        m_retriesAfterLocationUnknown = 0;
        m_isAuthorizationRequestActive = false;
        m_didIssueAuthorizationRequest = false;
        m_isLocationRequestInFlight = false;
        if (m_manager)
            m_manager->stopUpdatingLocation();
    }
    setStatus(SolarLocationRequestStatus::idle());
}

void SolarLocationController::refreshLocationIfAuthorized(int retriesAfterLocationUnknown)
{
    if (!m_requestsEnabled || m_isLocationRequestInFlight)
        return;
    // Only a standing authorisation starts a silent refresh; "when in use" does not.
    if (m_authorizationStatusProvider() != LocationAuthorizationStatus::authorizedAlways)
        return;
    m_scheduledRetryID.reset();
    m_retriesAfterLocationUnknown = retriesAfterLocationUnknown;
    m_isAuthorizationRequestActive = true;
    m_didIssueAuthorizationRequest = false;
    handleAuthorizationStatus(LocationAuthorizationStatus::authorizedAlways);
}

void SolarLocationController::requestOneTimeLocation()
{
    if (!m_requestsEnabled || m_isLocationRequestInFlight)
        return;
    m_scheduledRetryID.reset();
    // A user's request gets no retry: a "location unknown" failure ends it at once.
    m_retriesAfterLocationUnknown = 0;
    // A request that still waits for an authorisation answer keeps its "already asked" flag, so the
    // prompt is not asked for twice.
    if (!m_isAuthorizationRequestActive)
        m_didIssueAuthorizationRequest = false;
    m_isAuthorizationRequestActive = true;
    handleAuthorizationStatus(m_authorizationStatusProvider());
}

void SolarLocationController::handleAuthorizationStatus(LocationAuthorizationStatus status)
{
    if (!m_requestsEnabled)
        return;
    switch (status) {
    case LocationAuthorizationStatus::restricted:
    case LocationAuthorizationStatus::denied:
        setStatus(SolarLocationRequestStatus::denied());
        m_isAuthorizationRequestActive = false;
        return;
    case LocationAuthorizationStatus::authorizedAlways:
    case LocationAuthorizationStatus::authorizedWhenInUse:
        // A request is already running, so the answer is used up without starting a second one.
        if (m_isLocationRequestInFlight) {
            m_isAuthorizationRequestActive = false;
            return;
        }
        setStatus(SolarLocationRequestStatus::locating());
        m_isAuthorizationRequestActive = false;
        // Set before the call, so that a source answering at once clears the flag after it was
        // set, not before.
        m_isLocationRequestInFlight = true;
        m_requestLocation();
        return;
    case LocationAuthorizationStatus::notDetermined:
        // Still undecided after asking: the request stays active and goes on waiting for a later
        // authorisation change.
        if (m_didIssueAuthorizationRequest)
            return;
        setStatus(SolarLocationRequestStatus::requestingPermission());
        m_didIssueAuthorizationRequest = true;
        m_requestAuthorization(); // the answer arrives as an authorisation change
        return;
    }
    // Reached only by a value outside the cases above, since each of them returns.
    setStatus(SolarLocationRequestStatus::failed(QStringLiteral("Unknown location authorization state")));
    m_isAuthorizationRequestActive = false;
}

void SolarLocationController::locationManagerDidChangeAuthorization(LocationAuthorizationStatus managerStatus)
{
    // Only an answer that a request waits for is acted on.
    if (!m_requestsEnabled || !m_isAuthorizationRequestActive)
        return;
    handleAuthorizationStatus(managerStatus);
}

void SolarLocationController::endRequest()
{
    // The "already asked" flag may stay set here: with no request active, the next one resets it
    // before use.
    m_isAuthorizationRequestActive = false;
    m_isLocationRequestInFlight = false;
    m_retriesAfterLocationUnknown = 0;
    m_scheduledRetryID.reset();
}

void SolarLocationController::locationManagerDidUpdateLocations(const QList<LocationFix> &locations)
{
    if (!m_requestsEnabled)
        return;
    // Only the last fix counts; if it is unusable the request fails, even when earlier entries in
    // the list were valid.
    const std::optional<SolarCoordinates> coordinates =
        locations.isEmpty() ? std::nullopt : SolarCoordinates::make(locations.last().latitude, locations.last().longitude);
    if (!coordinates) {
        setStatus(SolarLocationRequestStatus::failed(QStringLiteral("Location did not contain valid coordinates")));
        endRequest();
        return;
    }
    // The receiver gets the fix before the status turns to resolved, so a status listener runs
    // after the coordinates were handed over.
    if (onCoordinates)
        onCoordinates(*coordinates);
    setStatus(SolarLocationRequestStatus::resolved());
    endRequest();
}

void SolarLocationController::locationManagerDidFail(LocationError error)
{
    if (!m_requestsEnabled)
        return;
    if (error == LocationError::denied)
        setStatus(SolarLocationRequestStatus::denied());
    else
        setStatus(SolarLocationRequestStatus::failed(QStringLiteral("Could not determine location")));
    // Cleared before a retry is scheduled, because refreshLocationIfAuthorized returns early while
    // a request is in flight.
    m_isAuthorizationRequestActive = false;
    m_isLocationRequestInFlight = false;

    if (error == LocationError::locationUnknown && m_retriesAfterLocationUnknown > 0) {
        // A silent refresh starts with 1, so the first failure leaves 0 and schedules a retry;
        // that retry runs with 0, and a second failure falls through to the end.
        const int remaining = --m_retriesAfterLocationUnknown;
        const quint64 id = m_nextRetryID++;
        // Identifiers count up and are not reset, so an outdated action cannot match a newer one.
        // It is stored before scheduling, so even an action run immediately finds its match.
        m_scheduledRetryID = id;
        QPointer<SolarLocationController> self(this);
        m_scheduleRetry([self, id, remaining] {
            if (!self || self->m_scheduledRetryID != id)
                return; // replaced or cleared meanwhile
            // Goes through the full checks again: if the setting is off or the authorisation is no
            // longer "always" by then, nothing is requested.
            self->refreshLocationIfAuthorized(remaining);
        });
        return;
    }
    m_retriesAfterLocationUnknown = 0;
    m_scheduledRetryID.reset();
}

} // namespace quenmira
