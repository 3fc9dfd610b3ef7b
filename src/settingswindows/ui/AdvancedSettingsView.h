/*
 * Declares the widget that fills the advanced settings window. It keeps pointers to the
 * application's state and controllers, and gives its title and sizes as static functions, so they
 * can be read without an instance; the constructor applies them itself.
 */
#pragma once

#include <QWidget>

namespace quenmira {

// Forward declarations are enough for the pointers held here; a source file that calls into these
// classes has to include their headers.
class QuenmiraState;
class DailyCycleController;
class UniformDisplayDimmingController;
class SolarLocationController;
class TemporalDitheringController;
class UpdateController;
class AutomationCommandInbox;
class LearningAdjustmentSession;

// The content of the "Advanced Settings" window, built from the composition root's objects.
class AdvancedSettingsView : public QWidget
{
    Q_OBJECT
public:
    AdvancedSettingsView(QuenmiraState *state, DailyCycleController *dailyCycleController,
                         UniformDisplayDimmingController *displayDimmingController,
                         SolarLocationController *solarLocationController,
                         TemporalDitheringController *temporalDitheringController, UpdateController *updateController,
                         AutomationCommandInbox *automationCommandInbox,
                         LearningAdjustmentSession *learningAdjustmentSession, QWidget *parent = nullptr);

    static QString windowTitleText() { return QStringLiteral("Advanced Settings"); }
    static QSize defaultSize() { return {820, 640}; }
    // Keep this no larger than defaultSize() in either direction, or the first resize would be
    // raised to it.
    static QSize minimumContentSize() { return {760, 560}; }

private:
    // Borrowed pointers: the view doesn't delete them, so they must stay alive for as long as it
    // uses them.
    QuenmiraState *m_state;
    DailyCycleController *m_dailyCycleController;
    UniformDisplayDimmingController *m_displayDimmingController;
    SolarLocationController *m_solarLocationController;
    TemporalDitheringController *m_temporalDitheringController;
    UpdateController *m_updateController;
    AutomationCommandInbox *m_automationCommandInbox;
    LearningAdjustmentSession *m_learningAdjustmentSession;
};

} // namespace quenmira
