#pragma once

#include "settingswindows/advancedsettings/AutomaticSettingsModel.h"
#include "settingswindows/advancedsettings/ui/AutomaticSciencePopover.h"
#include "widgets/AdvancedSettingsStyle.h"

#include <QAbstractSpinBox>
#include <QHash>
#include <QPointer>
#include <QTime>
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

    AutomaticSettingsView(QuenmiraState &state, UrlOpener openUrl, QWidget *parent = nullptr);
    ~AutomaticSettingsView() override;

    AutomaticSettingsModel &model() { return m_model; }

    // The named accent colours.
    static QColor accentColor(AutomaticSettingsModel::Accent accent);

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

// A time of day as text the user edits freely, in the look of a spin box. It shows the time given
// with setTime in the locale's short format. An edit begins with the first change the user makes to
// the text (typing, deleting, pasting) and ends with Return or when the focus leaves; its end hands
// over the text the field then shows, exactly, and nothing else. Tab, a click from elsewhere and
// Ctrl+A select the whole time, so what is typed next replaces it. Up, Down, Page Up and Page Down,
// the arrow buttons and the wheel (once the field has the focus) step the hour, the minutes or the
// half of the day at the start of the selection or at the caret, and hand over the result at once.
class AutomaticTimeField : public QAbstractSpinBox
{
    Q_OBJECT
public:
    explicit AutomaticTimeField(QWidget *parent = nullptr);

    QTime time() const { return m_time; }
    // Shows the time, unless the user is editing the field: then the text stays as it is.
    void setTime(QTime time);
    QString displayFormat() const { return m_format; }
    QString textOf(QTime time) const;
    bool isEditing() const { return m_editing; }

    void stepBy(int steps) override;
    QValidator::State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;
    void clear() override;

Q_SIGNALS:
    // The user changed the text after the last edit ended.
    void editStarted();
    // The edit ended (Return, or the focus left) with this text shown.
    void editFinished(const QString &shown);
    // A step picked this time.
    void stepped(QTime time);

protected:
    StepEnabled stepEnabled() const override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Section { hour, minute, half };
    struct Span {
        Section section;
        int start;
        int length;
    };
    QList<Span> spans(const QString &text) const;
    Section sectionAt(const QString &text, int position) const;
    void finishEdit();

    QString m_format;
    QTime m_time{0, 0};
    bool m_editing = false;
    bool m_clickedIn = false;
    bool m_focusClick = false;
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

// The automatic day: "Your automatic day" over a band with the five moments evenly spaced in
// their order after the wake time, each a coloured dot, its title and its time.
class AutomaticTimelineView : public QWidget
{
    Q_OBJECT
public:
    explicit AutomaticTimelineView(QWidget *parent = nullptr);

    void setEvents(const QList<AutomaticSettingsModel::TimelineEvent> &events);
    const QList<AutomaticSettingsModel::TimelineEvent> &events() const { return m_events; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<AutomaticSettingsModel::TimelineEvent> m_events;
};

// "WHAT THIS CHANGES", the selected setting's title and its explanation, in its accent colour.
class AutomaticExplanationPanel : public QWidget
{
    Q_OBJECT
public:
    explicit AutomaticExplanationPanel(QWidget *parent = nullptr);

    void present(const QString &title, const QString &explanation, const QColor &accent);
    QString titleText() const;
    QString explanationText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyColors();

    QColor m_accent;
    QWidget *m_bar = nullptr;
    QLabel *m_caption = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_explanation = nullptr;
};

} // namespace quenmira
