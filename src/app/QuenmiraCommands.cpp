/*
 * Logs a quit request, then calls the callback given at construction; with an empty callback only
 * the log entry remains.
 */
#include "app/QuenmiraCommands.h"

#include "foundation/Logging.h"

namespace quenmira {

QuenmiraCommands::QuenmiraCommands(std::function<void()> terminate) : m_terminate(std::move(terminate)) {}

void QuenmiraCommands::quit()
{
    qCInfo(lcCommands, "Quit requested");
    if (m_terminate)
        m_terminate();
}

} // namespace quenmira
