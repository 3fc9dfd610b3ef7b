/*
 * Lets the user edit a number as text or in steps while the value itself lives outside, behind a
 * getter and a setter. Typed text is filtered on each change and stays a draft until Return or the
 * loss of focus, when it is parsed and written. Arrow clicks and the Up and Down keys bypass the
 * draft and start from the bound value. Both paths end by reading the value back into the field,
 * so it shows what the store kept. Filtering, parsing, snapping and formatting are left to
 * LearningNumberStepper.
 */
#include "learningviews/ui/ValidatedLearningNumberStepper.h"

#include "widgets/AdvancedSettingsStyle.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>

namespace quenmira {

namespace {

// Presents the arrows as a spin box whose actions emit the same signal as a mouse click, so
// assistive tools step the value through the same path.
class ArrowsAccessible : public QAccessibleWidget
{
public:
    explicit ArrowsAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::SpinBox) {}

    QStringList actionNames() const override { return {increaseAction(), decreaseAction()}; }

    void doAction(const QString &action) override
    {
        // The cast holds because arrowsFactory(), which creates this interface, has already
        // checked the type.
        auto *arrows = static_cast<LearningStepperArrows *>(widget());
        if (action == increaseAction())
            Q_EMIT arrows->stepped(1);
        else if (action == decreaseAction())
            Q_EMIT arrows->stepped(-1);
    }
};

// Qt offers objects of other classes to this factory too; a null result lets it go on to another
// factory.
QAccessibleInterface *arrowsFactory(const QString &, QObject *object)
{
    if (auto *arrows = qobject_cast<LearningStepperArrows *>(object))
        return new ArrowsAccessible(arrows);
    return nullptr;
}

} // namespace

LearningStepperArrows::LearningStepperArrows(QWidget *parent) : QWidget(parent)
{
    // A static local is initialised once, so the factory is installed with the first arrows widget
    // and not again for later ones.
    static const bool installed = [] {
        QAccessible::installFactory(arrowsFactory);
        return true;
    }();
    Q_UNUSED(installed);
    setFocusPolicy(Qt::NoFocus); // the field's Up and Down keys step from the keyboard
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize LearningStepperArrows::sizeHint() const
{
    return {15, 22};
}

void LearningStepperArrows::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Draws the two halves as buttons with their arrows.
    for (int half : {1, -1}) {
        // A fresh option for each half keeps the sunken state of one from carrying over to the
        // other.
        QStyleOption button;
        button.initFrom(this);
        // The lower half takes what the integer division leaves, so an odd height loses no row: 23
        // splits into 11 and 12.
        button.rect = half > 0 ? QRect(0, 0, width(), height() / 2) : QRect(0, height() / 2, width(), height() - height() / 2);
        if (m_pressed == half)
            button.state |= QStyle::State_Sunken;
        button.state |= QStyle::State_Raised;
        style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &button, &painter, this);
        style()->drawPrimitive(half > 0 ? QStyle::PE_IndicatorArrowUp : QStyle::PE_IndicatorArrowDown, &button, &painter, this);
    }
}

void LearningStepperArrows::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // At height 22 a click at y = 10.9 steps up and one at y = 11 steps down. The step goes out on
    // the press, once, and holding the button does not repeat it.
    m_pressed = event->position().y() < height() / 2.0 ? 1 : -1;
    update();
    Q_EMIT stepped(m_pressed);
}

void LearningStepperArrows::mouseReleaseEvent(QMouseEvent *)
{
    m_pressed = 0;
    update();
}

