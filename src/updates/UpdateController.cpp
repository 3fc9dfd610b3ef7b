#include "updates/UpdateController.h"

#include "foundation/UserDefaults.h"

namespace quenmira {

UpdateController::UpdateController(UserDefaults &userDefaults, QString installedVersion, qint64 installedBuild,
                                   QString systemVersion, Clock now, QObject *parent)
    : QObject(parent)
    , m_userDefaults(userDefaults)
    , m_installedVersion(std::move(installedVersion))
    , m_installedBuild(installedBuild)
    , m_systemVersion(std::move(systemVersion))
    , m_now(std::move(now))
    , m_automaticChecksEnabled(userDefaults.boolValue(QStringLiteral("updates.automatic")).value_or(false))
    , m_lastSuccessfulCheck(userDefaults.dateValue(QStringLiteral("updates.lastSuccess")))
{
}

void UpdateController::start()
{
    if (m_started)
        return;
    m_started = true;
    if (m_userDefaults.boolValue(QStringLiteral("updates.permissionAnswered")).value_or(false)) {
        checkIfDue();
    } else {
        m_prompt = Prompt::permission;
        Q_EMIT promptChanged(m_prompt);
    }
}

void UpdateController::checkIfDue()
{
    if (!m_automaticChecksEnabled || !m_userDefaults.boolValue(QStringLiteral("updates.permissionAnswered")).value_or(false))
        return;
    const QDateTime now = m_now();
    const std::optional<QDateTime> lastAttempt = m_userDefaults.dateValue(QStringLiteral("updates.lastAttempt"));
    const bool recent = lastAttempt && *lastAttempt <= now && lastAttempt->secsTo(now) < 86400;
    if (!recent)
        ++m_dueAutomaticChecks;
}

} // namespace quenmira
