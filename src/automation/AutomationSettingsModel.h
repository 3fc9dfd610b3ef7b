#pragma once

#include "dailycycle/LearningAdjustmentSession.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace quenmira {

// What the Automation page does and says, without widgets: its three one-shot actions with the
// feedback line each card shows (the keyboard shortcuts card for its button, the local agent card
// for the other two), the state of the local agents' access, and the texts of the
// pending-correction badge.
class AutomationSettingsModel : public QObject
{
    Q_OBJECT
public:
    struct Services {
        // The desktop entry of the keyboard-shortcut settings to open, none when none is installed.
        std::function<std::optional<QString>()> findShortcutSettings;
        // Starts the application of a desktop entry; reports later, on the main thread, whether it did.
        std::function<void(const QString &entry, std::function<void(bool opened)>)> openApplication;
        // The agent-skill document to copy (a resource path, or none when it is missing).
        std::optional<QString> skillDocument;
        // Asks where to save (title, suggested file name, name filter); empty when cancelled.
        std::function<QString(const QString &title, const QString &suggestedName, const QString &filter)> chooseSaveFile;
        // The installed command-line client, none when it cannot be found.
        std::function<std::optional<QString>()> findCommandLineTool;
        std::function<void(const QString &)> copyToClipboard;
    };

    explicit AutomationSettingsModel(Services services, QObject *parent = nullptr);

    // The outcome of the last opening of the keyboard shortcut settings; absent until one was tried
    // and after a successful one.
    std::optional<QString> shortcutsFeedback() const { return m_shortcutsFeedback; }
    // Whether the keyboard shortcut settings can be opened, as far as known: whether they are
    // installed when the model is made, then the outcome of the last attempt to open them.
    bool shortcutsAvailable() const { return m_shortcutsAvailable; }
    // The outcome of the last action of the local agent card (saving the skill, copying the path).
    std::optional<QString> agentFeedback() const { return m_agentFeedback; }

    // What the local agent card shows about access.
    struct Access {
        bool switchOn = false;      // the "Allow access" switch
        bool switchEnabled = true;  // whether it can be flipped
        QString status;             // the badge: "Local only", "Off" or "Unavailable"
        bool isActive = false;      // the badge's dot is green
        QString offTitle;           // while the inbox is off: what that means, else empty
        QString offDetail;          // and why, with what happens to the stored choice
        bool operator==(const Access &) const = default;
    };
    // From the stored choice and why the inbox is off (empty: it is not).
    static Access access(bool allowed, const QString &offReason);

    void openKeyboardShortcuts();
    void saveAgentSkill();
    void copyCommandLinePath();

    // The badge: "No correction pending", "Correction pending" or e.g. "W +5 pp · D -3 pp pending".
    static QString pendingStatus(const std::optional<LearningAdjustmentSession::PendingAdjustment> &pending);
    // A change in percentage points: whole when within 0.05 of one, else one decimal; "+" from 0 up.
    static QString signedPoints(double points);

    // The command-line client next to the running program, else the one on PATH.
    static std::optional<QString> installedCommandLineTool(const QString &applicationDir);

Q_SIGNALS:
    void shortcutsFeedbackChanged();
    void agentFeedbackChanged();

private:
    void setShortcutsFeedback(std::optional<QString> feedback, bool available);
    void setAgentFeedback(std::optional<QString> feedback);

    Services m_services;
    std::optional<QString> m_shortcutsFeedback;
    bool m_shortcutsAvailable = false;
    std::optional<QString> m_agentFeedback;
};

} // namespace quenmira
