#include "widgets/SettingsControls.h"

#include "widgets/AdvancedSettingsStyle.h"

#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace quenmira {

namespace {

// Whether the user gave the control the focus: a click, Tab or Shift+Tab, or its label's shortcut.
// The focus a window hands out by itself (on opening, on coming to the front) does not count.
bool givenByUser(Qt::FocusReason reason)
{
    return reason == Qt::MouseFocusReason || reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason
        || reason == Qt::ShortcutFocusReason;
}

class WheelToPage final : public QObject
{
public:
    explicit WheelToPage(QWidget *control) : QObject(control), m_control(control)
    {
        // A click lands on the control's own parts (a spin box's field) as well.
        for (QWidget *part : control->findChildren<QWidget *>())
            part->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::FocusIn:
            // Checked against the focus itself: a dialog being shown sends its focus widget a
            // Tab focus event of its own making.
            if (watched == m_control && m_control->hasFocus()
                && givenByUser(static_cast<QFocusEvent *>(event)->reason()))
                m_taken = true;
            break;
        case QEvent::FocusOut: {
            // The window going to the back or a pop-up opening leaves the focus where it is.
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            if (watched == m_control && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                m_taken = false;
            break;
        }
        case QEvent::MouseButtonPress:
            // A click into the control that already has the focus (its window gave it) takes it too.
            m_taken = true;
            break;
        case QEvent::Wheel:
            if (watched == m_control && !(m_taken && m_control->hasFocus())) {
                // Kept from the control and left unaccepted, the wheel goes on to the widgets
                // around it, up to the page's scroll area.
                event->ignore();
                return true;
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    QWidget *m_control;
    bool m_taken = false;
};

} // namespace

void leaveWheelToPage(QWidget *control)
{
    control->setFocusPolicy(Qt::StrongFocus);
    for (QObject *child : control->children())
        if (dynamic_cast<WheelToPage *>(child))
            return;
    control->installEventFilter(new WheelToPage(control));
}

namespace {

class WithinScreen final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *window = static_cast<QWidget *>(watched);
        if (event->type() == QEvent::Show) {
            m_frameKnown = false;
            fit(window);
        } else if (!m_frameKnown && (event->type() == QEvent::Move || event->type() == QEvent::Resize)
                   && window->isVisible() && window->windowHandle()) {
            // The window manager tells its frame once it has taken the window in.
            const QMargins frame = window->windowHandle()->frameMargins();
            if (!frame.isNull()) {
                m_frameKnown = true;
                fit(window);
            }
        }
        return false;
    }

private:
    static void fit(QWidget *window)
    {
        const QScreen *screen = window->screen();
        if (!screen)
            return;
        const QMargins frame = window->windowHandle() ? window->windowHandle()->frameMargins() : QMargins();
        const QRect area = screen->availableGeometry();
        const QSize room(std::max(1, area.width() - frame.left() - frame.right()),
                         std::max(1, area.height() - frame.top() - frame.bottom()));
        const QSize size = window->size().boundedTo(room);
        window->setMinimumSize(window->minimumSize().boundedTo(room));
        if (size != window->size())
            window->resize(size);
        // Moved back onto the area where it would stick out.
        const QRect frameRect(window->pos(), size.grownBy(frame));
        if (!area.contains(frameRect) && window->isVisible()) {
            const int x = std::clamp(frameRect.left(), area.left(), std::max(area.left(), area.right() + 1 - frameRect.width()));
            const int y = std::clamp(frameRect.top(), area.top(), std::max(area.top(), area.bottom() + 1 - frameRect.height()));
            window->move(x, y);
        }
    }

    bool m_frameKnown = false;
};

// The button Return presses in the window: its default push button, shown and enabled.
QPushButton *defaultButton(QWidget *window)
{
    const QList<QPushButton *> buttons = window->findChildren<QPushButton *>();
    for (QPushButton *button : buttons)
        if (button->isDefault() && button->window() == window && button->isVisibleTo(window) && button->isEnabled())
            return button;
    return nullptr;
}

class FocusShownOnOpening final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *window = static_cast<QWidget *>(watched);
        if (event->type() == QEvent::Show) {
            m_opening = true;
            // Left to itself the window would focus the first control in its Tab order, and its
            // mark would stand where Return does not act.
            if (!window->focusWidget())
                if (QPushButton *button = defaultButton(window))
                    button->setFocus(Qt::OtherFocusReason);
        } else if (event->type() == QEvent::WindowActivate && m_opening) {
            // Sent before the window hands out its focus: the control it chooses draws its mark.
            m_opening = false;
            window->setAttribute(Qt::WA_KeyboardFocusChange);
            if (QWidget *focused = window->focusWidget())
                focused->update();
        }
        return false;
    }

private:
    bool m_opening = false;
};

