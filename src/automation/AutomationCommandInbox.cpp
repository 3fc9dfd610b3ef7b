#include "automation/AutomationCommandInbox.h"

#include "foundation/UserDefaults.h"

#include <QStandardPaths>

namespace quenmira {

AutomationCommandInbox::AutomationCommandInbox(QuenmiraAutomationService *service, UserDefaults &userDefaults,
                                               std::optional<QString> directory, QObject *parent)
    : QObject(parent)
    , m_service(service)
    , m_userDefaults(userDefaults)
    , m_directory(directory.value_or(defaultDirectory()))
    , m_isEnabled(userDefaults.boolValue(QStringLiteral("automation.agentAccessEnabled")).value_or(false))
{
}

QString AutomationCommandInbox::defaultDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QStringLiteral("/Quenmira/Automation");
}

void AutomationCommandInbox::start()
{
    if (m_isWatching)
        return;
    // Requests are served once the inbox's file handling is in place; until then starting only
    // marks the inbox as started.
    m_isWatching = true;
}

} // namespace quenmira
