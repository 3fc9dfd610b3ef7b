/*
 * Backs the settings for keyboard shortcuts and local agent access. User actions run through the
 * functions in m_services, and their results become feedback texts whose setters signal only real
 * changes. The access, points and correction texts are computed from arguments alone, without
 * touching the model's state.
 */
#include "automation/AutomationSettingsModel.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>

#include <cmath>

namespace quenmira {

// The body must use m_services, because services has already been moved from.
AutomationSettingsModel::AutomationSettingsModel(Services services, QObject *parent)
    : QObject(parent), m_services(std::move(services))
{
    // Known from the page's opening (a look at a few desktop entries), so the badge never changes
    // its mind at the first press of the button.
    m_shortcutsAvailable = m_services.findShortcutSettings && m_services.findShortcutSettings().has_value();
}

// Text and availability change together under one signal, and both are stored before it is
// emitted, so a listener never sees a new text with an old availability.
void AutomationSettingsModel::setShortcutsFeedback(std::optional<QString> feedback, bool available)
{
    if (feedback == m_shortcutsFeedback && available == m_shortcutsAvailable)
        return;
    m_shortcutsFeedback = std::move(feedback);
    m_shortcutsAvailable = available;
    Q_EMIT shortcutsFeedbackChanged();
}

// Saving the skill and copying the path share this one text, so the later result replaces the
// earlier. Copying twice in a row signals once, as the text stays the same.
void AutomationSettingsModel::setAgentFeedback(std::optional<QString> feedback)
{
    if (feedback == m_agentFeedback)
        return;
    m_agentFeedback = std::move(feedback);
    Q_EMIT agentFeedbackChanged();
}

void AutomationSettingsModel::openKeyboardShortcuts()
{
    // Looked up again at each press, so the answer can differ from the constructor's. A service
    // that was not supplied counts as nothing found.
    const std::optional<QString> entry = m_services.findShortcutSettings ? m_services.findShortcutSettings() : std::nullopt;
    if (!entry) {
        setShortcutsFeedback(QStringLiteral("Keyboard shortcut settings are not available on this computer."), false);
        return;
    }
    // The callback may run after the model is destroyed; the guarded pointer is null by then.
    QPointer<AutomationSettingsModel> self(this);
    m_services.openApplication(*entry, [self](bool opened) {
        if (!self)
            return;
        // Success clears an earlier error and restores availability, so a failed opening is not
        // final: the next press tries again.
        if (opened)
            self->setShortcutsFeedback(std::nullopt, true);
        else
            self->setShortcutsFeedback(QStringLiteral("Keyboard shortcut settings could not be opened."), false);
    });
}

// Turns the stored choice and the inbox's state into what the page shows. With no offReason,
// allowed = false gives a usable switch reading "Off". With a reason, allowed = true still gives a
// switch that is off and disabled, and only the closing sentence tells the stored choice.
AutomationSettingsModel::Access AutomationSettingsModel::access(bool allowed, const QString &offReason)
{
    if (offReason.isEmpty())
        return {allowed, true, allowed ? QStringLiteral("Local only") : QStringLiteral("Off"), allowed, {}, {}};
    // The switch would claim access that no agent can use: it shows off and waits; the stored choice
    // is kept for the next start.
    return {false,
            false,
            QStringLiteral("Unavailable"),
            false,
            QStringLiteral("Local agents cannot reach Quenmira"),
            QStringLiteral("The automation inbox is off: %1. %2")
                .arg(offReason,
                     allowed ? QStringLiteral("Access stays allowed and takes effect when Quenmira next starts with "
                                              "a working inbox.")
                             : QStringLiteral("Access can be allowed once the inbox works."))};
}

void AutomationSettingsModel::saveAgentSkill()
{
    // Checked before the dialog, so nobody is asked for a target when there is nothing to save.
    if (!m_services.skillDocument || !QFileInfo::exists(*m_services.skillDocument)) {
        setAgentFeedback(QStringLiteral("The bundled agent skill is unavailable."));
        return;
    }
    const QString target = m_services.chooseSaveFile(QStringLiteral("Save Quenmira Agent Skill"), QStringLiteral("SKILL.md"),
                                                     QStringLiteral("Markdown (*.md)"));
    // No target chosen: the action ends quietly and any earlier feedback stays.
    if (target.isEmpty())
        return;
    QFile source(*m_services.skillDocument);
    bool saved = source.open(QIODevice::ReadOnly);
    const QByteArray content = saved ? source.readAll() : QByteArray();
    // readAll() has no error result of its own and may return only part of the data, so error() is
    // asked before the content may replace a file.
    saved = saved && source.error() == QFileDevice::NoError;
    if (saved) {
        // Written whole into a new file and renamed over the target, so a failed save leaves
        // any earlier file as it was.
        QSaveFile file(target);
        // The order matters: commit() is reached only after every byte was accepted. After a short
        // write, file is destroyed uncommitted and the target stays untouched.
        saved = file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.commit();
    }
    setAgentFeedback(saved ? QStringLiteral("Agent skill saved.") : QStringLiteral("The agent skill could not be saved."));
}

void AutomationSettingsModel::copyCommandLinePath()
{
    const std::optional<QString> path = m_services.findCommandLineTool ? m_services.findCommandLineTool() : std::nullopt;
    if (!path) {
        setAgentFeedback(QStringLiteral("The bundled command-line tool is unavailable."));
        return;
    }
    m_services.copyToClipboard(*path);
    setAgentFeedback(QStringLiteral("CLI path copied."));
}

// Formats a difference in percentage points, with a decimal only where it would show: 12.04 gives
// "+12 pp", 12.5 gives "+12.5 pp" and -3.02 gives "-3 pp". Zero gives "+0 pp", but -0.02 gives "0
// pp".
QString AutomationSettingsModel::signedPoints(double points)
{
    const double whole = std::round(points); // halves away from zero
    QString number;
    // Within this tolerance one decimal would normally print as .0; it also absorbs floating-point
    // error, such as 4.9999999 for 5.
    if (std::abs(points - whole) < 0.05)
        number = QString::number(static_cast<long long>(whole));
    else
        number = QString::asprintf("%.1f", points);
    // A value just below zero rounds to the integer 0, which carries no sign of its own.
    return (points >= 0 ? QStringLiteral("+") : QString()) + number + QStringLiteral(" pp");
}

QString AutomationSettingsModel::pendingStatus(const std::optional<LearningAdjustmentSession::PendingAdjustment> &pending)
{
    if (!pending)
        return QStringLiteral("No correction pending");
    QStringList parts;
    if (pending->changedWarmth)
        parts << QStringLiteral("W ") + signedPoints((pending->level.warmth - pending->recommendedLevel.warmth) * 100);
    if (pending->changedDimming)
        parts << QStringLiteral("D ") + signedPoints((pending->level.strength - pending->recommendedLevel.strength) * 100);
    // An adjustment can be pending with neither part marked; without this case the text would be a
    // bare " pending".
    if (parts.isEmpty())
        return QStringLiteral("Correction pending");
    return parts.join(QStringLiteral(" \u00b7 ")) + QStringLiteral(" pending");
}

std::optional<QString> AutomationSettingsModel::installedCommandLineTool(const QString &applicationDir)
{
    // A tool beside the application wins over one on the PATH. A folder or a file without execute
    // permission under that name is passed over.
    const QFileInfo beside(applicationDir + QStringLiteral("/quenmiractl"));
    if (beside.isFile() && beside.isExecutable())
        return beside.absoluteFilePath();
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("quenmiractl"));
    // findExecutable() reports a miss as an empty string, which must not be passed on as a path.
    if (onPath.isEmpty())
        return std::nullopt;
    return onPath;
}

} // namespace quenmira
