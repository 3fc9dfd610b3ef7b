#pragma once

#include "learningviews/LearningNumberStepper.h"

#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;

namespace quenmira {

// Up and down arrows beside a number field. Clicking the upper or lower half steps the value; the
// field's Up and Down keys do the same. Read to accessibility as one element with the increase and
// decrease actions.
class LearningStepperArrows : public QWidget
{
    Q_OBJECT
public:
    explicit LearningStepperArrows(QWidget *parent = nullptr);

    QSize sizeHint() const override;

Q_SIGNALS:
    void stepped(int steps);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int m_pressed = 0; // +1 upper, -1 lower, 0 none
};

// The number field of the learning-model settings page: a text field that keeps its own draft
// (filtered as typed, committed on Return or when the field loses the focus) beside stepper arrows.
// The bound value is read through `value` and written only through `setValue`, on every commit
// that parses and every arrow click, also when it does not change; afterwards the field shows the
// value read back, so a value the store corrected appears corrected.
class ValidatedLearningNumberStepper : public QWidget
{
    Q_OBJECT
public:
    ValidatedLearningNumberStepper(std::function<double()> value, std::function<void(double)> setValue,
                                   LearningNumberRange range, double step, LearningNumberPresentation presentation,
                                   const QString &accessibilityName, QWidget *parent = nullptr);

    QString draft() const;

    // The bound value changed elsewhere: the field shows it unless the user is typing in it.
    void valueChanged();
    // Shows the bound value in canonical form.
    void syncDraft();
    // Turns the draft into a value (when it parses), then shows the value.
    void commitDraft();
    // What the arrows do: the value plus steps × step, clamped and snapped.
    void stepBy(int steps);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void filterDraft(const QString &text);

    std::function<double()> m_value;
    std::function<void(double)> m_setValue;
    LearningNumberRange m_range;
    double m_step;
    LearningNumberPresentation m_presentation;
    QLineEdit *m_field = nullptr;
};

} // namespace quenmira
