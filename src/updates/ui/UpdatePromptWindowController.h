#pragma once

#include "updates/UpdateController.h"

#include <QObject>

#include <optional>

namespace quenmira {

// Shows the window that matches each prompt the update controller publishes.
class UpdatePromptWindowController : public QObject
{
    Q_OBJECT
public:
    explicit UpdatePromptWindowController(UpdateController *controller, QObject *parent = nullptr);

    std::optional<UpdateController::Prompt> shownPrompt() const { return m_shown; }

private:
    void show(const std::optional<UpdateController::Prompt> &prompt);

    UpdateController *m_controller;
    std::optional<UpdateController::Prompt> m_shown;
};

} // namespace quenmira
