#pragma once

#include "foundation/EnumRows.h"

#include <QString>

#include <optional>

namespace quenmira {

// How readily the (inactive) content protection would engage. A new value goes before `count`,
// with its row below.
enum class ActivationSensitivity { conservative, balanced, eager, count };
// How quickly it would engage. A new value goes before `count`, with its row below.
enum class ActivationSpeed { deliberate, balanced, fast, count };

struct ActivationSensitivityRow {
    ActivationSensitivity sensitivity;
    QStringView rawString; // as stored
};
struct ActivationSpeedRow {
    ActivationSpeed speed;
    QStringView rawString; // as stored
};

// Every value, in the order of its enumeration: a missing or misplaced row does not compile.
inline constexpr ActivationSensitivityRow activationSensitivityRows[] = {
    {ActivationSensitivity::conservative, u"conservative"},
    {ActivationSensitivity::balanced, u"balanced"},
    {ActivationSensitivity::eager, u"eager"},
};
static_assert(rowsInEnumOrder<&ActivationSensitivityRow::sensitivity>(activationSensitivityRows,
                                                                      ActivationSensitivity::count));
inline constexpr ActivationSpeedRow activationSpeedRows[] = {
    {ActivationSpeed::deliberate, u"deliberate"},
    {ActivationSpeed::balanced, u"balanced"},
    {ActivationSpeed::fast, u"fast"},
};
static_assert(rowsInEnumOrder<&ActivationSpeedRow::speed>(activationSpeedRows, ActivationSpeed::count));

// Their rows' raw strings; empty for `count`.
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
