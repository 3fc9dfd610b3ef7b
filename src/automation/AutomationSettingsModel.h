#pragma once

#include "dailycycle/LearningAdjustmentSession.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace quenmira {

// What the Automation page does and says, without widgets: its three one-shot actions with the
// feedback line they leave, and the texts of the pending-correction badge.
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

    // The outcome of the last action; absent until one ran (and after a successful opening).
    std::optional<QString> feedback() const { return m_feedback; }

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
    void feedbackChanged();

private:
    void setFeedback(std::optional<QString> feedback);

    Services m_services;
    std::optional<QString> m_feedback;
};

} // namespace quenmira
