#pragma once

#include "automation/AutomationSettingsModel.h"
#include "widgets/AdvancedSettingsStyle.h"

class QLabel;

namespace quenmira {

class AutomationCommandInbox;
class LearningAdjustmentSession;
class ToggleSwitch;

// The three stops of a learning session drawn on a track: a fixed illustration, read to
// accessibility as one sentence.
class LearningSessionTimeline : public QWidget
{
    Q_OBJECT
public:
    explicit LearningSessionTimeline(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The "Automation" tab of the Advanced Settings window: keyboard shortcuts, the local agents'
// access switch (held by the inbox), the agent skill and the command-line client, and how
// automated changes become one Learning correction.
class AutomationSettingsView : public AdvancedSettingsScrollPage
{
    Q_OBJECT
public:
    // model: the page's actions (owned by the page).
    AutomationSettingsView(AutomationCommandInbox *inbox, LearningAdjustmentSession *session,
                           AutomationSettingsModel *model, QWidget *parent = nullptr);

    AutomationSettingsModel *model() const { return m_model; }

private:
    void showAccess();
    void showShortcutsFeedback();
    void showAgentFeedback();
    void showPending();

    AutomationCommandInbox *m_inbox;
    LearningAdjustmentSession *m_session;
    AutomationSettingsModel *m_model;
    QWidget *m_shortcutsBadge = nullptr;
    QWidget *m_shortcutsDot = nullptr;
    QLabel *m_shortcutsStatus = nullptr;
    QLabel *m_shortcutsFeedback = nullptr;
    ToggleSwitch *m_access = nullptr;
    QLabel *m_accessLabel = nullptr;
    QWidget *m_accessDot = nullptr;
    QLabel *m_accessText = nullptr;
    QWidget *m_inboxOff = nullptr;
    QLabel *m_inboxOffTitle = nullptr;
    QLabel *m_inboxOffDetail = nullptr;
    QLabel *m_feedback = nullptr;
    QLabel *m_pending = nullptr;
};

} // namespace quenmira
