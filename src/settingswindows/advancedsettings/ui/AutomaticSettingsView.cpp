/*
 * Builds a settings page from the list the model supplies, splitting it into a card of clock times
 * and a card of steppers and wrapping each control in a selectable row. Edits travel one way: a
 * control's signal calls a setter on the model, and the model's changed signal brings refresh(),
 * which writes the model's values back into the widgets. The widgets therefore hold no settings of
 * their own, and maps keyed by setting let refresh() find them. The builders must have run before
 * the first refresh(), which uses their widgets without null checks.
 */
#include "settingswindows/advancedsettings/ui/AutomaticSettingsView.h"

#include "settingswindows/advancedsettings/ui/AutomaticAccentColor.h"
#include "settingswindows/advancedsettings/ui/AutomaticExplanationPanel.h"
#include "settingswindows/advancedsettings/ui/AutomaticSciencePopover.h"
#include "settingswindows/advancedsettings/ui/AutomaticTimeField.h"
#include "settingswindows/advancedsettings/ui/AutomaticTimelineView.h"
#include "widgets/HelpButton.h"
#include "widgets/SettingsControls.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace quenmira {

using namespace AdvancedSettingsStyle;
using Setting = AutomaticSettingsModel::Setting;

namespace {

// Wide enough for the longest label of its kind: "2 h 45 min", "100%".
int stepperWidth(AutomaticSettingsModel::StepperLabel label)
{
    switch (label) {
    case AutomaticSettingsModel::StepperLabel::duration:
        return 118;
    case AutomaticSettingsModel::StepperLabel::percent:
        return 96;
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can still warn when a new label kind is not handled.
    return 96;
}

} // namespace

// The widgets are created without a parent and receive one through the layouts they are added to,
// so Qt's parent ownership frees them with the page.
AutomaticSettingsView::AutomaticSettingsView(QuenmiraState &state, UrlOpener openUrl, AutomaticTimeNote *note,
                                             QWidget *parent)
    : AdvancedSettingsScrollPage(22, 16, 12, 12, parent)
    , m_model(state, note, locale())
    , m_openUrl(std::move(openUrl))
{
    setObjectName(QStringLiteral("automaticPage"));
    column()->addWidget(buildHeader());

    m_timeline = new AutomaticTimelineView;
    column()->addWidget(m_timeline);

    // The times on one card, the steppers on the other, each in the order of the settings.
    QList<Setting> times;
    QList<Setting> steppers;
    // One pass keeps the model's order within both lists. buildCard() reads the first entry of its
    // list, so the model has to supply at least one time and one stepper setting.
    for (Setting setting : AutomaticSettingsModel::settings())
        (AutomaticSettingsModel::isTime(setting) ? times : steppers).append(setting);
    auto *cards = new QHBoxLayout;
    cards->setSpacing(12);
    cards->addWidget(buildCard(QStringLiteral("Daily rhythm"), QStringLiteral("The times Quenmira follows each day."),
                               times),
                     1, Qt::AlignTop);
    cards->addWidget(buildCard(QStringLiteral("Evening effect"),
                               QStringLiteral("How gently the screen changes, and how far."), steppers),
                     1, Qt::AlignTop);
    column()->addLayout(cards);

    m_explanation = new AutomaticExplanationPanel;
    m_explanation->setObjectName(QStringLiteral("explanationPanel"));
    column()->addWidget(m_explanation);

    auto *footer = AdvancedSettingsStyle::label(QStringLiteral("Changes apply immediately and stay on this computer."),
                                                TextStyle::caption2, QFont::Normal, TextColor::tertiary);
    column()->addWidget(footer, 0, Qt::AlignRight);
    finish();

    // Connected only once the header, timeline, cards and explanation exist, because refresh()
    // dereferences them all. The direct call fills the page at once instead of waiting for the
    // first change.
    connect(&m_model, &AutomaticSettingsModel::changed, this, &AutomaticSettingsView::refresh);
    refresh();
}

// Child widgets are destroyed by the base class, after m_model is already gone, yet the pickers'
// lambdas call m_model. Blocking their signals stops a late focus loss from reaching it. The
// popover is deleted here for the same reason: its closed handler uses m_model and m_popover,
// which still exist at this point. Deleting a null popover does nothing.
AutomaticSettingsView::~AutomaticSettingsView()
{
    // The window ends an edit before the page goes; a field that still loses the focus while it is
    // being taken apart hands over nothing.
    for (AutomaticTimeField *picker : std::as_const(m_timePickers))
        picker->blockSignals(true);
    delete m_popover.data();
}

QWidget *AutomaticSettingsView::buildHeader()
{
    auto *header = new QWidget;
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);

