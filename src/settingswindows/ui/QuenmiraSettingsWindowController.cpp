#include "settingswindows/ui/QuenmiraSettingsWindowController.h"

#include <QLabel>
#include <QVBoxLayout>

namespace quenmira {

QuenmiraSettingsWindowController::QuenmiraSettingsWindowController(QuenmiraState *state,
                                                                   DailyCycleController *dailyCycleController,
                                                                   SolarLocationController *solarLocationController,
                                                                   LearningAdjustmentSession *learningAdjustmentSession,
                                                                   QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_dailyCycleController(dailyCycleController)
    , m_solarLocationController(solarLocationController)
    , m_learningAdjustmentSession(learningAdjustmentSession)
{
}

QuenmiraSettingsWindowController::~QuenmiraSettingsWindowController()
{
    delete m_window;
}

void QuenmiraSettingsWindowController::show()
{
    if (!m_window) {
        // The daily-cycle page comes with the settings windows; until then the window says so.
        m_window = new QWidget;
        m_window->setWindowTitle(windowTitleText());
        auto *layout = new QVBoxLayout(m_window);
        layout->addWidget(new QLabel(QStringLiteral("The daily-cycle settings are not available yet."), m_window));
        m_window->resize(700, 380);
    }
    m_window->showNormal();
    m_window->raise();
    m_window->activateWindow();
}

} // namespace quenmira
