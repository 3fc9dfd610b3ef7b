#pragma once

#include "settingswindows/advancedsettings/ui/AdvancedSettingsSection.h"
#include "settingswindows/advancedsettings/ui/AdvancedSettingsPages.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QButtonGroup;
class QMenu;
class QVBoxLayout;

namespace quenmira {

class AdvancedSettingsTabRowWidget;
class ToggleSwitch;

// The content of the "Advanced Settings" window: two captioned rows of tabs ("SCREEN" and "APP")
// across the top and the selected tab's page below. Only the selected page exists: selecting
// another tab deletes the page and builds the new one, so a page starts from its initial view
// state each time its tab is selected. The view keeps no setting of its own. The rows stay in view
// at any window size; only the page scrolls.
class AdvancedSettingsView : public QWidget
{
    Q_OBJECT
public:
    using Section = AdvancedSettingsSection;

    explicit AdvancedSettingsView(AdvancedSettingsObjects objects, QWidget *parent = nullptr);
    ~AdvancedSettingsView() override;

    static QString windowTitleText() { return QStringLiteral("Advanced Settings"); }
    static QSize defaultSize() { return {820, 640}; }
    static QSize minimumContentSize() { return {760, 560}; }

    Section selection() const { return m_selection; }
    // What pressing a tab does: nothing when it is already selected, else the page is replaced.
    void select(Section section);
    QWidget *currentPage() const { return m_page; }
    const QList<AdvancedSettingsTabRowWidget *> &tabRows() const { return m_rows; }

    // What the header's own controls do without a tray.
    struct StandaloneActions
    {
        std::function<void()> showDailyCycle;
        std::function<void()> showAbout;
        std::function<void()> quit;
        // The tray menu itself, which the "Menu" button opens; it stays its owner's.
        QMenu *menu = nullptr;
    };
    // Without a system tray the window is the way to reach Quenmira: this adds to the tab header a
    // "Menu" button that opens the tray menu (every item of it: the pauses, Launch at Login, the
    // windows), an "On" switch (the same action as the tray's), "Daily Cycle…", "About Quenmira"
    // and "Quit Quenmira". Once a tray is there they go again.
    void addStandaloneControls(StandaloneActions actions);
    void removeStandaloneControls();
    bool hasStandaloneControls() const { return m_standalone != nullptr; }
    ToggleSwitch *onSwitch() const { return m_onSwitch; }

Q_SIGNALS:
    void selectionChanged(quenmira::AdvancedSettingsSection section);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showPage();
    void showEnabled();
    void followWidth();

    AdvancedSettingsObjects m_objects;
    Section m_selection = Section::automatic;
    QButtonGroup *m_tabs = nullptr;
    QList<AdvancedSettingsTabRowWidget *> m_rows;
    QVBoxLayout *m_navigation = nullptr;
    QVBoxLayout *m_pageHost = nullptr;
    QPointer<QWidget> m_page;
    QPointer<QWidget> m_standalone;
    ToggleSwitch *m_onSwitch = nullptr;
    StandaloneActions m_standaloneActions;
};

} // namespace quenmira
