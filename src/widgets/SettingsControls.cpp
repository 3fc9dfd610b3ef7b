#include "widgets/SettingsControls.h"

#include "widgets/AdvancedSettingsStyle.h"

#include <QEvent>
#include <QLineEdit>
#include <QPainter>

#include <cmath>

namespace quenmira {

namespace {

class WheelToPage final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Wheel && !static_cast<QWidget *>(watched)->hasFocus()) {
            // Kept from the control and left unaccepted, the wheel goes on to the widgets around
            // it, up to the page's scroll area.
            event->ignore();
            return true;
        }
        return false;
    }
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