    auto *leading = new QVBoxLayout;
    leading->setSpacing(4);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(7);
    titleRow->addWidget(AdvancedSettingsStyle::label(QStringLiteral("Automatic"), TextStyle::title2, QFont::DemiBold));
    auto *help = new HelpButton;
    help->setObjectName(QStringLiteral("scienceButton"));
    help->setAccessibleName(QStringLiteral("Science behind Automatic settings"));
    help->setToolTip(QStringLiteral("Science behind Automatic settings"));
    m_scienceButton = help;
    titleRow->addWidget(help, 0, Qt::AlignVCenter);
    titleRow->addStretch(1);
    leading->addLayout(titleRow);
    QLabel *subtitle = AdvancedSettingsStyle::label(
        QStringLiteral("Fine-tune the daily rhythm Quenmira uses automatically."), TextStyle::callout, QFont::Normal,
        TextColor::secondary);
    leading->addWidget(subtitle);
    row->addLayout(leading, 1);

    m_restore = new LinkButton(QStringLiteral("Restore initial settings"));
    m_restore->setObjectName(QStringLiteral("restoreInitialSettingsButton"));
    m_restore->setAccessibleName(m_restore->text());
    m_restore->setAccessibleDescription(QStringLiteral("Restores the research-informed Automatic profile"));
    row->addWidget(m_restore, 0, Qt::AlignTop);

    connect(help, &QAbstractButton::clicked, this, &AutomaticSettingsView::toggleSciencePopover);
    connect(m_restore, &QAbstractButton::clicked, &m_model, &AutomaticSettingsModel::restoreInitialSettings);
    return header;
}

// The settings list must not be empty and must hold one kind, since its first entry decides for
// the whole card whether a note label is added. m_timeNote is a single pointer that refresh() uses
// unchecked, so exactly one card of times is expected.
QWidget *AutomaticSettingsView::buildCard(const QString &title, const QString &subtitle,
                                          const QList<Setting> &settings)
{
    auto *card = new AdvancedSettingsCard;
    card->setMinimumHeight(226);
    QVBoxLayout *content = card->contentLayout();
    auto *heading = new QVBoxLayout;
    heading->setSpacing(5);
    heading->addWidget(AdvancedSettingsStyle::label(title, TextStyle::headline, QFont::DemiBold));
    QLabel *sub = AdvancedSettingsStyle::label(subtitle, TextStyle::caption, QFont::Normal, TextColor::secondary);
    sub->setWordWrap(true);
    heading->addWidget(sub);
    content->addLayout(heading);
    content->addSpacing(12);
    content->setSpacing(2);
    for (Setting setting : settings) {
        auto *row = new AutomaticSettingRow(setting, buildControl(setting));
        // A tap only tells the model; the highlight itself is set in refresh(), by comparing each
        // row with the model's selected setting.
        connect(row, &AutomaticSettingRow::tapped, &m_model, &AutomaticSettingsModel::select);
        content->addWidget(row);
        // A setting listed twice would replace its earlier entry here, and refresh() would no
        // longer reach the first row.
        m_rows.insert(setting, row);
    }
    if (AutomaticSettingsModel::isTime(settings.first())) {
        // Why the last edit of a time did not land as made.
        m_timeNote = AdvancedSettingsStyle::label({}, TextStyle::caption, QFont::Normal, TextColor::warning);
        m_timeNote->setObjectName(QStringLiteral("timeNoteLabel"));
        m_timeNote->setWordWrap(true);
        m_timeNote->setContentsMargins(8, 4, 8, 0);
        // An empty note must take no room under the rows; refresh() shows the label when there is
        // text.
        m_timeNote->hide();
        content->addWidget(m_timeNote);
    }
    // Takes up the height left over from the card's minimum, so the rows stay together at the top.
    content->addStretch(1);
    return card;
}

