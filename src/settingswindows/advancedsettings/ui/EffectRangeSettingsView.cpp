/*
 * Shows the limits of the Warmth and Dimming effects as sliders next to a preview control, with
 * EffectRangeSettingsModel holding the values. The constructor builds the cards first:
 * previewCard() and limitCard(), which calls sliderRow() for each limit, store the widgets that
 * later change. Then refresh() runs once by hand and again on each changed signal, copying the
 * model into those widgets. User input goes straight from the widgets to m_model, and refresh()
 * blocks slider signals so that its own updates do not travel back. Since refresh() dereferences
 * the stored widgets, it must not run before the cards exist.
 */
#include "settingswindows/advancedsettings/ui/EffectRangeSettingsView.h"

#include "widgets/AccessibleValue.h"
#include "widgets/SettingsControls.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace quenmira {

using namespace AdvancedSettingsStyle;

namespace {

// Slider positions are whole percent.
int sliderPosition(double fraction)
{
    // Rounding matters because many fractions have no exact binary form: 0.29 * 100 gives
    // 28.999999999999996, which a plain int cast would turn into 28 instead of 29.
    return int(std::lround(fraction * 100));
}

QLabel *wrapped(QLabel *label)
{
    label->setWordWrap(true);
    return label;
}

} // namespace

// Tint of the Warmth card, used for its heading and its slider rows. It is a fixed colour and does
// not follow the palette.
QColor EffectRangeSettingsView::orange()
{
    return QColor(0xf0, 0x8a, 0x00);
}

QColor EffectRangeSettingsView::blue()
{
    return QColor(0x1f, 0x7a, 0xe0);
}

// m_model is built in the initializer list, so the card builders called from the body can already
// connect their widgets to it.
EffectRangeSettingsView::EffectRangeSettingsView(QuenmiraState &state, DailyCycleController &dailyCycleController,
                                                 Scheduler &scheduler, QWidget *parent)
    : AdvancedSettingsScrollPage(22, 16, 16, 18, parent), m_model(state, dailyCycleController, scheduler)
{
    setObjectName(QStringLiteral("effectRangePage"));

    auto *header = new QVBoxLayout;
    header->setSpacing(5);
    header->addWidget(label(QStringLiteral("Effect Range"), TextStyle::title2, QFont::DemiBold));
    header->addWidget(wrapped(label(QStringLiteral("Choose what 100% Warmth and 100% Dimming mean on your displays. "
                                                   "Lower levels scale smoothly within these limits."),
                                    TextStyle::callout, QFont::Normal, TextColor::secondary)));
    column()->addLayout(header);

    column()->addWidget(previewCard());
    column()->addWidget(limitCard(QStringLiteral("Warmth at 100%"), orange(),
                                  {Limit::greenRemaining, Limit::blueRemaining},
                                  QStringLiteral("Red remains unchanged. Adjust green and blue independently; lower "
                                                 "both together for the deepest red maximum.")));
    column()->addWidget(limitCard(QStringLiteral("Dimming at 100%"), blue(), {Limit::outputRemaining},
                                  QStringLiteral("At Dimming 100%, the display keeps this much of its saved output "
                                                 "curve. Hardware brightness is unchanged.")));

    auto *footer = new QHBoxLayout;
    m_restoreButton = new QPushButton(QStringLiteral("Restore Effect Defaults"));
    m_restoreButton->setObjectName(QStringLiteral("restoreEffectDefaults"));
    connect(m_restoreButton, &QPushButton::clicked, &m_model, &EffectRangeSettingsModel::restoreDefaults);
    footer->addWidget(m_restoreButton);
    footer->addStretch(1);
    footer->addWidget(label(QStringLiteral("Changes save automatically and apply to all displays."), TextStyle::caption,
                            QFont::Normal, TextColor::secondary));
    column()->addLayout(footer);
    finish();

    // Escape anywhere on the page ends a running preview.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // The default context would catch Escape anywhere in the window. This one needs the keyboard
    // focus on the page or on one of its children.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, &m_model, &EffectRangeSettingsModel::stopPreview);

    connect(&m_model, &EffectRangeSettingsModel::changed, this, &EffectRangeSettingsView::refresh);
    // The sliders, value labels, preview button and status line have no model content yet, so the
    // first fill is done by hand.
    refresh();
}

