#include "updates/ui/UpdatePromptWindowController.h"

namespace quenmira {

UpdatePromptWindowController::UpdatePromptWindowController(UpdateController *controller, QObject *parent)
    : QObject(parent), m_controller(controller)
{
    connect(m_controller, &UpdateController::promptChanged, this, [this] { show(m_controller->prompt()); });
}

void UpdatePromptWindowController::show(const std::optional<UpdateController::Prompt> &prompt)
{
    // Consecutive duplicates are ignored; the prompt windows come with the updates pages.
    if (prompt == m_shown)
        return;
    m_shown = prompt;
}

} // namespace quenmira
