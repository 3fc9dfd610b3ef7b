/*
 * Sets the window's title and sizes and fills it with one centred label. The constructor stores
 * the pointers it is given without dereferencing them or taking ownership; the layout and the
 * label belong to this widget and are deleted with it.
 */
#include "settingswindows/ui/AdvancedSettingsView.h"

#include <QLabel>
#include <QVBoxLayout>

namespace quenmira {

AdvancedSettingsView::AdvancedSettingsView(QuenmiraState *state, DailyCycleController *dailyCycleController,
                                           UniformDisplayDimmingController *displayDimmingController,
                                           SolarLocationController *solarLocationController,
                                           TemporalDitheringController *temporalDitheringController,
                                           UpdateController *updateController,
                                           AutomationCommandInbox *automationCommandInbox,
                                           LearningAdjustmentSession *learningAdjustmentSession, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_dailyCycleController(dailyCycleController)
    , m_displayDimmingController(displayDimmingController)
    , m_solarLocationController(solarLocationController)
    , m_temporalDitheringController(temporalDitheringController)
    , m_updateController(updateController)
    , m_automationCommandInbox(automationCommandInbox)
    , m_learningAdjustmentSession(learningAdjustmentSession)
{
    setWindowTitle(windowTitleText());
    // The default size of 820 × 640 lies above this minimum of 760 × 560 in both directions, so
    // the resize below isn't enlarged by it.
    setMinimumSize(minimumContentSize());
    resize(defaultSize());
    // The tabbed pages come with the settings windows; until then the window says so.
    auto *layout = new QVBoxLayout(this);
    // The layout stretches the label over the whole window, so the alignment is what puts the text
    // in the middle.
    auto *label = new QLabel(QStringLiteral("The advanced settings are not available yet."), this);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}

} // namespace quenmira