// Returns the control without a parent; the row it is handed to adopts it. The setting is captured
// by value in the lambdas, as they run long after this call has returned.
QWidget *AutomaticSettingsView::buildControl(Setting setting)
{
    const QString name = AutomaticSettingsModel::title(setting);
    if (AutomaticSettingsModel::isTime(setting)) {
        auto *picker = new AutomaticTimeField;
        picker->setMinimumWidth(92);
        picker->setAccessibleName(name);
        picker->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // A new edit makes the note of the last one go; its end saves what the field shows, or
        // says why not, and the field shows the stored time again.
        connect(picker, &AutomaticTimeField::editStarted, &m_model, &AutomaticSettingsModel::clearTimeNote);
        connect(picker, &AutomaticTimeField::editFinished, this,
                [this, setting](const QString &shown) { m_model.setTypedTime(setting, shown); });
        // The model counts minutes from midnight: 21:30 becomes 21 * 60 + 30 = 1290. refresh()
        // does the reverse.
        connect(picker, &AutomaticTimeField::stepped, this,
                [this, setting](QTime time) { m_model.setTime(setting, time.hour() * 60 + time.minute()); });
        m_timePickers.insert(setting, picker);
        return picker;
    }
    const auto range = AutomaticSettingsModel::range(setting);
    auto *stepper = new LabeledStepper(range.minimum, range.maximum, range.step, [setting](double value) {
        return AutomaticSettingsModel::stepperLabel(setting, value);
    });
    stepper->setFixedWidth(stepperWidth(range.label));
    stepper->setAccessibleName(name);
    connect(stepper, &LabeledStepper::userStepped, this,
            [this, setting](double value) { m_model.setStepperValue(setting, value); });
    m_steppers.insert(setting, stepper);
    return stepper;
}

// Gives null for a setting that is not a time, as value() returns a default pointer for a missing
// key.
AutomaticTimeField *AutomaticSettingsView::timePicker(Setting setting) const
{
    return m_timePickers.value(setting);
}

// Null for a setting whose control is a time field.
LabeledStepper *AutomaticSettingsView::stepper(Setting setting) const
{
    return m_steppers.value(setting);
}

AutomaticSettingRow *AutomaticSettingsView::row(Setting setting) const
{
    return m_rows.value(setting);
}

void AutomaticSettingsView::toggleSciencePopover()
{
    // A popover that was closed but still awaits its deferred deletion is not visible, so it falls
    // through and is replaced below.
    if (m_popover && m_popover->isVisible()) {
        m_popover->close();
        return;
    }
    // A new popover each time, so it always opens collapsed.
    delete m_popover.data();
    m_popover = new AutomaticSciencePopover(m_openUrl, this);
    m_popover->setObjectName(QStringLiteral("sciencePopover"));
    // The handler runs inside the popover's own signal, so the popover is removed with
    // deleteLater(); a plain delete would destroy the sender in the middle of its call. The
    // QPointer turns null by itself once it is gone.
    connect(m_popover, &AutomaticSciencePopover::closed, this, [this] {
        m_model.setSciencePresented(false);
        if (m_popover)
            m_popover->deleteLater();
    });
    // Set before the popup is shown, so that if it closes at once, the handler's false is the last
    // value written.
    m_model.setSciencePresented(true);
    m_popover->popUp(m_scienceButton);
}

