/*
 * Turns the reasons for suppression into one line of text, with a pause taking precedence over an
 * excluded application. Minutes are counted from evaluatedAt, not the current time, so the text
 * advances only with a new snapshot.
 */
#include "dailycycle/EffectSuppressionSnapshot.h"

#include <algorithm>
#include <cmath>

namespace quenmira {

std::optional<QString> EffectSuppressionSnapshot::statusLabel() const
{
    if (pause) {
        if (pause->kind == TemporaryPauseState::Case::untilApplicationSwitch)
            return QStringLiteral("Paused \u00B7 until app switch");
        const double remainingSeconds = std::max<qint64>(0, evaluatedAt.msecsTo(pause->until)) / 1000.0;
        // 90 s left gives 2 and 60 s gives 1; an overdue pause is held at 0 s and still shows 1.
        const qint64 minutes = std::max<qint64>(1, qint64(std::ceil(remainingSeconds / 60.0)));
        return QStringLiteral("Paused \u00B7 %1 min left").arg(minutes);
    }
    if (excludedApplication)
        return QStringLiteral("Effects off \u00B7 ") + excludedApplication->displayName();
    return std::nullopt;
}

} // namespace quenmira
