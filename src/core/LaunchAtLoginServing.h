#pragma once

#include <QString>

#include <optional>

namespace quenmira {

// Whether the application starts when the user logs in.
enum class LaunchAtLoginStatus {
    disabled,          // not registered
    enabled,           // registered and allowed to run at login
    requiresApproval,  // registered, waiting for the user's approval
    unavailable,       // the mechanism cannot be used for this application
};

// The login-item mechanism. register/unregister return an error text the user can read when
// they fail, nothing when they succeed.
class LaunchAtLoginServing
{
public:
    virtual ~LaunchAtLoginServing() = default;
    // Read anew at every call.
    virtual LaunchAtLoginStatus status() const = 0;
    [[nodiscard]] virtual std::optional<QString> registerItem() = 0;
    [[nodiscard]] virtual std::optional<QString> unregisterItem() = 0;
};

} // namespace quenmira