void AutomaticSettingsView::refresh()
{
    for (auto it = m_timePickers.cbegin(); it != m_timePickers.cend(); ++it) {
        // 1290 gives 1290 / 60 = 21 and 1290 % 60 = 30, so 21:30. The value has to stay within 0
        // to 1439; 1440 would give hour 24, which is an invalid QTime. A field being edited keeps
        // its text, as setTime() leaves it alone then.
        const int m = m_model.minutes(it.key());
        it.value()->setTime(QTime(m / 60, m % 60));
    }
    m_timeNote->setText(m_model.timeNote());
    m_timeNote->setVisible(!m_model.timeNote().isEmpty());
    for (auto it = m_steppers.cbegin(); it != m_steppers.cend(); ++it)
        it.value()->showValue(m_model.stepperValue(it.key()));
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it)
        it.value()->setSelected(it.key() == m_model.selectedSetting());
    m_restore->setEnabled(!m_model.isUsingInitialSettings());
    m_timeline->setEvents(m_model.timelineEvents());
    const Setting selected = m_model.selectedSetting();
    m_explanation->present(AutomaticSettingsModel::title(selected), m_model.selectedExplanation(),
                           automaticAccentColor(AutomaticSettingsModel::accent(selected)));
}

// --- Row ---

AutomaticSettingRow::AutomaticSettingRow(Setting setting, QWidget *control, QWidget *parent)
    : QWidget(parent), m_setting(setting)
{
    const QString title = AutomaticSettingsModel::title(setting);
    setAccessibleName(title);
    setAccessibleDescription(AutomaticSettingsModel::subtitle(setting));
    setMinimumHeight(42);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(10);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(AdvancedSettingsStyle::label(title, TextStyle::callout, QFont::Medium));
    texts->addWidget(AdvancedSettingsStyle::label(AutomaticSettingsModel::subtitle(setting), TextStyle::caption2,
                                                  QFont::Normal, TextColor::secondary));
    row->addLayout(texts, 1);
    control->setParent(this);
    row->addWidget(control, 0, Qt::AlignVCenter);
    // Moving the keyboard focus onto the control selects its row, as a click on the row does.
    control->installEventFilter(this);
    for (QWidget *child : control->findChildren<QWidget *>())
        child->installEventFilter(this);
}

void AutomaticSettingRow::setSelected(bool selected)
{
    // refresh() calls this for every row on each change, so unchanged rows skip the repaint.
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

void AutomaticSettingRow::paintEvent(QPaintEvent *)
{
    if (!m_selected)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = automaticAccentColor(AutomaticSettingsModel::accent(m_setting));
    painter.setBrush(withOpacity(accent, 0.095));
    painter.setPen(QPen(withOpacity(accent, 0.85), 1));
    // A one-pixel pen is centred on its path. Moving the edges in by half a pixel keeps the whole
    // line inside the widget: at width 200 the path runs from 0.5 to 199.5 and the stroke covers 0
    // to 200.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
}

void AutomaticSettingRow::mousePressEvent(QMouseEvent *event)
{
    // Presses on the title and subtitle arrive here as well, because plain labels ignore them and
    // Qt passes them to the parent.
    if (event->button() == Qt::LeftButton)
        Q_EMIT tapped(m_setting);
    QWidget::mousePressEvent(event);
}

bool AutomaticSettingRow::eventFilter(QObject *, QEvent *event)
{
    if (event->type() == QEvent::FocusIn) {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        // Only focus moved by Tab, Shift+Tab or the mouse selects the row. Focus that returns for
        // another reason, such as the window becoming active again, leaves the selection as it
        // was.
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::MouseFocusReason)
            Q_EMIT tapped(m_setting);
    }
    // The filter only watches; returning true would keep the event from the control, which then
    // could not react to gaining focus.
    return false;
}

} // namespace quenmira