QWidget *EffectRangeSettingsView::previewCard()
{
    auto *card = new AdvancedSettingsCard(QStringLiteral("Live Preview"));
    card->setObjectName(QStringLiteral("livePreviewCard"));
    auto *box = card->contentLayout();
    box->setSpacing(12);
    box->setContentsMargins(0, 4, 0, 4);

    auto *controls = new QHBoxLayout;
    controls->setSpacing(14);
    auto *segments = new QWidget;
    segments->setFixedWidth(300);
    segments->setAccessibleName(QStringLiteral("Preview"));
    auto *segmentLayout = new QHBoxLayout(segments);
    segmentLayout->setContentsMargins(0, 0, 0, 0);
    segmentLayout->setSpacing(0);
    auto *group = new QButtonGroup(segments);
    group->setExclusive(true);
    // The button id is the enum value itself, which lets the idClicked handler cast it back to a
    // PreviewScope. The map keeps the same buttons for refresh().
    for (PreviewScope scope : EffectRangeSettingsModel::allScopes()) {
        auto *button = new QPushButton(EffectRangeSettingsModel::title(scope));
        button->setCheckable(true);
        button->setAccessibleName(EffectRangeSettingsModel::title(scope));
        button->setAccessibleDescription(QStringLiteral("Preview scope"));
        group->addButton(button, int(scope));
        segmentLayout->addWidget(button, 1);
        m_scopeButtons.insert(scope, button);
    }
    // idClicked comes from user clicks only, so the setChecked() calls in refresh() do not set the
    // scope again. With m_model as context, the connection ends when the model is destroyed, which
    // happens before the base class deletes the buttons.
    connect(group, &QButtonGroup::idClicked, &m_model, [this](int id) { m_model.setPreviewScope(PreviewScope(id)); });
    controls->addWidget(segments);
    controls->addStretch(1);
    m_previewButton = new QPushButton;
    m_previewButton->setObjectName(QStringLiteral("previewButton"));
    setProminent(m_previewButton);
    connect(m_previewButton, &QPushButton::clicked, &m_model, &EffectRangeSettingsModel::togglePreview);
    controls->addWidget(m_previewButton);
    box->addLayout(controls);

    auto *statusRow = new QHBoxLayout;
    statusRow->setSpacing(12);
    m_status = wrapped(label(QString(), TextStyle::caption, QFont::Normal, TextColor::secondary));
    m_status->setObjectName(QStringLiteral("previewStatus"));
    // The status takes the spare width and wraps in it. Both labels are aligned to the top, so a
    // status of several lines leaves the note level with its first line.
    statusRow->addWidget(m_status, 1, Qt::AlignTop);
    statusRow->addWidget(label(QStringLiteral("The preview does not change your schedule."), TextStyle::caption,
                               QFont::Normal, TextColor::secondary),
                         0, Qt::AlignTop);
    box->addLayout(statusRow);
    return card;
}

QWidget *EffectRangeSettingsView::limitCard(const QString &heading, const QColor &tint, const QList<Limit> &limits,
                                            const QString &note)
{
    auto *card = new AdvancedSettingsCard;
    auto *box = card->contentLayout();
    // 12 apart: the captions under each track already set the rows apart.
    box->setSpacing(12);
    box->setContentsMargins(0, 4, 0, 4);
    QLabel *title = label(heading, TextStyle::headline, QFont::DemiBold);
    // Starts from the label's own palette and replaces the text colour alone, so its other colours
    // stay as they were.
    QPalette p = title->palette();
    p.setColor(QPalette::WindowText, tint);
    title->setPalette(p);
    box->addWidget(title);
    // Rows appear in the order of the list. Each limit in allLimits() needs a row on some card,
    // because refresh() looks up its slider and uses the pointer without a null check.
    for (Limit limit : limits)
        box->addWidget(sliderRow(limit, tint));
    box->addWidget(wrapped(label(note, TextStyle::caption, QFont::Normal, TextColor::secondary)));
    return card;
}

