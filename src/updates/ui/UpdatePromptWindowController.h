#pragma once

#include "updates/UpdateController.h"

#include <QObject>

namespace quenmira {

// Shows the window that matches each prompt the update controller publishes.
class UpdatePromptWindowController : public QObject
{
    Q_OBJECT
public:
    explicit UpdatePromptWindowController(UpdateController *controller, QObject *parent = nullptr);

    UpdateController::Prompt shownPrompt() const { return m_shown; }

private:
    void show(UpdateController::Prompt prompt);

    UpdateController *m_controller;
    UpdateController::Prompt m_shown = UpdateController::Prompt::none;
};

} // namespace quenmira
