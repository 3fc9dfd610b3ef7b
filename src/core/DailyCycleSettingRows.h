#pragma once

#include "core/ComfortLevel.h"
#include "core/DailyCycleSettings.h"
#include "core/QuenmiraStateKeys.h"
#include "foundation/Json.h"
#include "foundation/UserDefaults.h"

#include <QStringList>

#include <optional>
#include <type_traits>

namespace quenmira {

// One stored number of the daily-cycle settings: the key it is stored under, the field of
// DailyCycleSettings it fills, and its range. Its default is that field of
// DailyCycleSettings::defaults(). Minutes (int) are stored as integers and clamped into the range;
// fractions (double) are stored as numbers, and one that is not finite takes the default before it
// is clamped. Older keys are read in turn while the key itself is absent, and never written; a copy
// key is written with the same value wherever the key is.
template <typename T>
struct DailyCycleSettingRow {
    static_assert(std::is_same_v<T, int> || std::is_same_v<T, double>);
    // What a setter or the store hands in before clamping.
    using Given = std::conditional_t<std::is_same_v<T, int>, qint64, double>;

    const QString &key;
    T &(*field)(DailyCycleSettings &);
    T minimum;
    T maximum;
    QStringList olderKeys = {};
    QStringList copyKeys = {};

    T value(const DailyCycleSettings &settings) const
    {
        DailyCycleSettings copy = settings;
        return field(copy);
    }
    T defaultValue() const { return value(DailyCycleSettings::defaults()); }

    T clamped(Given v) const
    {
        if constexpr (std::is_same_v<T, int>)
            return v < minimum ? minimum : (v > maximum ? maximum : static_cast<int>(v));
        else
            return clampFinite(v, minimum, maximum, defaultValue());
    }

    // The first present of the key and its older keys, converted; absent when none is present or
    // the present one converts to nothing (which still hides the older keys after it).
    std::optional<Given> read(const UserDefaults &d) const
    {
        if (d.contains(key))
            return converted(d, key);
        for (const QString &older : olderKeys)
            if (d.contains(older))
                return converted(d, older);
        return std::nullopt;
    }

    // The stored value clamped; where none of the keys is stored, the value the field holds
    // already, clamped.
    void load(const UserDefaults &d, DailyCycleSettings &s) const
    {
        field(s) = clamped(read(d).value_or(Given(field(s))));
    }

    // Every key of the row in one save.
    void write(UserDefaults &d, const DailyCycleSettings &s) const
    {
        const UserDefaults::Batch batch(&d);
        for (const QString &k : keys())
            store(d, k, value(s));
    }

    // Writes only the keys that do not read as the value already, so a key keeps the type the
    // user wrote it in.
    void writeWhereDifferent(UserDefaults &d, const DailyCycleSettings &s) const
    {
        for (const QString &k : keys())
            if (converted(d, k) != Given(value(s)))
                store(d, k, value(s));
    }

private:
    QStringList keys() const { return QStringList{key} + copyKeys; }

    static std::optional<Given> converted(const UserDefaults &d, const QString &k)
    {
        if constexpr (std::is_same_v<T, int>)
            return d.convertedIntegerValue(k);
        else
            return d.convertedDoubleValue(k);
    }

