#pragma once

#include "learningviews/LearningModelSettingsModel.h"
#include "learningviews/LearningNumberStepper.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace quenmira {

class LearningConfidenceChartWidget;
class LearningConfidenceDirectionWidget;
class LearningHistoryModel;
class SegmentedPicker;
class ValidatedLearningNumberStepper;

// The learning-model settings page: every one of the 25 parameters in its card, each edit stored
// at once; the correction bands with live examples; the confidence chart; the latest learning step
// worked out again. It is built anew each time it is opened and reads everything from the store.
class LearningModelSettingsView : public QWidget
{
    Q_OBJECT
public:
    LearningModelSettingsView(LearningHistoryModel &history, std::function<void()> onDone, QWidget *parent = nullptr);

    LearningModelSettingsModel &model() { return m_model; }

    // The steppers, in the order of the parameter table's fields as they appear on the page.
    ValidatedLearningNumberStepper *stepper(double LearningModelConfiguration::*field) const;
    // The texts of the correction-response card (range labels and example rows) and the latest calculation.
    QStringList responseTexts() const;
    QStringList calculationTexts() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    using Field = double LearningModelConfiguration::*;

    ValidatedLearningNumberStepper *makeStepper(Field field, const QString &accessibilityName, QWidget *parent);
    QWidget *header();
    QWidget *guidanceCard();
    QWidget *thresholdCard();
    QWidget *correctionResponseCard();
    QWidget *confidenceInfluenceCard();
    QWidget *importantCard();
    QWidget *repeatedDirectionCard();
    QWidget *confidenceLabelsCard();
    QWidget *latestCalculationCard();
    QWidget *footer();
    QWidget *modelCard(const QString &title, const QString &subtitle, QVBoxLayout **content);
    QWidget *compactValueRow(const QString &title, const QString &subtitle, Field field, bool showsDivider, QWidget *parent);
    void refresh();
    void refreshCalculation();

    LearningModelSettingsModel m_model;
    std::function<void()> m_onDone;
    QList<std::pair<Field, ValidatedLearningNumberStepper *>> m_steppers;
    QList<std::function<void()>> m_refreshers;
    QPushButton *m_done = nullptr;
    QPushButton *m_restore = nullptr;
    SegmentedPicker *m_chartPicker = nullptr;
    SegmentedPicker *m_calculationPicker = nullptr;
    LearningConfidenceChartWidget *m_chart = nullptr;
    LearningConfidenceDirectionWidget *m_direction = nullptr;
    QList<QLabel *> m_responseLabels;
    QWidget *m_calculation = nullptr;
    QWidget *m_calculationEmpty = nullptr;
    QLabel *m_using = nullptr;
    QList<QLabel *> m_stepValues;
    QList<QLabel *> m_chipValues;
};

} // namespace quenmira
