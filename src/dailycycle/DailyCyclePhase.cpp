#include "dailycycle/DailyCyclePhase.h"

#include <array>

namespace quenmira {

namespace {

constexpr std::array allPhases{DailyCyclePhase::off, DailyCyclePhase::manual, DailyCyclePhase::day,
                               DailyCyclePhase::night, DailyCyclePhase::transitioningToNight};

} // namespace

QString rawValue(DailyCyclePhase phase)
{
    switch (phase) {
    case DailyCyclePhase::off:
        return QStringLiteral("off");
    case DailyCyclePhase::manual:
        return QStringLiteral("manual");
    case DailyCyclePhase::day:
        return QStringLiteral("day");
    case DailyCyclePhase::night:
        return QStringLiteral("night");
    case DailyCyclePhase::transitioningToNight:
        return QStringLiteral("transitioningToNight");
    }
    return {};
}

std::optional<DailyCyclePhase> dailyCyclePhaseFromRawValue(QStringView raw)
{
    for (DailyCyclePhase phase : allPhases)
        if (rawValue(phase) == raw)
            return phase;
    return std::nullopt;
}

} // namespace quenmira
