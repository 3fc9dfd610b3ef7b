#include "settingswindows/advancedsettings/ui/AutomaticSettingsView.h"

#include "settingswindows/advancedsettings/ui/AutomaticSciencePopover.h"
#include "widgets/SettingsControls.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace quenmira {

using namespace AdvancedSettingsStyle;
using Setting = AutomaticSettingsModel::Setting;
using Accent = AutomaticSettingsModel::Accent;

namespace {

// The circular "?" beside the page title.
class HelpButton : public QAbstractButton
{
public:
    explicit HelpButton(QWidget *parent = nullptr) : QAbstractButton(parent)
    {
        setText(QStringLiteral("?"));
        setFixedSize(19, 19);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPalette &p = palette();
        painter.setBrush(controlBackground(p));
        painter.setPen(QPen(showsFocusRing(this) ? accent(p) : withOpacity(secondary(p), 0.7), showsFocusRing(this) ? 1.5 : 1));
        painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        QFont f = AdvancedSettingsStyle::font(TextStyle::body, QFont::Bold);
        f.setPointSizeF(f.pointSizeF() * 11.0 / 13.0);
        painter.setFont(f);
        painter.setPen(primary(p));
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

} // namespace

// --- Time field ---

AutomaticTimeField::AutomaticTimeField(QWidget *parent) : QAbstractSpinBox(parent)
{
    m_format = locale().timeFormat(QLocale::ShortFormat);
    m_format.remove(QStringLiteral(":ss"));
    // Long enough for any time, short enough that a stray paste cannot flood the note.
    lineEdit()->setMaxLength(32);
    lineEdit()->installEventFilter(this);
    setWrapping(true);
    setAccelerated(false);
    leaveWheelToPage(this);
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] {
        if (m_editing)
            return;
        m_editing = true;
        Q_EMIT editStarted();
    });
    lineEdit()->setText(textOf(m_time));
}

QString AutomaticTimeField::textOf(QTime time) const
{
    return locale().toString(time, m_format);
}

void AutomaticTimeField::setTime(QTime time)
{
    m_time = time;
    if (!m_editing && lineEdit()->text() != textOf(time))
        lineEdit()->setText(textOf(time));
}

// Anything may be typed: the text is read only when the edit ends, and said to be no time then.
QValidator::State AutomaticTimeField::validate(QString &, int &) const
{
    return QValidator::Acceptable;
}

void AutomaticTimeField::fixup(QString &) const {}

// Ctrl+U empties the field as the user's own edit.
void AutomaticTimeField::clear()
{
    lineEdit()->selectAll();
    lineEdit()->del();
}

QAbstractSpinBox::StepEnabled AutomaticTimeField::stepEnabled() const
{
    return StepUpEnabled | StepDownEnabled;
}

// The runs of digits and of letters in a time as shown: the hour, the minutes, the am/pm marker.
QList<AutomaticTimeField::Span> AutomaticTimeField::spans(const QString &text) const
{
    QList<Span> found;
    int digitRuns = 0;
    for (int i = 0; i < text.size();) {
        const bool digit = text.at(i).isDigit();
        if (!digit && !text.at(i).isLetter()) {
            ++i;
            continue;
        }
        int end = i;
        while (end < text.size() && (digit ? text.at(end).isDigit() : text.at(end).isLetter()))
            ++end;
        if (digit)
            found.append({digitRuns++ == 0 ? Section::hour : Section::minute, i, end - i});
        else
            found.append({Section::half, i, end - i});
        i = end;
    }
    return found;
}

AutomaticTimeField::Section AutomaticTimeField::sectionAt(const QString &text, int position) const
{
    const QList<Span> all = spans(text);
    for (const Span &span : all) {
        if (position <= span.start + span.length) {
            // "2130": the last two digits of one run are the minutes.
            if (span.section == Section::hour && span.length > 2 && all.size() < 2 + (all.back().section == Section::half))
                return position <= span.start + span.length - 2 ? Section::hour : Section::minute;
            return span.section;
        }
    }
    return all.isEmpty() ? Section::hour : all.back().section;
}

