/*
 * Switches the login item through the service and mirrors the outcome in a cached status and error
 * text. Decisions rest on a fresh reading from the service, not on the cache. Once constructed,
 * the cache changes only in the two publish methods, which store before they signal, so a slot
 * that calls the getters sees the new value.
 */
#include "app/LaunchAtLoginController.h"

namespace quenmira {

// The service must not be null: its status is read here, which works because m_service is declared
// before m_status.
LaunchAtLoginController::LaunchAtLoginController(std::unique_ptr<LaunchAtLoginServing> service,
                                                 std::function<void()> openSystemSettings, QObject *parent)
    : QObject(parent)
    , m_service(std::move(service))
    , m_openSystemSettings(std::move(openSystemSettings))
    , m_status(m_service->status())
{
}

LaunchAtLoginController::~LaunchAtLoginController() = default;

void LaunchAtLoginController::setEnabled(bool enabled)
{
    publishErrorMessage(std::nullopt);
    const LaunchAtLoginStatus current = m_service->status();
    std::optional<QString> failure;
    if (enabled) {
        switch (current) {
        case LaunchAtLoginStatus::enabled:
            break;
        case LaunchAtLoginStatus::requiresApproval:
            openSystemSettings();
            break;
        case LaunchAtLoginStatus::disabled:
        case LaunchAtLoginStatus::unavailable:
            failure = m_service->registerItem();
            break;
        }
    } else if (current != LaunchAtLoginStatus::disabled) {
        // Pending approval and unavailable are unregistered too; only disabled counts as already
        // off.
        failure = m_service->unregisterItem();
    }
    if (failure)
        publishErrorMessage(failure);
    // Signalled even when nothing changed or the request failed, unlike in refresh().
    publishStatus(m_service->status());
}

void LaunchAtLoginController::refresh()
{
    const LaunchAtLoginStatus current = m_service->status();
    if (current != m_status)
        publishStatus(current);
    if ((current == LaunchAtLoginStatus::disabled || current == LaunchAtLoginStatus::enabled) && m_errorMessage)
        publishErrorMessage(std::nullopt);
}

void LaunchAtLoginController::openSystemSettings()
{
    if (m_openSystemSettings)
        m_openSystemSettings();
}

void LaunchAtLoginController::publishStatus(LaunchAtLoginStatus status)
{
    m_status = status;
    Q_EMIT statusChanged(status);
}

void LaunchAtLoginController::publishErrorMessage(std::optional<QString> message)
{
    m_errorMessage = std::move(message);
    Q_EMIT errorMessageChanged(m_errorMessage);
}

} // namespace quenmira
