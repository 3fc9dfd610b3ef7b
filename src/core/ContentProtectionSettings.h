#pragma once

#include <QString>

#include <array>
#include <optional>

namespace quenmira {

// How readily the (inactive) content protection would engage.
enum class ActivationSensitivity { conservative, balanced, eager };
// How quickly it would engage.
enum class ActivationSpeed { deliberate, balanced, fast };

inline constexpr std::array<ActivationSensitivity, 3> allActivationSensitivities{
    ActivationSensitivity::conservative, ActivationSensitivity::balanced, ActivationSensitivity::eager};
inline constexpr std::array<ActivationSpeed, 3> allActivationSpeeds{
    ActivationSpeed::deliberate, ActivationSpeed::balanced, ActivationSpeed::fast};

QString rawString(ActivationSensitivity value);
QString rawString(ActivationSpeed value);
std::optional<ActivationSensitivity> activationSensitivityFromRawString(const QString &raw);
std::optional<ActivationSpeed> activationSpeedFromRawString(const QString &raw);

// Settings of the inactive content-protection feature: loaded and published by the store, never
// changed or written.
struct ContentProtectionSettings {
    ActivationSensitivity activationSensitivity = ActivationSensitivity::balanced;
    double overlayOpacity = 0.4; // 0..0.8
    double warmth = 0;           // 0..1
    ActivationSpeed activationSpeed = ActivationSpeed::balanced;

    bool operator==(const ContentProtectionSettings &) const = default;
};

} // namespace quenmira
