#pragma once

#include <QObject>
#include <QPointer>

namespace quenmira {

class QuenmiraState;
class DailyCycleController;
class EffectSuppressionController;
class LearningAdjustmentSession;

// Carries out automation requests on the application's controllers. For now it only holds them;
// the requests themselves arrive with the automation inbox.
class QuenmiraAutomationService : public QObject
{
    Q_OBJECT
public:
    QuenmiraAutomationService(QuenmiraState *state, DailyCycleController *dailyCycleController,
                              EffectSuppressionController *effectSuppressionController,
                              LearningAdjustmentSession *learningSession, QObject *parent = nullptr);

    LearningAdjustmentSession *learningSession() const { return m_learningSession; }
    QuenmiraState *state() const { return m_state; }
    DailyCycleController *dailyCycleController() const { return m_dailyCycleController; }
    EffectSuppressionController *effectSuppressionController() const { return m_effectSuppressionController; }

private:
    LearningAdjustmentSession *m_learningSession;
    QuenmiraState *m_state;
    DailyCycleController *m_dailyCycleController;
    EffectSuppressionController *m_effectSuppressionController;
};

// The process-wide way in for callers outside the application's own objects (the D-Bus intents):
// a weak reference to the running automation service, set once by the composition root.
struct QuenmiraAutomationRegistry {
    static QPointer<QuenmiraAutomationService> service;
};

} // namespace quenmira