template <typename Filter>
void installOnce(QWidget *window)
{
    for (QObject *child : window->children())
        if (dynamic_cast<Filter *>(child))
            return;
    window->installEventFilter(new Filter(window));
}

} // namespace

QScrollArea *contentScrollArea(QWidget *content, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setObjectName(QStringLiteral("contentScrollArea"));
    scroll->setFrameShape(QFrame::NoFrame);
    // No stop for Tab of its own: the keyboard goes from control to control, each scrolled into view.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    content->setAutoFillBackground(false);
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

void keepWithinScreen(QWidget *window)
{
    installOnce<WithinScreen>(window);
}

void showFocusOnOpening(QWidget *window)
{
    installOnce<FocusShownOnOpening>(window);
}

LabeledStepper::LabeledStepper(double minimum, double maximum, double step, Formatter format, QWidget *parent)
    : QDoubleSpinBox(parent), m_format(std::move(format))
{
    setDecimals(6);
    setRange(minimum, maximum);
    setSingleStep(step);
    setKeyboardTracking(false);
    setAccelerated(false);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lineEdit()->setReadOnly(true);
    leaveWheelToPage(this);
}

void LabeledStepper::showValue(double value)
{
    const QSignalBlocker blocker(this);
    setValue(value);
    lineEdit()->setText(textFromValue(this->value()));
}

QString LabeledStepper::textFromValue(double value) const
{
    return m_format ? m_format(value) : QDoubleSpinBox::textFromValue(value);
}

double LabeledStepper::valueFromText(const QString &) const
{
    return value();
}

QValidator::State LabeledStepper::validate(QString &, int &) const
{
    return QValidator::Acceptable;
}

void LabeledStepper::stepBy(int steps)
{
    // Whole steps from the shown value; a value between two steps moves to the next one in the
    // direction of travel, as far as the ends of the range.
    const double step = singleStep();
    const double position = (value() - minimum()) / step;
    const double rounded = std::round(position);
    double target;
    if (std::abs(position - rounded) < 1e-6)
        target = minimum() + (rounded + steps) * step;
    else
        target = minimum() + (steps > 0 ? std::floor(position) + steps : std::ceil(position) + steps) * step;
    target = std::clamp(target, minimum(), maximum());
    // Drop the binary noise of the multiplication (0.15000000000000002 → 0.15).
    target = std::round(target * 1e6) / 1e6;
    if (target == value())
        return;
    {
        const QSignalBlocker blocker(this);
        setValue(target);
    }
    lineEdit()->setText(textFromValue(value()));
    Q_EMIT userStepped(target);
}

LinkButton::LinkButton(const QString &text, QWidget *parent) : QAbstractButton(parent)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize LinkButton::sizeHint() const
{
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(text()) + 4, fm.height() + 4};
}

void LinkButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QFont f = font();
    f.setUnderline(isEnabled() && (m_hovered || AdvancedSettingsStyle::showsFocusRing(this)));
    painter.setFont(f);
    QColor color = palette().color(QPalette::Link);
    if (!isEnabled())
        color = AdvancedSettingsStyle::tertiary(palette());
    painter.setPen(color);
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}

void LinkButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void LinkButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

ElidedLabel::ElidedLabel(const QString &text, QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setText(text);
}

void ElidedLabel::setText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    setToolTip(text);
    setAccessibleName(text);
    updateGeometry();
    update();
}

QSize ElidedLabel::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(m_text), fontMetrics().height()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {fontMetrics().horizontalAdvance(QStringLiteral("\u2026")) * 3, fontMetrics().height()};
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     fontMetrics().elidedText(m_text, Qt::ElideRight, width()));
}

} // namespace quenmira
