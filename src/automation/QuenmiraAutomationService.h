#pragma once

#include "automation/QuenmiraAutomationError.h"
#include "automation/QuenmiraAutomationRequest.h"
#include "automation/QuenmiraAutomationResponse.h"
#include "core/ComfortMode.h"

#include <QObject>

#include <variant>

namespace quenmira {

class QuenmiraState;
class DailyCycleController;
class DailyCycleSettingsFlow;
class EffectSuppressionController;
class LearningAdjustmentSession;

// The status after a command, or why the command was refused.
using QuenmiraAutomationOutcome = std::variant<QuenmiraAutomationStatus, QuenmiraAutomationError>;

// The one place where an automation command (from the file inbox or the D-Bus intents) becomes a
// change of Quenmira's state: it checks the command, applies it through the same store setters and
// controllers as the menu and the settings pages, and answers with a fresh status. Every operation
// runs to completion synchronously on the main thread. It holds no state of its own.
class QuenmiraAutomationService : public QObject
{
    Q_OBJECT
public:
    QuenmiraAutomationService(QuenmiraState *state, DailyCycleController *dailyCycleController,
                              DailyCycleSettingsFlow *settingsFlow,
                              EffectSuppressionController *effectSuppressionController,
                              LearningAdjustmentSession *learningSession, QObject *parent = nullptr);

    LearningAdjustmentSession *learningSession() const { return m_learningSession; }
    QuenmiraState *state() const { return m_state; }
    DailyCycleController *dailyCycleController() const { return m_dailyCycleController; }
    EffectSuppressionController *effectSuppressionController() const { return m_effectSuppressionController; }

    // The level is the pending Learning correction's when there is one, else the level shown now.
    QuenmiraAutomationStatus status() const;
    // Switching on leaves a running suppression alone; switching off drops a pending correction.
    // The daily cycle takes the switch also when it was already set: Off while off ends a preview.
    QuenmiraAutomationStatus setEnabled(bool enabled);
    // Never switches the effects on. The daily cycle shows the mode's level at once, also when the
    // mode was already set.
    QuenmiraAutomationStatus setMode(ComfortMode mode);
    // percent / 100, clamped; a non-finite percent is refused.
    QuenmiraAutomationOutcome setLevel(QuenmiraAutomationEffect effect, double percent);
    // The effect's level plus percentagePoints / 100. The level it starts from is the pending
    // correction's, else, on the Learning path, the level the cycle is heading for, else the stored
    // night strength of the current mode (never the level of the hour, which is 0 at noon).
    QuenmiraAutomationOutcome adjustLevel(QuenmiraAutomationEffect effect, double percentagePoints);
    // minimumPauseMinutes to maximumPauseMinutes.
    QuenmiraAutomationOutcome pause(qint64 minutes);
    QuenmiraAutomationStatus resume();

    // One whole request (token and access already checked by the caller); never fails itself:
    // a refusal becomes a reply with success false and the status after the failure.
    QuenmiraAutomationResponse execute(const QuenmiraAutomationRequest &request);

private:
    std::optional<QuenmiraAutomationError> ensureEnabledForAdjustment();
    std::optional<QuenmiraAutomationError> suppressionError() const;
    bool isOnLearningPath() const;
    QuenmiraAutomationOutcome changeLevel(QuenmiraAutomationEffect effect, double desired);
    QuenmiraAutomationOutcome dispatch(const QuenmiraAutomationRequest &request);

    LearningAdjustmentSession *m_learningSession;
    QuenmiraState *m_state;
    DailyCycleController *m_dailyCycleController;
    DailyCycleSettingsFlow *m_settingsFlow;
    EffectSuppressionController *m_effectSuppressionController;
};

} // namespace quenmira