QWidget *EffectRangeSettingsView::sliderRow(Limit limit, const QColor &tint)
{
    // Title, slider and value on one line; under the slider, the percent at each end of its track.
    auto *row = new QWidget;
    auto *layout = new QGridLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(14);
    layout->setVerticalSpacing(1);
    QLabel *title = label(EffectRangeSettingsModel::title(limit), TextStyle::body);
    // The fixed widths of the title and, further down, of the value make the tracks start and end
    // at the same place in each row, also when the value text changes length.
    title->setFixedWidth(170);
    layout->addWidget(title, 0, 0);

    auto *slider = new QSlider(Qt::Horizontal);
    // The range is in whole percent: a maximum of 0.8 gives positions 0 to 80. It is set before
    // valueChanged is connected, so setting it up cannot write to the model.
    slider->setRange(0, sliderPosition(EffectRangeSettingsModel::maximum(limit)));
    slider->setSingleStep(1);
    slider->setPageStep(10);
    slider->setAccessibleName(EffectRangeSettingsModel::title(limit));
    leaveWheelToPage(slider);
    setTint(slider, tint);
    title->setBuddy(slider);
    layout->addWidget(slider, 0, 1);
    layout->setColumnStretch(1, 1);
    // Every position the user gives, each step of a drag included, is a change.
    connect(slider, &QSlider::valueChanged, &m_model, [this, limit](int position) {
        // Turns the position back into a fraction, 35 into 0.35. The divisor has to be a double,
        // as integer division would make each position below 100 zero.
        m_model.setValue(limit, position / 100.0);
    });
    // Keyboard steps change the value without sliderPressed, so they reach setValue() with no
    // beginDrag() before them.
    connect(slider, &QSlider::sliderPressed, &m_model, &EffectRangeSettingsModel::beginDrag);
    m_sliders.insert(limit, slider);

    QLabel *value = label(QString(), TextStyle::body, QFont::Normal, TextColor::secondary);
    value->setFixedWidth(58);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(value, 0, 2);
    m_values.insert(limit, value);

    auto *scale = new QHBoxLayout;
    scale->setContentsMargins(0, 0, 0, 0);
    scale->addWidget(label(EffectRangeSettingsModel::trackStartText(), TextStyle::caption2, QFont::Normal,
                           TextColor::secondary));
    scale->addStretch(1);
    QLabel *end = label(EffectRangeSettingsModel::trackEndText(limit), TextStyle::caption2, QFont::Normal,
                        TextColor::secondary);
    end->setObjectName(QStringLiteral("trackEnd"));
    scale->addWidget(end);
    // Placed in the slider's column, so the two captions line up with the ends of the track and
    // not with the whole row.
    layout->addLayout(scale, 1, 1);
    m_trackEnds.insert(limit, end);
    return row;
}

void EffectRangeSettingsView::refresh()
{
    for (Limit limit : EffectRangeSettingsModel::allLimits()) {
        const double value = m_model.value(limit);
        QSlider *slider = m_sliders.value(limit);
        // Compares positions, not fractions, so a slider already in the right place, such as one
        // being dragged, is not touched. The blocker stops a rounded value from going back: a
        // model value of 0.333 moves the slider to 33, and without it the model would then be set
        // to 0.33.
        if (slider->value() != sliderPosition(value)) {
            const QSignalBlocker blocker(slider);
            slider->setValue(sliderPosition(value));
        }
        const QString text = EffectRangeSettingsModel::percentText(value);
        m_values.value(limit)->setText(text);
        slider->setAccessibleDescription(text);
    }
    for (auto it = m_scopeButtons.cbegin(); it != m_scopeButtons.cend(); ++it) {
        // The selected segment is drawn in the accent colour, the others as plain buttons.
        const bool selected = it.key() == m_model.previewScope();
        // Qt ignores setChecked(false) on the checked button of an exclusive group. That button
        // goes off when the newly selected one is checked, so the order of the map does not
        // matter.
        it.value()->setChecked(selected);
        setProminent(it.value(), selected);
        setAccessibleValue(it.value(), selected ? QStringLiteral("Selected") : QString());
    }
    m_previewButton->setText(m_model.previewButtonTitle());
    m_status->setText(m_model.previewStatus());
}

// Qt marks a hide that comes from the window system as spontaneous. For other hides stopPreview()
// is called without asking first whether a preview is running.
void EffectRangeSettingsView::hideEvent(QHideEvent *event)
{
    // Leaving the page (another tab, the window closed) ends the preview; minimising does not.
    if (!event->spontaneous())
        m_model.stopPreview();
    AdvancedSettingsScrollPage::hideEvent(event);
}

} // namespace quenmira