void AutomaticTimeField::stepBy(int steps)
{
    if (steps == 0)
        return;
    const QString shown = lineEdit()->text();
    const int at = lineEdit()->hasSelectedText() ? lineEdit()->selectionStart() : lineEdit()->cursorPosition();
    const Section section = sectionAt(shown, at);
    QTime from = m_time;
    if (m_editing || shown != textOf(m_time)) {
        // A step goes on from the time being typed; text that is no time ends the edit instead.
        const AutomaticSettingsModel::TypedTime read = AutomaticSettingsModel::readTypedTime(shown, locale());
        if (!read.minutes) {
            finishEdit();
            return;
        }
        from = QTime(*read.minutes / 60, *read.minutes % 60);
    }
    m_editing = false;
    int hour = from.hour();
    int minute = from.minute();
    switch (section) {
    case Section::hour:
        hour = ((hour + steps) % 24 + 24) % 24;
        break;
    case Section::minute:
        minute = ((minute + steps) % 60 + 60) % 60;
        break;
    case Section::half:
        if (steps % 2 != 0)
            hour = (hour + 12) % 24;
        break;
    }
    const QTime to(hour, minute);
    lineEdit()->setText(textOf(to));
    Q_EMIT stepped(to);
    // The stored time is shown again; the stepped part stays selected for the next step.
    const QString now = lineEdit()->text();
    for (const Span &span : spans(now)) {
        if (span.section == section) {
            lineEdit()->setSelection(span.start, span.length);
            break;
        }
    }
}

void AutomaticTimeField::finishEdit()
{
    const QString shown = lineEdit()->text();
    const bool changed = m_editing || shown != textOf(m_time);
    m_editing = false;
    if (changed)
        Q_EMIT editFinished(shown);
    setTime(m_time);
}

void AutomaticTimeField::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        finishEdit();
    QAbstractSpinBox::keyPressEvent(event);
}

void AutomaticTimeField::focusInEvent(QFocusEvent *event)
{
    m_clickedIn = event->reason() == Qt::MouseFocusReason;
    QAbstractSpinBox::focusInEvent(event);
}

void AutomaticTimeField::focusOutEvent(QFocusEvent *event)
{
    // A menu opened from the field (its context menu) does not end the edit.
    if (event->reason() != Qt::PopupFocusReason)
        finishEdit();
    m_clickedIn = false;
    QAbstractSpinBox::focusOutEvent(event);
}

void AutomaticTimeField::mousePressEvent(QMouseEvent *event)
{
    m_clickedIn = false;
    QAbstractSpinBox::mousePressEvent(event);
}

bool AutomaticTimeField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lineEdit() && event->type() == QEvent::MouseButtonPress) {
        m_focusClick = m_clickedIn;
        if (m_clickedIn) {
            // The click that brought the focus selects the whole time, as Tab does; later clicks
            // place the caret.
            m_clickedIn = false;
            static_cast<QObject *>(lineEdit())->event(event);
            selectAll();
            return true;
        }
    }
    // Nor is that click the second half of a double click begun outside the field.
    if (watched == lineEdit() && event->type() == QEvent::MouseButtonDblClick && m_focusClick) {
        m_focusClick = false;
        return true;
    }
    return QAbstractSpinBox::eventFilter(watched, event);
}

QColor AutomaticSettingsView::accentColor(Accent accent)
{
    switch (accent) {
    case Accent::green:
        return QColor(0x2f, 0xa8, 0x4f);
    case Accent::orange:
        return QColor(0xf0, 0x8a, 0x00);
    case Accent::purple:
        return QColor(0x9b, 0x51, 0xc8);
    case Accent::blue:
        return QColor(0x1f, 0x7a, 0xe0);
    case Accent::fullEffect:
        return QColor::fromRgbF(1.0, 0.66, 0.42);
    }
    return {};
}

