#include "automation/QuenmiraAutomationService.h"

namespace quenmira {

QPointer<QuenmiraAutomationService> QuenmiraAutomationRegistry::service;

QuenmiraAutomationService::QuenmiraAutomationService(QuenmiraState *state, DailyCycleController *dailyCycleController,
                                                     EffectSuppressionController *effectSuppressionController,
                                                     LearningAdjustmentSession *learningSession, QObject *parent)
    : QObject(parent)
    , m_learningSession(learningSession)
    , m_state(state)
    , m_dailyCycleController(dailyCycleController)
    , m_effectSuppressionController(effectSuppressionController)
{
}

} // namespace quenmira
