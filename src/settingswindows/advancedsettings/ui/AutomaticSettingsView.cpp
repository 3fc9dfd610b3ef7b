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
#include <QTimeEdit>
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

// The time picker's format: the locale's short time, without seconds.
QString shortTimeFormat()
{
    QString format = QLocale().timeFormat(QLocale::ShortFormat);
    format.remove(QStringLiteral(":ss"));
    return format;
}

// A time picker where a click selects the hour or the minute under the pointer, as Tab selects the
// first one, so that the digits typed next replace it. QDateTimeEdit otherwise leaves a bare caret
// in a full section after a click and silently drops every digit typed there, while the minutes
// reached with ':' still take theirs: "06:30" typed over 07:00 would give 07:30.
// A digit typed over a selection wider than one section (the whole time, after Ctrl+A) starts the
// time anew: the field counts from 00:00 at the hour, and when the edit ends (Return, or the focus
// leaves) the characters typed are handed over to be read as typed, so "7" is 07:00 and "21:99" is
// no time at all, where QDateTimeEdit would keep what it could take of them (21:09). A digit that
// cannot be taken (one that makes no hour or minute) is reported at once; an edit of one section
// that had one is handed over as refused when it ends rather than saved as the field shows it.
class TimePicker : public QTimeEdit
{
public:
    TimePicker()
    {
        lineEdit()->installEventFilter(this);
        leaveWheelToPage(this);
    }

    std::function<void(const QString &digit)> digitRefused;
    // When the edit ends: the whole time as typed, or the digit refused in an edit of one section.
    // Either way the field is to show the stored time again; nothing of the edit is committed here.
    std::function<void(const QString &typed)> typedWhole;
    std::function<void(const QString &digit)> editRefused;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            finishEdit();
            QTimeEdit::keyPressEvent(event);
            return;
        }
        const QString typed = event->text();
        const bool digit = typed.size() == 1 && typed.front().isDigit();
        if (digit && lineEdit()->hasSelectedText()
            && lineEdit()->selectedText().size() > sectionText(currentSection()).size()) {
            m_whole = true;
            m_typed.clear();
            m_refusedDigit.clear();
            {
                const QSignalBlocker blocker(this);
                setTime(QTime(0, 0));
            }
            setSelectedSection(sectionAt(0));
        }
        if (m_whole) {
            if (event->key() == Qt::Key_Backspace)
                m_typed.chop(1);
            else if (!typed.isEmpty() && typed.front().isPrint())
                m_typed += typed;
        }
        const Look before = look();
        QTimeEdit::keyPressEvent(event);
        if (digit && look() == before) {
            if (m_refusedDigit.isEmpty())
                m_refusedDigit = typed;
            if (digitRefused)
                digitRefused(typed);
        }
    }

    void focusOutEvent(QFocusEvent *event) override
    {
        finishEdit();
        QTimeEdit::focusOutEvent(event);
    }

    // Tab after a time typed whole leaves the field, where it would go on to the minutes.
    bool event(QEvent *event) override
    {
        if (m_whole && event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
                && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
                QWidget::focusNextPrevChild(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
                return true;
            }
        }
        return QTimeEdit::event(event);
    }

    // Stepping (arrows, Up and Down, the wheel once focused) picks from what the field shows.
    void stepBy(int steps) override
    {
        forgetEdit();
        QTimeEdit::stepBy(steps);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == lineEdit() && event->type() == QEvent::MouseButtonPress) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() == Qt::LeftButton && !(mouse->modifiers() & Qt::ShiftModifier)) {
                // A click starts an edit of the section under it, of the time the field shows.
                forgetEdit();
                // Let the line edit place its caret first, then widen it to the section it is in.
                static_cast<QObject *>(lineEdit())->event(event);
                if (!lineEdit()->hasSelectedText() && currentSection() != QDateTimeEdit::NoSection)
                    setSelectedSection(currentSection());
                return true;
            }
        }
        return QTimeEdit::eventFilter(watched, event);
    }

private:
    // What a key can change: a digit left all three alone was not taken.
    struct Look {
        QString text;
        int cursor;
        QString selected;
        bool operator==(const Look &) const = default;
    };
    Look look() const { return {lineEdit()->text(), lineEdit()->cursorPosition(), lineEdit()->selectedText()}; }

    void forgetEdit()
    {
        m_whole = false;
        m_typed.clear();
        m_refusedDigit.clear();
    }

    // Hands over what was typed; the receiver shows the stored time again, so QTimeEdit finds
    // nothing left to commit.
    void finishEdit()
    {
        const bool whole = m_whole;
        const QString typed = m_typed;
        const QString refused = m_refusedDigit;
        forgetEdit();
        if (whole && typedWhole)
            typedWhole(typed);
        else if (!refused.isEmpty() && editRefused)
            editRefused(refused);
    }

    bool m_whole = false;
    QString m_typed;
    QString m_refusedDigit;
};

} // namespace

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
    // A picker can still lose the focus while the page goes; nothing it hands over is wanted then.
    for (QTimeEdit *edit : std::as_const(m_timePickers)) {
        auto *picker = static_cast<TimePicker *>(edit);
        picker->blockSignals(true);
        picker->digitRefused = nullptr;
        picker->typedWhole = nullptr;
        picker->editRefused = nullptr;
    }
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
        // Why the last typed or stepped time did not land as picked.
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
        auto *picker = new TimePicker;
        picker->setDisplayFormat(shortTimeFormat());
        picker->setKeyboardTracking(false);
        picker->setWrapping(true);
        picker->setMinimumWidth(92);
        picker->setAccessibleName(name);
        picker->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        connect(picker, &QTimeEdit::timeChanged, this, [this, setting](QTime time) {
            m_model.setTime(setting, time.hour() * 60 + time.minute());
        });
        // Said at once, under the times, while the field keeps what was typed so far.
        picker->digitRefused = [this, setting](const QString &digit) {
            m_timeNote->setText(AutomaticSettingsModel::refusedDigitNote(setting, digit));
            m_timeNote->show();
        };
        // When the edit ends, the model saves it or says why not; the field then shows what is stored.
        picker->typedWhole = [this, setting](const QString &typed) { m_model.setTypedTime(setting, typed); };
        picker->editRefused = [this, setting](const QString &digit) { m_model.refuseTypedDigit(setting, digit); };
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

QTimeEdit *AutomaticSettingsView::timePicker(Setting setting) const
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
        const QSignalBlocker blocker(it.value());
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