AutomaticSettingsView::AutomaticSettingsView(QuenmiraState &state, UrlOpener openUrl, QWidget *parent)
    : AdvancedSettingsScrollPage(22, 16, 12, 12, parent)
    , m_model(state)
    , m_openUrl(std::move(openUrl))
{
    setObjectName(QStringLiteral("automaticPage"));
    column()->addWidget(buildHeader());

    m_timeline = new AutomaticTimelineView;
    column()->addWidget(m_timeline);

    auto *cards = new QHBoxLayout;
    cards->setSpacing(12);
    cards->addWidget(buildCard(QStringLiteral("Daily rhythm"), QStringLiteral("The times Quenmira follows each day."),
                               {Setting::wakeTime, Setting::eveningStart, Setting::bedtime, Setting::morningCutoff}),
                     1, Qt::AlignTop);
    cards->addWidget(buildCard(QStringLiteral("Evening effect"),
                               QStringLiteral("How gently the screen changes, and how far."),
                               {Setting::transitionDuration, Setting::warmth, Setting::dimming}),
                     1, Qt::AlignTop);
    column()->addLayout(cards);

    m_explanation = new AutomaticExplanationPanel;
    m_explanation->setObjectName(QStringLiteral("explanationPanel"));
    column()->addWidget(m_explanation);

    auto *footer = AdvancedSettingsStyle::label(QStringLiteral("Changes apply immediately and stay on this computer."),
                                                TextStyle::caption2, QFont::Normal, TextColor::tertiary);
    column()->addWidget(footer, 0, Qt::AlignRight);
    finish();

    connect(&m_model, &AutomaticSettingsModel::changed, this, &AutomaticSettingsView::refresh);
    refresh();
}

AutomaticSettingsView::~AutomaticSettingsView()
{
    // A field can still lose the focus while the page goes; nothing it hands over is wanted then.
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
        connect(row, &AutomaticSettingRow::tapped, &m_model, &AutomaticSettingsModel::select);
        content->addWidget(row);
        m_rows.insert(setting, row);
    }
    if (AutomaticSettingsModel::isTime(settings.first())) {
        // Why the last edit of a time did not land as made.
        m_timeNote = AdvancedSettingsStyle::label({}, TextStyle::caption, QFont::Normal, TextColor::warning);
        m_timeNote->setObjectName(QStringLiteral("timeNoteLabel"));
        m_timeNote->setWordWrap(true);
        m_timeNote->setContentsMargins(8, 4, 8, 0);
        m_timeNote->hide();
        content->addWidget(m_timeNote);
    }
    content->addStretch(1);
    return card;
}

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
        connect(picker, &AutomaticTimeField::stepped, this,
                [this, setting](QTime time) { m_model.setTime(setting, time.hour() * 60 + time.minute()); });
        m_timePickers.insert(setting, picker);
        return picker;
    }
    const auto range = AutomaticSettingsModel::range(setting);
    auto *stepper = new LabeledStepper(range.minimum, range.maximum, range.step, [setting](double value) {
        return AutomaticSettingsModel::stepperLabel(setting, value);
    });
    stepper->setFixedWidth(setting == Setting::transitionDuration ? 118 : 96);
    stepper->setAccessibleName(name);
    connect(stepper, &LabeledStepper::userStepped, this,
            [this, setting](double value) { m_model.setStepperValue(setting, value); });
    m_steppers.insert(setting, stepper);
    return stepper;
}

AutomaticTimeField *AutomaticSettingsView::timePicker(Setting setting) const
{
    return m_timePickers.value(setting);
}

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
    if (m_popover && m_popover->isVisible()) {
        m_popover->close();
        return;
    }
    // A new popover each time, so it always opens collapsed.
    delete m_popover.data();
    m_popover = new AutomaticSciencePopover(m_openUrl, this);
    m_popover->setObjectName(QStringLiteral("sciencePopover"));
    connect(m_popover, &AutomaticSciencePopover::closed, this, [this] {
        m_model.setSciencePresented(false);
        if (m_popover)
            m_popover->deleteLater();
    });
    m_model.setSciencePresented(true);
    m_popover->popUp(m_scienceButton);
}