    static void store(UserDefaults &d, const QString &k, T v)
    {
        if constexpr (std::is_same_v<T, int>)
            d.setInteger(k, v);
        else
            d.setDouble(k, v);
    }
};

// The stored numbers of the daily cycle, one row each.
namespace DailyCycleRows {

using Minutes = DailyCycleSettingRow<int>;
using Fraction = DailyCycleSettingRow<double>;
namespace K = StateKeys;

// The level of the earlier single profile: loaded and shown in diagnostics, never written.
inline const Fraction manualStrength{K::comfortManualStrength, [](DailyCycleSettings &s) -> double & { return s.manual.strength; },
                                     0, ComfortLevel::maximumStrength};
inline const Fraction manualWarmth{K::comfortManualWarmth, [](DailyCycleSettings &s) -> double & { return s.manual.warmth; },
                                   0, 1};

// The manual profile. Its three times are accepted or refused together, never clamped; both
// effects share the evening start.
inline const Minutes bedtime{K::scheduleBedtimeMinutes, [](DailyCycleSettings &s) -> int & { return s.bedtimeMinutes; },
                             0, 1439};
inline const Minutes wakeTime{K::wakeTimeMinutes, [](DailyCycleSettings &s) -> int & { return s.wakeTimeMinutes; },
                              0, 1439, {K::legacyDayStartMinutes}};
inline const Minutes eveningStart{K::scheduleEveningStartMinutes,
                                  [](DailyCycleSettings &s) -> int & { return s.dimming.eveningStartMinutes; },
                                  0,
                                  1439,
                                  {K::dimmingEveningStartMinutes, K::warmthEveningStartMinutes, K::legacyNightStartMinutes},
                                  {K::dimmingEveningStartMinutes, K::warmthEveningStartMinutes}};
inline const Minutes dimmingRampUp{K::dimmingRampUpDurationMinutes,
                                   [](DailyCycleSettings &s) -> int & { return s.dimming.rampUpDurationMinutes; },
                                   0, 180, {K::legacyTransitionDurationMinutes}};
inline const Fraction dimmingNightStrength{K::dimmingNightStrength,
                                           [](DailyCycleSettings &s) -> double & { return s.dimming.nightStrength; },
                                           0, ComfortLevel::maximumStrength, {K::legacyNightStrength}};
inline const Minutes warmthRampUp{K::warmthRampUpDurationMinutes,
                                  [](DailyCycleSettings &s) -> int & { return s.warmth.rampUpDurationMinutes; },
                                  0, 180, {K::legacyTransitionDurationMinutes}};
inline const Fraction warmthNightStrength{K::warmthNightStrength,
                                          [](DailyCycleSettings &s) -> double & { return s.warmth.nightStrength; },
                                          0, 1, {K::legacyNightWarmth}};

// The automatic schedule; its three times likewise.
inline const Minutes automaticBedtime{K::automaticBedtimeMinutes,
                                      [](DailyCycleSettings &s) -> int & { return s.automaticBedtimeMinutes; }, 0, 1439};
inline const Minutes automaticWakeTime{K::automaticWakeTimeMinutes,
                                       [](DailyCycleSettings &s) -> int & { return s.automaticWakeTimeMinutes; }, 0, 1439};
inline const Minutes automaticEveningStart{K::automaticEveningStartMinutes,
                                           [](DailyCycleSettings &s) -> int & { return s.automaticEveningStartMinutes; },
                                           0, 1439};
inline const Minutes automaticMorningCutoff{K::automaticMorningCutoffMinutes,
                                            [](DailyCycleSettings &s) -> int & { return s.automaticMorningCutoffMinutes; },
                                            0, 720};
inline const Minutes automaticRampUp{K::automaticRampUpDurationMinutes,
                                     [](DailyCycleSettings &s) -> int & { return s.automaticRampUpDurationMinutes; },
                                     0, 180};
inline const Fraction automaticDimmingNightStrength{
    K::automaticDimmingNightStrength, [](DailyCycleSettings &s) -> double & { return s.automaticDimmingNightStrength; },
    0, ComfortLevel::maximumStrength};
inline const Fraction automaticWarmthNightStrength{
    K::automaticWarmthNightStrength, [](DailyCycleSettings &s) -> double & { return s.automaticWarmthNightStrength; },
    0, 1};

// Three times of a day that are accepted or refused together, never clamped: a refused schedule
// keeps what the fields hold as a whole. Accepted times are wrapped into a day.
struct Schedule {
    const Minutes &bedtime;
    const Minutes &wakeTime;
    const Minutes &eveningStart;

    bool holds(const Minutes &row) const { return &row == &bedtime || &row == &wakeTime || &row == &eveningStart; }

    void load(const UserDefaults &d, DailyCycleSettings &s) const
    {
        const qint64 b = bedtime.read(d).value_or(bedtime.field(s));
        const qint64 w = wakeTime.read(d).value_or(wakeTime.field(s));
        const qint64 e = eveningStart.read(d).value_or(eveningStart.field(s));
        if (!DailyCycleSettings::isValidSchedule(b, w, e))
            return;
        bedtime.field(s) = DailyCycleSettings::wrapMinutesOfDay(b);
        wakeTime.field(s) = DailyCycleSettings::wrapMinutesOfDay(w);
        eveningStart.field(s) = DailyCycleSettings::wrapMinutesOfDay(e);
    }
};

inline const Schedule manualSchedule{bedtime, wakeTime, eveningStart};
inline const Schedule automaticSchedule{automaticBedtime, automaticWakeTime, automaticEveningStart};

// The seven rows of the automatic profile, in the order they are written.
template <typename Visit>
void forEachAutomaticRow(Visit visit)
{
    visit(automaticBedtime);
    visit(automaticWakeTime);
    visit(automaticEveningStart);
    visit(automaticMorningCutoff);
    visit(automaticRampUp);
    visit(automaticDimmingNightStrength);
    visit(automaticWarmthNightStrength);
}

// The rows of the manual profile, in the order they are written. Their times are the manual
// schedule; both effects share its evening start.
template <typename Visit>
void forEachManualProfileRow(Visit visit)
{
    visit(bedtime);
    visit(wakeTime);
    visit(eveningStart);
    visit(dimmingRampUp);
    visit(dimmingNightStrength);
    visit(warmthRampUp);
    visit(warmthNightStrength);
}

} // namespace DailyCycleRows

} // namespace quenmira
