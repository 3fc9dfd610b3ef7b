#pragma once

#include "learningviews/LearningHistoryModel.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace quenmira {

class EffectValuesLabel;
class LearningModelSettingsView;

// The button of one day in the history table: a chevron turned down while the day is expanded, the
// day's title and its number of records. Its accessibility value is "Expanded" or "Collapsed".
class LearningDayButton : public QAbstractButton
{
    Q_OBJECT
public:
    LearningDayButton(const QDate &day, const QString &title, const QString &count, bool expanded,
                      QWidget *parent = nullptr);

    QDate day() const { return m_day; }
    bool isExpanded() const { return m_expanded; }
    QString countText() const { return m_count; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QDate m_day;
    QString m_count;
    bool m_expanded;
};

// One saved correction in the history table.
class LearningHistoryRow : public QWidget
{
    Q_OBJECT
public:
    LearningHistoryRow(LearningHistoryModel &model, const PersonalizedAutomaticProfile::Contribution &contribution,
                       QWidget *parent = nullptr);

    QUuid exampleId() const { return m_id; }
    QComboBox *importancePicker() const { return m_importance; }
    QString statusText() const;
    QStringList cellTexts() const; // time, selected, confidence, applied, final

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QUuid m_id;
    QList<QWidget *> m_cells;
    QComboBox *m_importance = nullptr;
    QLabel *m_status = nullptr;
};

// The Learning tab of the Advanced Settings window: the effect now, the model's confidence and the
// next evening's recommendation; every saved correction by day with its importance; the reset; and
// the button to the learning-model settings page, which replaces the history until it is left.
// Without a confirmReset function the reset is confirmed through a modal warning dialog.
class LearningHistoryView : public QWidget
{
    Q_OBJECT
public:
    LearningHistoryView(QuenmiraState &state, DailyCycleController &dailyCycleController,
                        Clock clock, TimeZoneSource zone,
                        LearningHistoryModel::ConfirmReset confirmReset, QWidget *parent = nullptr);
    ~LearningHistoryView() override;

    LearningHistoryModel &model() { return m_model; }

    // The modal warning asking to reset; true when "Reset History" was chosen.
    static bool confirmResetWithDialog(QWidget *parent);

    QList<LearningDayButton *> dayButtons() const;
    QList<LearningHistoryRow *> rows() const;

private:
    void buildHistory();
    void showPage();
    void refresh();
    void refreshOverview();
    void rebuildTable();

    LearningHistoryModel m_model;
    QWidget *m_history = nullptr;
    LearningModelSettingsView *m_settings = nullptr; // while shown
    QVBoxLayout *m_pageLayout = nullptr;
    QPushButton *m_settingsButton = nullptr;
    QPushButton *m_resetButton = nullptr;
    QLabel *m_count = nullptr;
    QList<EffectValuesLabel *> m_overview;
    QScrollArea *m_table = nullptr;
};

} // namespace quenmira