void AutomaticSettingsView::refresh()
{
    for (auto it = m_timePickers.cbegin(); it != m_timePickers.cend(); ++it) {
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
                           accentColor(AutomaticSettingsModel::accent(selected)));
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
    const QColor accent = AutomaticSettingsView::accentColor(AutomaticSettingsModel::accent(m_setting));
    painter.setBrush(withOpacity(accent, 0.095));
    painter.setPen(QPen(withOpacity(accent, 0.85), 1));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
}

void AutomaticSettingRow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        Q_EMIT tapped(m_setting);
    QWidget::mousePressEvent(event);
}

bool AutomaticSettingRow::eventFilter(QObject *, QEvent *event)
{
    if (event->type() == QEvent::FocusIn) {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::MouseFocusReason)
            Q_EMIT tapped(m_setting);
    }
    return false;
}

// --- Timeline ---

namespace {

constexpr int kTimelineInsetX = 16;
constexpr int kTimelineInsetY = 11;
constexpr int kBandInset = 35;
constexpr int kDot = 10;

} // namespace

AutomaticTimelineView::AutomaticTimelineView(QWidget *parent) : QWidget(parent)
{
    setAccessibleName(QStringLiteral("Your automatic day"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void AutomaticTimelineView::setEvents(const QList<AutomaticSettingsModel::TimelineEvent> &events)
{
    if (m_events == events)
        return;
    m_events = events;
    QStringList described;
    for (const auto &event : events)
        described << event.title + QLatin1Char(' ') + AutomaticSettingsModel::clockText(event.minutes);
    setAccessibleDescription(described.join(QStringLiteral(", ")));
    update();
}

QSize AutomaticTimelineView::sizeHint() const
{
    const QFontMetrics caption(AdvancedSettingsStyle::font(TextStyle::caption, QFont::DemiBold));
    const QFontMetrics small(AdvancedSettingsStyle::font(TextStyle::caption2));
    const int height = kTimelineInsetY + caption.height() + 8 + kDot + 3 + small.height() + 3 + caption.height()
        + kTimelineInsetY;
    return {400, height};
}

QSize AutomaticTimelineView::minimumSizeHint() const
{
    return {300, sizeHint().height()};
}

void AutomaticTimelineView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette &p = palette();
    AdvancedSettingsCard::paintCard(painter, rect(), p);

    const QFont captionFont = AdvancedSettingsStyle::font(TextStyle::caption, QFont::DemiBold);
    const QFont titleFont = AdvancedSettingsStyle::font(TextStyle::caption2);
    const QFontMetrics captionMetrics(captionFont);
    const QFontMetrics titleMetrics(titleFont);
    const QRect inner = rect().adjusted(kTimelineInsetX, kTimelineInsetY, -kTimelineInsetX, -kTimelineInsetY);

    painter.setFont(captionFont);
    painter.setPen(secondary(p));
    painter.drawText(QRect(inner.left(), inner.top(), inner.width(), captionMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Your automatic day"));

    const int bandTop = inner.top() + captionMetrics.height() + 8;
    const double dotCentreY = bandTop + kDot / 2.0;
    // The line behind the dots.
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(secondary(p), 0.35));
    painter.drawRoundedRect(QRectF(inner.left() + kBandInset, dotCentreY - 1, inner.width() - 2 * kBandInset, 2), 1, 1);

    if (m_events.isEmpty())
        return;
    const double share = double(inner.width()) / m_events.size();
    for (int i = 0; i < m_events.size(); ++i) {
        const auto &event = m_events.at(i);
        const double centreX = inner.left() + share * (i + 0.5);
        const QColor dot = AutomaticSettingsView::accentColor(event.color);
        // The glow, then the dot.
        painter.setPen(Qt::NoPen);
        for (int ring = 4; ring >= 1; --ring) {
            painter.setBrush(withOpacity(dot, 0.25 / 4));
            painter.drawEllipse(QPointF(centreX, dotCentreY), kDot / 2.0 + ring, kDot / 2.0 + ring);
        }
        painter.setBrush(dot);
        painter.drawEllipse(QPointF(centreX, dotCentreY), kDot / 2.0, kDot / 2.0);

        const int textTop = bandTop + kDot + 3;
        const QRectF titleRect(centreX - share / 2, textTop, share, titleMetrics.height());
        painter.setFont(titleFont);
        painter.setPen(secondary(p));
        painter.drawText(titleRect, Qt::AlignHCenter | Qt::AlignTop,
                         titleMetrics.elidedText(event.title, Qt::ElideRight, int(share) - 4));
        painter.setFont(captionFont);
        painter.setPen(primary(p));
        painter.drawText(QRectF(centreX - share / 2, textTop + titleMetrics.height() + 3, share, captionMetrics.height()),
                         Qt::AlignHCenter | Qt::AlignTop, AutomaticSettingsModel::clockText(event.minutes));
    }
}

// --- Explanation panel ---

AutomaticExplanationPanel::AutomaticExplanationPanel(QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(13, 13, 13, 13);
    row->setSpacing(12);
    m_bar = new QWidget; // painted by the panel, with its glow
    m_bar->setFixedSize(4, 56);
    row->addWidget(m_bar, 0, Qt::AlignTop);

    auto *heading = new QVBoxLayout;
    heading->setSpacing(4);
    m_caption = new QLabel(QStringLiteral("WHAT THIS CHANGES"));
    QFont capsFont = AdvancedSettingsStyle::font(TextStyle::caption2, QFont::Bold);
    capsFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.7);
    m_caption->setFont(capsFont);
    m_title = new QLabel;
    m_title->setFont(AdvancedSettingsStyle::font(TextStyle::headline, QFont::DemiBold));
    m_title->setWordWrap(true);
    heading->addWidget(m_caption);
    heading->addWidget(m_title);
    heading->addStretch(1);
    auto *headingBox = new QWidget;
    headingBox->setLayout(heading);
    headingBox->setFixedWidth(150);
    heading->setContentsMargins(0, 0, 0, 0);
    row->addWidget(headingBox, 0, Qt::AlignTop);

    m_explanation = AdvancedSettingsStyle::label(QString(), TextStyle::callout, QFont::Normal, TextColor::secondary);
    m_explanation->setWordWrap(true);
    row->addWidget(m_explanation, 1, Qt::AlignTop);
    setMinimumHeight(56 + 26);
}

void AutomaticExplanationPanel::present(const QString &title, const QString &explanation, const QColor &accent)
{
    m_title->setText(title);
    m_explanation->setText(explanation);
    setAccessibleName(QStringLiteral("What this changes: ") + title);
    setAccessibleDescription(explanation);
    if (m_accent != accent) {
        m_accent = accent;
        applyColors();
    }
    update();
}

QString AutomaticExplanationPanel::titleText() const
{
    return m_title->text();
}

QString AutomaticExplanationPanel::explanationText() const
{
    return m_explanation->text();
}

void AutomaticExplanationPanel::applyColors()
{
    m_caption->setStyleSheet(QStringLiteral("color: %1;").arg(m_accent.name()));
}

void AutomaticExplanationPanel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange)
        applyColors();
    QWidget::changeEvent(event);
}

void AutomaticExplanationPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(withOpacity(m_accent, 0.055));
    painter.setPen(QPen(withOpacity(m_accent, 0.38), 1));
    painter.drawRoundedRect(r, 10, 10);
    // The bar, with its glow.
    const QRectF bar = m_bar->geometry();
    painter.setPen(Qt::NoPen);
    for (int ring = 5; ring >= 1; --ring) {
        painter.setBrush(withOpacity(m_accent, 0.25 / 5));
        painter.drawRoundedRect(bar.adjusted(-ring / 2.0, -ring / 2.0, ring / 2.0, ring / 2.0), 2 + ring / 2.0,
                                2 + ring / 2.0);
    }
    painter.setBrush(m_accent);
    painter.drawRoundedRect(bar, 2, 2);
}

} // namespace quenmira
