#pragma once

#include "settingswindows/advancedsettings/AutomaticSettingsModel.h"
#include "settingswindows/advancedsettings/ui/AutomaticSciencePopover.h"
#include "widgets/AdvancedSettingsStyle.h"

#include <QHash>
#include <QPointer>
#include <QUrl>

#include <functional>

class QLabel;
class QAbstractButton;

namespace quenmira {

class AutomaticSciencePopover;
class AutomaticTimelineView;
class AutomaticExplanationPanel;
class AutomaticSettingRow;
class AutomaticTimeField;
class LabeledStepper;
class LinkButton;

// The Automatic tab: the header with the research button and "Restore initial settings", the
// timeline of the automatic day, the "Daily rhythm" and "Evening effect" cards and the explanation
// of the selected row. A thin widget over AutomaticSettingsModel; it redraws whenever the store
// publishes.
class AutomaticSettingsView : public AdvancedSettingsScrollPage
{
    Q_OBJECT
public:
    using Setting = AutomaticSettingsModel::Setting;
    using UrlOpener = std::function<void(const QUrl &)>;

    // note: the window's note of the last edit of a time (null: the page keeps its own).
    AutomaticSettingsView(QuenmiraState &state, UrlOpener openUrl, AutomaticTimeNote *note = nullptr,
                          QWidget *parent = nullptr);
    ~AutomaticSettingsView() override;

    AutomaticSettingsModel &model() { return m_model; }

    // Parts, for tests and screenshots.
    AutomaticTimeField *timePicker(Setting setting) const;
    LabeledStepper *stepper(Setting setting) const;
    AutomaticSettingRow *row(Setting setting) const;

    // What the "?" button does: opens the research popover under it, or closes the open one.
    void toggleSciencePopover();

private:
    void refresh();
    QWidget *buildHeader();
    QWidget *buildCard(const QString &title, const QString &subtitle, const QList<Setting> &settings);
    QWidget *buildControl(Setting setting);

    AutomaticSettingsModel m_model;
    UrlOpener m_openUrl;
    QHash<Setting, AutomaticSettingRow *> m_rows;
    QHash<Setting, AutomaticTimeField *> m_timePickers;
    QHash<Setting, LabeledStepper *> m_steppers;
    LinkButton *m_restore = nullptr;
    // Why the last edit of a time did not land as made (hidden while there is nothing to say).
    QLabel *m_timeNote = nullptr;
    QAbstractButton *m_scienceButton = nullptr;
    AutomaticTimelineView *m_timeline = nullptr;
    AutomaticExplanationPanel *m_explanation = nullptr;
    QPointer<AutomaticSciencePopover> m_popover;
};

// One row of a card: the setting's title over its subtitle, then its control; highlighted in the
// setting's accent colour while selected. A click anywhere on it selects it.
class AutomaticSettingRow : public QWidget
{
    Q_OBJECT
public:
    AutomaticSettingRow(AutomaticSettingsModel::Setting setting, QWidget *control, QWidget *parent = nullptr);

    AutomaticSettingsModel::Setting setting() const { return m_setting; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

Q_SIGNALS:
    void tapped(quenmira::AutomaticSettingsModel::Setting setting);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    AutomaticSettingsModel::Setting m_setting;
    bool m_selected = false;
};

} // namespace quenmira
