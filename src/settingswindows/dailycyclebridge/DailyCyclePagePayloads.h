#pragma once

#include "core/DailyCycleSettings.h"
#include "core/EveningSchedule.h"
#include "core/LearningExample.h"
#include "dailycycle/DailyCycleSnapshot.h"
#include "foundation/Clock.h"

#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

namespace quenmira {

class QuenmiraState;
class DailyCycleController;
class LearningAdjustmentSession;
class EffectSuppressionController;

// The JSON objects the daily-cycle page receives: the whole configuration (applyState), the level
// now (applyCurrent) and the card after a saved correction (showLearningConfirmation). Times of day
// travel as fractional hours with the small hours counted past midnight (01:30 is 25.5), levels as
// percent, flags as booleans. Every builder reads the store, the daily cycle and the learning session
// at the moment it runs.
class DailyCyclePagePayloads
{
public:
    DailyCyclePagePayloads(const QuenmiraState &state, const DailyCycleController &dailyCycleController,
                           const LearningAdjustmentSession &learningAdjustmentSession, Clock nowProvider,
                           TimeZoneSource calendar);

    // Where the page learns why the effects are off while Quenmira is on ("suppression": the tray
    // menu's status text, else null); without it, never.
    void setEffectSuppression(const EffectSuppressionController *controller) { m_effectSuppression = controller; }
    // Whether the desktop shows Quenmira's tray ("trayAvailable"); without it, true.
    void setTrayAvailability(std::function<bool()> isAvailable) { m_isTrayAvailable = std::move(isAvailable); }

    // Page hours of a minute of the day: wrapped into the day, then / 60, plus 24 below 4.0.
    static double pageHours(qint64 minutes);
    // f × 100, not rounded.
    static double percent(double fraction);

    // The manual and automatic profile, learning, room light, coordinates, the suppression text and
    // whether a tray exists, without "current".
    QJsonObject configurationPayload() const;
    // One profile: "schedule" (wake, evening, bedtime), "effectsOffBy" and per effect the time of
    // full effect and the night level. useEffectiveValues takes the automatic schedule and cutoff
    // instead of the manual times and the fixed 06:00; a given profile supplies both effects' ramps
    // and night strengths.
    static QJsonObject profilePayload(const DailyCycleSettings &settings, bool useEffectiveValues,
                                      const std::optional<std::pair<EveningSchedule, EveningSchedule>> &warmthAndDimming);
    // {"enabled": the stored switch, "current": level of the snapshot (the daily cycle's now when absent)}.
    QJsonObject currentPayload(const std::optional<DailyCycleSnapshot> &snapshot = std::nullopt) const;
    // {"warmth", "dimming"} in percent of the snapshot's current level.
    QJsonObject currentLevelPayload(const std::optional<DailyCycleSnapshot> &snapshot = std::nullopt) const;
    // id (upper-case UUID), hour (minute of the day / 60, no past-midnight rule), importance and the
    // confidence label, title and body learned from every stored example.
    QJsonObject confirmationPayload(const LearningExample &example) const;

    // Compact JSON with sorted keys, the text the page receives and signatures compare.
    static QString jsonText(const QJsonObject &payload);

private:
    const QuenmiraState &m_state;
    const DailyCycleController &m_dailyCycleController;
    const LearningAdjustmentSession &m_learningAdjustmentSession;
    Clock m_nowProvider;
    TimeZoneSource m_calendar;
    const EffectSuppressionController *m_effectSuppression = nullptr;
    std::function<bool()> m_isTrayAvailable;
};

} // namespace quenmira
