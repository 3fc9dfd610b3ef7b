#pragma once

#include "settingswindows/advancedsettings/ui/AdvancedSettingsSection.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

class QButtonGroup;
class QLabel;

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
    // The narrowest the tab shows its whole title.
    int wholeTitleWidth() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    // Return and Enter press the tab, as Space does: the tab that shows the focus is the one they act on.
    void keyPressEvent(QKeyEvent *event) override;

private:
    AdvancedSettingsSection m_section;
    bool m_showsSeparator = false;
};

// One captioned row: the caption in a 54-px box, then the track of tabs, tabsWidth × 28 px, on the
// control background, the tabs sharing its width equally. Where the window is narrower the track
// shrinks, as far as its tabs show their titles whole; narrower still, it goes under the caption,
// as wide as the row (its titles cut only where even that is too narrow).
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

    // The narrowest track that shows every title of the row whole, at most tabsWidth.
    int wholeTitlesWidth() const;
    // The narrowest the track gets beside its caption before it goes under it (at most
    // tabsWidth): the window gives every row the same, so the rows wrap together.
    void setNarrowestTrack(int width);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    bool showsCaptionBeside(int width) const;
    void layOut();

    AdvancedSettingsTabRow m_row;
    QList<AdvancedSettingsTabButton *> m_buttons;
    QLabel *m_caption = nullptr;
    QWidget *m_track = nullptr;
    int m_narrowestTrack = 0;
};

} // namespace quenmira
