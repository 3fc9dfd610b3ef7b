#pragma once

#include "settingswindows/advancedsettings/ui/AdvancedSettingsSection.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

class QButtonGroup;

namespace quenmira {

// One tab of a row: its title in one line (cut when too long) over the whole button; the selected
// tab is white text on the accent colour; a thin separator at the leading edge when the row says so.
class AdvancedSettingsTabButton : public QAbstractButton
{
    Q_OBJECT
public:
    AdvancedSettingsTabButton(AdvancedSettingsSection section, QWidget *parent = nullptr);

    AdvancedSettingsSection section() const { return m_section; }
    bool showsSeparator() const { return m_showsSeparator; }
    void setShowsSeparator(bool shows);
    // Selected state: checked, with the accessibility value "Selected" or "Not selected".
    void setSelected(bool selected);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AdvancedSettingsSection m_section;
    bool m_showsSeparator = false;
};

// One captioned row: the caption in a 54-px box, then the track of tabs, tabsWidth × 28 px, on the
// control background, the tabs sharing its width equally.
class AdvancedSettingsTabRowWidget : public QWidget
{
    Q_OBJECT
public:
    // The buttons join group with the section's index as id.
    AdvancedSettingsTabRowWidget(const AdvancedSettingsTabRow &row, QButtonGroup *group, QWidget *parent = nullptr);

    const AdvancedSettingsTabRow &row() const { return m_row; }
    const QList<AdvancedSettingsTabButton *> &buttons() const { return m_buttons; }
    // Marks the selected tab and places the separators for it.
    void showSelection(AdvancedSettingsSection selection);

private:
    AdvancedSettingsTabRow m_row;
    QList<AdvancedSettingsTabButton *> m_buttons;
};

} // namespace quenmira
