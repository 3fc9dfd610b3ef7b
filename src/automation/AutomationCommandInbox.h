#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace quenmira {

class QuenmiraAutomationService;
class UserDefaults;

// The token-protected file inbox through which local agents and scripts reach the automation
// service. Nothing is created, read or watched until start().
class AutomationCommandInbox : public QObject
{
    Q_OBJECT
public:
    // directory: the inbox folder; absent = "Quenmira/Automation" in $XDG_RUNTIME_DIR.
    AutomationCommandInbox(QuenmiraAutomationService *service, UserDefaults &userDefaults,
                           std::optional<QString> directory = std::nullopt, QObject *parent = nullptr);

    static QString defaultDirectory();

    QString directory() const { return m_directory; }
    QString tokenPath() const { return m_directory + QStringLiteral("/token"); }
    bool isEnabled() const { return m_isEnabled; }

    // Starts watching the folder; does nothing when it is already watched.
    void start();
    bool isWatching() const { return m_isWatching; }

Q_SIGNALS:
    void isEnabledChanged(bool enabled);

private:
    QuenmiraAutomationService *m_service;
    UserDefaults &m_userDefaults;
    QString m_directory;
    bool m_isEnabled;
    bool m_isWatching = false;
};

} // namespace quenmira
