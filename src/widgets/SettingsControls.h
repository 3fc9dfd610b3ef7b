#pragma once

#include <QAbstractButton>
#include <QDoubleSpinBox>

class QScrollArea;

#include <functional>

namespace quenmira {

// For a control inside a scrolling page (a spin box, a time field, a slider, a pop-up list): until
// the user has clicked or tabbed into it, the wheel over it scrolls the page and changes nothing,
// even while it holds the focus its window gave it on opening; from then on, as long as it keeps
// the focus, it takes the wheel as usual. The wheel no longer gives it the focus either.
void leaveWheelToPage(QWidget *control);

// A frameless scroll area around a window's content, as the settings windows have it: the content
// keeps its minimum size and scrolls when the window is held smaller; at or above that size there
// is nothing to scroll and no scroll bar.
QScrollArea *contentScrollArea(QWidget *content, QWidget *parent = nullptr);

// Keeps a window within its screen's available area, the window manager's frame included: at each
// showing, and again once the frame is known, a window larger than the area (a small screen, a
// large scale) is made smaller, its minimum size with it; one that fits keeps its size.
void keepWithinScreen(QWidget *window);

// The control a window focuses by itself on opening shows its focus mark, as one reached with Tab.
// A window that chose no control to focus opens with the focus on its default button, so the
// button that shows the focus is the one Return presses.
void showFocusOnOpening(QWidget *window);

// A stepper whose value is shown as a text of its own (e.g. "1 h 15 min", "55%", "5 seconds"):
// the arrows and the Up/Down keys add or subtract the step and stop at the ends of the range; the
// text cannot be typed over. userStepped is emitted for the user's steps only, never for setValue.
class LabeledStepper : public QDoubleSpinBox
{
    Q_OBJECT
public:
    using Formatter = std::function<QString(double)>;

    LabeledStepper(double minimum, double maximum, double step, Formatter format, QWidget *parent = nullptr);

    // Shows a stored value without emitting anything.
    void showValue(double value);

    QString textFromValue(double value) const override;
    double valueFromText(const QString &text) const override;
    QValidator::State validate(QString &text, int &pos) const override;
    void stepBy(int steps) override;

Q_SIGNALS:
    void userStepped(double value);

private:
    Formatter m_format;
};

// A borderless button drawn as a link in the palette's link colour (underlined while hovered or
// focused); dimmed while disabled.
class LinkButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit LinkButton(const QString &text, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool m_hovered = false;
};

// A one-line label that cuts its text with an ellipsis when it does not fit; the whole text is its
// tooltip and accessible name.
class ElidedLabel : public QWidget
{
    Q_OBJECT
public:
    explicit ElidedLabel(const QString &text = {}, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
};

} // namespace quenmira
