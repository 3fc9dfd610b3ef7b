#pragma once

#include "foundation/Clock.h"

#include <QDateTime>
#include <QObject>

#include <optional>

namespace quenmira {

class UserDefaults;

// Checks for new versions: asks once for permission, then checks automatically at most once a day.
// For now it decides when a check is due and publishes the permission prompt; the feed client
// that performs the check comes with the updates work.
class UpdateController : public QObject
{
    Q_OBJECT
public:
    enum class Prompt { none, permission };

    UpdateController(UserDefaults &userDefaults, QString installedVersion, qint64 installedBuild, QString systemVersion,
                     Clock now, QObject *parent = nullptr);

    QString installedVersion() const { return m_installedVersion; }
    qint64 installedBuild() const { return m_installedBuild; }
    QString systemVersion() const { return m_systemVersion; }
    bool automaticChecksEnabled() const { return m_automaticChecksEnabled; }
    std::optional<QDateTime> lastSuccessfulCheck() const { return m_lastSuccessfulCheck; }
    Prompt prompt() const { return m_prompt; }
    bool isStarted() const { return m_started; }
    // How many automatic checks were due when asked (the check itself is not performed yet).
    int dueAutomaticChecks() const { return m_dueAutomaticChecks; }

    // Runs once: checks when due once permission was answered, otherwise asks for permission.
    void start();
    // Starts an automatic check when automatic checks are on, permission was answered and the
    // last attempt is a day old, in the future or missing.
    void checkIfDue();

Q_SIGNALS:
    void promptChanged(quenmira::UpdateController::Prompt prompt);

private:
    UserDefaults &m_userDefaults;
    QString m_installedVersion;
    qint64 m_installedBuild;
    QString m_systemVersion;
    Clock m_now;
    bool m_automaticChecksEnabled;
    std::optional<QDateTime> m_lastSuccessfulCheck;
    Prompt m_prompt = Prompt::none;
    bool m_started = false;
    int m_dueAutomaticChecks = 0;
};

} // namespace quenmira
