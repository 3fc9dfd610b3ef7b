#include "dailycycle/DailyCycleSnapshot.h"

namespace quenmira {

DailyCycleSnapshot DailyCycleSnapshot::off(ComfortMode mode)
{
    DailyCycleSnapshot s;
    s.mode = mode;
    return s;
}

QString DailyCycleSnapshot::statusLabel() const
{
    if (!isEnabled)
        return QStringLiteral("Comfort adjustment is off");
    const QString modeWord = mode == ComfortMode::automatic ? QStringLiteral("Automatic") : QStringLiteral("Manual");
    QString phaseWord;
    switch (phase) {
    case DailyCyclePhase::off:
        phaseWord = QStringLiteral("Off");
        break;
    case DailyCyclePhase::manual:
        phaseWord = QStringLiteral("Manual");
        break;
    case DailyCyclePhase::day:
        phaseWord = QStringLiteral("Day");
        break;
    case DailyCyclePhase::night:
        phaseWord = QStringLiteral("Night");
        break;
    case DailyCyclePhase::transitioningToNight:
        phaseWord = QStringLiteral("Transitioning to Night");
        break;
    }
    return modeWord + QStringLiteral(" \u00B7 ") + phaseWord;
}

} // namespace quenmira
