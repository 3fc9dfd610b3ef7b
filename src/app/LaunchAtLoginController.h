#pragma once

#include "core/LaunchAtLoginServing.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace quenmira {

// Owns the launch-at-login switch for the menu: publishes the registration status and the text of
// the last failure, registers or unregisters on request. Nothing is stored by the application:
// the status is read back from the service after every change and on every refresh.
class LaunchAtLoginController : public QObject
{
    Q_OBJECT
public:
    LaunchAtLoginController(std::unique_ptr<LaunchAtLoginServing> service, std::function<void()> openSystemSettings,
                            QObject *parent = nullptr);
    ~LaunchAtLoginController() override;

    LaunchAtLoginStatus status() const { return m_status; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }

    // Asks for the registration to be on or off. While approval is pending, switching on opens
    // the place where the user approves instead of registering again.
    void setEnabled(bool enabled);
    // Re-reads the status; publishes only a change. A status of disabled or enabled clears an
    // earlier error text.
    void refresh();
    // Opens the system's settings for login items (the menu's "Allow Launch at Login…").
    void openSystemSettings();

Q_SIGNALS:
    void statusChanged(quenmira::LaunchAtLoginStatus status);
    void errorMessageChanged(const std::optional<QString> &message);

private:
    void publishStatus(LaunchAtLoginStatus status);
    void publishErrorMessage(std::optional<QString> message);

    std::unique_ptr<LaunchAtLoginServing> m_service;
    std::function<void()> m_openSystemSettings;
    LaunchAtLoginStatus m_status;
    std::optional<QString> m_errorMessage;
};

} // namespace quenmira