// The getter is called before the constructor returns, so whatever it reads must be ready by then.
ValidatedLearningNumberStepper::ValidatedLearningNumberStepper(std::function<double()> value,
                                                               std::function<void(double)> setValue,
                                                               LearningNumberRange range, double step,
                                                               LearningNumberPresentation presentation,
                                                               const QString &accessibilityName, QWidget *parent)
    : QWidget(parent)
    , m_value(std::move(value))
    , m_setValue(std::move(setValue))
    , m_range(range)
    , m_step(step)
    , m_presentation(std::move(presentation))
{
    using namespace AdvancedSettingsStyle;
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    if (!m_presentation.prefix.isEmpty())
        layout->addWidget(label(m_presentation.prefix, TextStyle::callout, QFont::Normal, TextColor::secondary, this));

    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("valueField"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Takes over the callout size, so the fixed-width digits match the prefix beside them.
    mono.setPointSizeF(AdvancedSettingsStyle::font(TextStyle::callout).pointSizeF());
    m_field->setFont(mono);
    m_field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_field->setFixedWidth(m_presentation.fieldWidth + 8); // the text's width plus the field's own margins
    m_field->setAccessibleName(accessibilityName);
    m_field->setAccessibleDescription(LearningNumberStepper::inputHint(m_presentation));
    m_field->setToolTip(LearningNumberStepper::inputHint(m_presentation));
    // The filter sees key presses and focus changes before the field handles them.
    m_field->installEventFilter(this);
    layout->addWidget(m_field);
    // Every change of the text is filtered, typed or pasted; the canonical text filters to itself.
    connect(m_field, &QLineEdit::textChanged, this, &ValidatedLearningNumberStepper::filterDraft);

    if (!m_presentation.suffix.isEmpty())
        layout->addWidget(label(m_presentation.suffix, TextStyle::caption, QFont::Normal, TextColor::secondary, this));

    auto *arrows = new LearningStepperArrows(this);
    arrows->setObjectName(QStringLiteral("stepperArrows"));
    arrows->setAccessibleName(QStringLiteral("Adjust ") + accessibilityName);
    layout->addWidget(arrows);
    connect(arrows, &LearningStepperArrows::stepped, this, &ValidatedLearningNumberStepper::stepBy);

    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Comes last because it needs the field and calls the getter; the first text already passes
    // through filterDraft().
    syncDraft();
}

QString ValidatedLearningNumberStepper::draft() const
{
    return m_field->text();
}

// Leaves a draft alone while the field has the focus; the next commit or step brings the field up
// to date.
void ValidatedLearningNumberStepper::valueChanged()
{
    if (!m_field->hasFocus())
        syncDraft();
}

void ValidatedLearningNumberStepper::syncDraft()
{
    const QString text = LearningNumberStepper::draftText(m_value(), m_presentation);
    // Setting an equal text would still move the cursor to the end and clear the undo history.
    if (m_field->text() != text)
        m_field->setText(text);
}

// A draft that does not parse writes nothing, and syncDraft() then replaces it with the current
// value.
void ValidatedLearningNumberStepper::commitDraft()
{
    if (const auto value = LearningNumberStepper::committedValue(m_field->text(), m_range, m_step, m_presentation))
        m_setValue(*value);
    syncDraft();
}

// Starts from the bound value, so an uncommitted draft is dropped: with value 5, step 0.5 and "7"
// typed, one step up asks for 5 + 1 × 0.5 = 5.5, not 7.5. When no value comes back, nothing is
// written.
void ValidatedLearningNumberStepper::stepBy(int steps)
{
    if (const auto value = LearningNumberStepper::clampedAndSnapped(m_value() + steps * m_step, m_range, m_step))
        m_setValue(*value);
    syncDraft();
}

// Calling setText() here emits textChanged again and re-enters this method with the clean text.
// The recursion ends because that text is then equal to its filtered form, so sanitized() must
// leave its own output unchanged.
void ValidatedLearningNumberStepper::filterDraft(const QString &text)
{
    const QString clean = LearningNumberStepper::sanitized(text, m_range, m_presentation);
    if (clean != text) {
        // setText() moves the cursor to the end, so its position is kept and capped to the new
        // length: position 5 in a text cut to 3 characters becomes 3.
        const int cursor = std::min<int>(m_field->cursorPosition(), clean.size());
        m_field->setText(clean);
        m_field->setCursorPosition(cursor);
    }
}

bool ValidatedLearningNumberStepper::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field) {
        // Another window becoming active also takes the focus and so commits. The event is not
        // consumed, because the field still has to handle its own loss of focus.
        if (event->type() == QEvent::FocusOut) {
            commitDraft();
        } else if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            switch (key->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                commitDraft();
                return true; // the field's Return commits; it does not press the page's default button
            case Qt::Key_Up:
                stepBy(1);
                // Consumed here, since a key the field does not use would go on to its parents,
                // where a scroll area would scroll.
                return true;
            case Qt::Key_Down:
                stepBy(-1);
                return true;
            default:
                break;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace quenmira
