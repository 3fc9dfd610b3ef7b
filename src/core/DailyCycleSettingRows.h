#pragma once

#include "core/ComfortLevel.h"
#include "core/DailyCycleSettings.h"
#include "core/QuenmiraStateKeys.h"
#include "foundation/EnumRows.h"
#include "foundation/Json.h"
#include "foundation/UserDefaults.h"

#include <QStringList>

#include <cstddef>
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

// The manual profile.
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

// The automatic profile.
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

// The three times of a profile's schedule. They are read, accepted or refused together, never
// clamped: a refused schedule keeps what the fields hold as a whole. Accepted times are wrapped
// into a day.
enum class ScheduleTime { bedtime, wakeTime, eveningStart };

struct ScheduleTimes {
    qint64 bedtime = 0;
    qint64 wakeTime = 0;
    qint64 eveningStart = 0;

    qint64 &operator[](ScheduleTime time)
    {
        switch (time) {
        case ScheduleTime::bedtime:
            return bedtime;
        case ScheduleTime::wakeTime:
            return wakeTime;
        case ScheduleTime::eveningStart:
            return eveningStart;
        }
        return bedtime;
    }
    bool isValid() const { return DailyCycleSettings::isValidSchedule(bedtime, wakeTime, eveningStart); }
};

// One row of a profile's list: a stored number and, for a time of the profile's schedule, which.
struct ProfileRow {
    enum class Kind { minutes, fraction };

    constexpr ProfileRow(const Minutes &row, std::optional<ScheduleTime> time = std::nullopt)
        : kind(Kind::minutes), minutes(&row), time(time)
    {
    }
    constexpr ProfileRow(const Fraction &row) : kind(Kind::fraction), fraction(&row) {}

    Kind kind;
    const Minutes *minutes = nullptr;
    const Fraction *fraction = nullptr;
    std::optional<ScheduleTime> time;

    template <typename Visit>
    void visit(Visit visit) const
    {
        if (kind == Kind::minutes)
            visit(*minutes);
        else
            visit(*fraction);
    }
};

// The times of the schedule of a profile's rows, as the settings hold them.
template <typename Rows>
ScheduleTimes scheduleTimes(const Rows &rows, const DailyCycleSettings &s)
{
    ScheduleTimes times;
    for (const ProfileRow &row : rows)
        if (row.time)
            times[*row.time] = row.minutes->value(s);
    return times;
}

// Loads a profile's rows into s: the times of its schedule together, every other row alone.
template <typename Rows>
void loadProfile(const Rows &rows, const UserDefaults &d, DailyCycleSettings &s)
{
    ScheduleTimes times;
    for (const ProfileRow &row : rows) {
        if (row.time)
            times[*row.time] = row.minutes->read(d).value_or(row.minutes->field(s));
        else
            row.visit([&](const auto &r) { r.load(d, s); });
    }
    if (!times.isValid())
        return;
    for (const ProfileRow &row : rows)
        if (row.time)
            row.minutes->field(s) = DailyCycleSettings::wrapMinutesOfDay(times[*row.time]);
}

// Whether a profile's list holds each time of the schedule once.
template <typename Rows>
constexpr bool holdsEachScheduleTimeOnce(const Rows &rows)
{
    for (const ScheduleTime time : {ScheduleTime::bedtime, ScheduleTime::wakeTime, ScheduleTime::eveningStart}) {
        int count = 0;
        for (const ProfileRow &row : rows)
            count += row.time == time ? 1 : 0;
        if (count != 1)
            return false;
    }
    return true;
}

// The stored numbers of the automatic profile. A new one gets an enumerator before count and its
// row in the same place below: the store loads, restores, rewrites and writes every row of that
// list, and the Automatic tab shows each row that does not say otherwise.
enum class AutomaticRow {
    bedtime,
    wakeTime,
    eveningStart,
    morningCutoff,
    rampUp,
    dimmingNightStrength,
    warmthNightStrength,
    count
};
enum class OnAutomaticTab { shown, notShown };

struct AutomaticProfileRow : ProfileRow {
    constexpr AutomaticProfileRow(AutomaticRow id, const ProfileRow &row, OnAutomaticTab tab = OnAutomaticTab::shown)
        : ProfileRow(row), id(id), tab(tab)
    {
    }

    AutomaticRow id;
    OnAutomaticTab tab;
};

// In the order of AutomaticRow, which is the order they are written.
inline constexpr AutomaticProfileRow automaticRows[] = {
    {AutomaticRow::bedtime, {automaticBedtime, ScheduleTime::bedtime}},
    {AutomaticRow::wakeTime, {automaticWakeTime, ScheduleTime::wakeTime}},
    {AutomaticRow::eveningStart, {automaticEveningStart, ScheduleTime::eveningStart}},
    {AutomaticRow::morningCutoff, automaticMorningCutoff},
    {AutomaticRow::rampUp, automaticRampUp},
    {AutomaticRow::dimmingNightStrength, automaticDimmingNightStrength},
    {AutomaticRow::warmthNightStrength, automaticWarmthNightStrength},
};
static_assert(rowsInEnumOrder<&AutomaticProfileRow::id>(automaticRows, AutomaticRow::count));
static_assert(holdsEachScheduleTimeOnce(automaticRows));

constexpr const AutomaticProfileRow &automaticRow(AutomaticRow id)
{
    return automaticRows[std::size_t(id)];
}

// The stored numbers of the manual profile, in the order they are written. Both effects share the
// evening start of its schedule.
inline constexpr ProfileRow manualProfileRows[] = {
    {bedtime, ScheduleTime::bedtime},
    {wakeTime, ScheduleTime::wakeTime},
    {eveningStart, ScheduleTime::eveningStart},
    dimmingRampUp,
    dimmingNightStrength,
    warmthRampUp,
    warmthNightStrength,
};
static_assert(holdsEachScheduleTimeOnce(manualProfileRows));

// Calls visit with the stored number of each row of the automatic profile, in the order they are
// written.
template <typename Visit>
void forEachAutomaticRow(Visit visit)
{
    for (const ProfileRow &row : automaticRows)
        row.visit(visit);
}

// Likewise for the manual profile.
template <typename Visit>
void forEachManualProfileRow(Visit visit)
{
    for (const ProfileRow &row : manualProfileRows)
        row.visit(visit);
}

} // namespace DailyCycleRows

} // namespace quenmira
