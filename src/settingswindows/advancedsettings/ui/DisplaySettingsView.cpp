/*
 * Builds the page that edits warmth and dimming offsets per display, and keeps it in step with
 * m_model. The constructor creates the widgets through switchCard, displayPanel and sliderBlock,
 * then connects the model's changed signal to refresh and calls it once. User input goes to the
 * model first, and refresh then reads everything back, so the widgets show what the model holds
 * and not what was asked for. While refresh writes to the switch and the sliders it blocks their
 * signals, which keeps its own updates from being taken for user input.
 */
#include "settingswindows/advancedsettings/ui/DisplaySettingsView.h"

#include "settingswindows/advancedsettings/ui/EffectRangeSettingsView.h"
#include "widgets/AccessibleValue.h"
#include "widgets/SettingsControls.h"
#include "widgets/ToggleSwitch.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace quenmira {

using namespace AdvancedSettingsStyle;

namespace {

// Returns the label it was given, so that a new label can be wrapped inside the addWidget call.
QLabel *wrapped(QLabel *label)
{
    label->setWordWrap(true);
    return label;
}

// A block drawn on the panel background: the card's fill and outline.
class PanelBox : public QFrame
{
public:
    explicit PanelBox(QWidget *parent = nullptr) : QFrame(parent) {}

protected:
    // QFrame's own painting is not called, so a frame shape set on this box would have no effect.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        AdvancedSettingsCard::paintCard(painter, rect(), palette());
    }
};

// The short mark under the middle of an offset slider that shows where 0 lies.
class ZeroMark : public QWidget
{
public:
    explicit ZeroMark(QWidget *parent = nullptr) : QWidget(parent)
    {
        setFixedHeight(4);
        // Clicks on the mark pass through to the widget beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The slider range is symmetric, so 0 lies at half the width. The mark lines up because it
        // sits in the same column as the slider and gets the same width.
        painter.fillRect(QRectF(width() / 2.0 - 0.5, 0, 1, 4), secondary(palette()));
    }
};

QFrame *line(QFrame::Shape shape)
{
    auto *frame = new QFrame;
    frame->setFrameShape(shape);
    frame->setFrameShadow(QFrame::Plain);
    QPalette p = frame->palette();
    // A plain QFrame line is drawn in the WindowText colour, so the faded tone goes into that role
    // of the frame's own palette.
    p.setColor(QPalette::WindowText, withOpacity(secondary(p), 0.4));
    frame->setPalette(p);
    return frame;
}

// The inverse of offsetForPosition: an offset of -0.15 gives position -3. Rounding picks the
// nearest step for values in between, so 0.07 becomes 1.4 and then 1, and a product that lands
// just under a whole number is not cut down a step. Nothing is clamped here; the slider limits the
// value to its own range.
int positionForOffset(double offset)
{
    return int(std::lround(offset * 20));
}

} // namespace

DisplayListRow::DisplayListRow(QWidget *parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Rows are reused for different profiles, so every field is overwritten on each call, including
// the ID that the click handler reads later.
void DisplayListRow::setContent(const QString &profileID, const QString &name, const QString &status, bool isBuiltIn,
                                bool selected)
{
    m_profileID = profileID;
    m_status = status;
    m_isBuiltIn = isBuiltIn;
    m_selected = selected;
    setText(name);
    setChecked(selected);
    setAccessibleName(name + QStringLiteral(", ") + status);
    // An unselected row passes an empty value, which replaces a "Selected" left from an earlier
    // call.
    setAccessibleValue(this, selected ? QStringLiteral("Selected") : QString());
    updateGeometry();
    update();
}

QSize DisplayListRow::sizeHint() const
{
    const QFontMetrics name(AdvancedSettingsStyle::font(TextStyle::body, QFont::Medium));
    const QFontMetrics status(AdvancedSettingsStyle::font(TextStyle::caption));
    // paintEvent insets the text by 6 at top and bottom, so 14 leaves 2 pixels to spare. A larger
    // inset there needs a larger number here.
    return {200, name.height() + status.height() + 14};
}

void DisplayListRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette &p = palette();
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The highlight follows m_selected, which setContent supplies, and not the button's checked
    // state, which a click toggles on its own.
    if (m_selected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(accent(p), 0.2));
        painter.drawRoundedRect(r, 6, 6);
    }
    if (showsFocusRing(this)) {
        painter.setPen(QPen(withOpacity(accent(p), 0.7), 1.5));
        painter.setBrush(Qt::NoBrush);
        // The ring's centre line lies 1 pixel inside the row, so the 1.5 wide pen stays within the
        // widget and is not clipped.
        painter.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }

    // The glyph: a screen, on a stand for a monitor, on a base for a laptop.
    const QColor glyph = secondary(p);
    painter.setPen(QPen(glyph, 1.4));
    painter.setBrush(Qt::NoBrush);
    // The 22 by 18 box is centred vertically and spans x 8 to 30, which leaves 8 pixels before the
    // text at 38. Both glyphs are placed relative to it.
    const QRectF icon(8, height() / 2.0 - 9, 22, 18);
    if (m_isBuiltIn) {
        painter.drawRoundedRect(QRectF(icon.left() + 3, icon.top() + 2, 16, 11), 1.5, 1.5);
        // The base spans the full box, 3 pixels beyond the screen on both sides, which tells the
        // laptop from the monitor.
        painter.drawLine(QPointF(icon.left(), icon.top() + 15.5), QPointF(icon.right(), icon.top() + 15.5));
    } else {
        painter.drawRoundedRect(QRectF(icon.left() + 1, icon.top() + 1, 20, 12.5), 1.5, 1.5);
        painter.drawLine(QPointF(icon.center().x(), icon.top() + 13.5), QPointF(icon.center().x(), icon.top() + 16.5));
        painter.drawLine(QPointF(icon.center().x() - 4, icon.top() + 16.5), QPointF(icon.center().x() + 4, icon.top() + 16.5));
    }

    const double textLeft = 38;
    const QRectF textRect(textLeft, 6, width() - textLeft - 6, height() - 12);
    const QFont nameFont = AdvancedSettingsStyle::font(TextStyle::body, QFont::Medium);
    const QFont statusFont = AdvancedSettingsStyle::font(TextStyle::caption);
    const QFontMetricsF nameMetrics(nameFont);
    painter.setFont(nameFont);
    painter.setPen(primary(p));
    painter.drawText(QRectF(textRect.left(), textRect.top(), textRect.width(), nameMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     nameMetrics.elidedText(text(), Qt::ElideRight, textRect.width()));
    painter.setFont(statusFont);
    painter.setPen(secondary(p));
    painter.drawText(QRectF(textRect.left(), textRect.top() + nameMetrics.height(), textRect.width(),
                            QFontMetricsF(statusFont).height()),
                     Qt::AlignLeft | Qt::AlignVCenter, m_status);
}

// m_model is built in the initialiser list because the helpers called from the body already use it
// as the context of their connections.
DisplaySettingsView::DisplaySettingsView(DisplayAdjustmentStore &store, QWidget *parent)
    : AdvancedSettingsScrollPage(22, 16, 16, 12, parent), m_model(store)
{
    setObjectName(QStringLiteral("displaysPage"));

    auto *header = new QVBoxLayout;
    header->setSpacing(5);
    header->addWidget(label(QStringLiteral("Displays"), TextStyle::title2, QFont::DemiBold));
    header->addWidget(label(QStringLiteral("Fine-tune warmth and dimming for each display."), TextStyle::callout,
                            QFont::Normal, TextColor::secondary));
    column()->addLayout(header);
    column()->addSpacing(6);
    column()->addWidget(switchCard());
    m_stateLine = label(QString(), TextStyle::caption, QFont::Normal, TextColor::secondary);
    m_stateLine->setObjectName(QStringLiteral("stateLine"));
    column()->addWidget(m_stateLine);
    column()->addWidget(displayPanel());
    column()->addWidget(wrapped(label(
        QStringLiteral("Adjustments scale the shared effect. When Quenmira is Off, every display returns to normal."),
        TextStyle::caption, QFont::Normal, TextColor::secondary)));
    finish();

    // The connection waits until the widgets exist, since refresh uses their pointers without a
    // null check. The direct call then fills in the initial state.
    connect(&m_model, &DisplaySettingsModel::changed, this, &DisplaySettingsView::refresh);
    refresh();
}

// Creates m_switch and must run before the first refresh.
QWidget *DisplaySettingsView::switchCard()
{
    auto *card = new PanelBox;
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(24);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(label(QStringLiteral("Individual display adjustments"), TextStyle::headline));
    texts->addWidget(label(QStringLiteral("Daily Cycle, Learning and Ambient Light stay shared."), TextStyle::caption,
                           QFont::Normal, TextColor::secondary));
    row->addLayout(texts, 1);
    m_switch = new ToggleSwitch(QStringLiteral("Individual display adjustments"));
    m_switch->setObjectName(QStringLiteral("individualAdjustmentsSwitch"));
    m_switch->setAccessibleDescription(QStringLiteral("Gives each display its own warmth and dimming offsets"));
    // The clicked signal reports user action, while setChecked in refresh does not emit it. Using
    // m_model as the context ends the connection when the model is destroyed, which happens before
    // the child widgets are deleted.
    connect(m_switch, &QAbstractButton::clicked, &m_model, [this](bool checked) {
        m_model.setEnabled(checked);
        // Reading back at once returns the switch to the model's state if the request was not
        // accepted, even when no changed signal follows.
        refresh();
    });
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
    return card;
}

// Creates the row layout, the placeholder and the detail widgets that refresh fills. The list has
// a fixed width, and the detail area takes the rest.
QWidget *DisplaySettingsView::displayPanel()
{
    auto *panel = new PanelBox;
    auto *layout = new QHBoxLayout(panel);
    layout->setContentsMargins(12, 12, 14, 12);
    layout->setSpacing(14);

    // The list column.
    auto *listColumn = new QWidget;
    listColumn->setFixedWidth(238);
    auto *listLayout = new QVBoxLayout(listColumn);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(6);
    listLayout->addWidget(label(QStringLiteral("Your displays"), TextStyle::caption, QFont::Normal, TextColor::secondary));
    auto *list = new QScrollArea;
    list->setFrameShape(QFrame::NoFrame);
    list->setWidgetResizable(true);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setFixedHeight(208);
    list->viewport()->setAutoFillBackground(false);
    auto *rowsHost = new QWidget;
    rowsHost->setAutoFillBackground(false);
    m_rowLayout = new QVBoxLayout(rowsHost);
    m_rowLayout->setContentsMargins(0, 0, 0, 0);
    m_rowLayout->setSpacing(2);
    // This stretch stays the last item and pushes the rows to the top. refresh inserts new rows in
    // front of it instead of appending them.
    m_rowLayout->addStretch(1);
    list->setWidget(rowsHost);
    listLayout->addWidget(list);
    listLayout->addWidget(wrapped(label(QStringLiteral("Displays are remembered on this computer when connected."),
                                        TextStyle::caption, QFont::Normal, TextColor::secondary)));
    listLayout->addStretch(1);
    layout->addWidget(listColumn, 0, Qt::AlignTop);
    layout->addWidget(line(QFrame::VLine));

    // The detail area: the placeholder, or the selected display.
    auto *detailArea = new QWidget;
    // The minimum height keeps the panel from shrinking when the short placeholder replaces the
    // detail.
    detailArea->setMinimumHeight(315);
    auto *detailLayout = new QVBoxLayout(detailArea);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    m_placeholder = label(QStringLiteral("Connect a display to see its adjustments here."), TextStyle::body,
                          QFont::Normal, TextColor::secondary);
    m_placeholder->setObjectName(QStringLiteral("noDisplayPlaceholder"));
    m_placeholder->setAlignment(Qt::AlignCenter);
    m_placeholder->setWordWrap(true);
    detailLayout->addWidget(m_placeholder, 1);

    m_detail = new QWidget;
    m_detail->setObjectName(QStringLiteral("displayDetail"));
    auto *detail = new QVBoxLayout(m_detail);
    detail->setContentsMargins(0, 0, 0, 0);
    detail->setSpacing(10);
    m_name = label(QString(), TextStyle::title3, QFont::DemiBold);
    m_name->setWordWrap(true);
    m_name->setObjectName(QStringLiteral("displayName"));
    detail->addWidget(m_name);
    m_header = label(QString(), TextStyle::caption, QFont::Normal, TextColor::secondary);
    m_header->setObjectName(QStringLiteral("displayHeader"));
    detail->addWidget(m_header);
    // Both slider blocks share one parent so that a single setEnabled call covers sliders, labels
    // and scale. The reset button stays outside and has its own enabled state.
    m_sliders = new QWidget;
    auto *sliders = new QVBoxLayout(m_sliders);
    sliders->setContentsMargins(0, 4, 0, 0);
    sliders->setSpacing(14);
    sliders->addWidget(sliderBlock(Effect::warmth, EffectRangeSettingsView::orange()));
    sliders->addWidget(sliderBlock(Effect::dimming, EffectRangeSettingsView::blue()));
    detail->addWidget(m_sliders);
    m_note = label(QString(), TextStyle::caption, QFont::Normal, TextColor::secondary);
    m_note->setObjectName(QStringLiteral("displayNote"));
    m_note->setWordWrap(true);
    // Reserving this height keeps the line and the button below in place while the note changes
    // between short and longer texts.
    m_note->setMinimumHeight(34);
    m_note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    detail->addWidget(m_note);
    detail->addWidget(line(QFrame::HLine));
    auto *resetRow = new QHBoxLayout;
    resetRow->setSpacing(10);
    m_reset = new QPushButton(QStringLiteral("Reset Adjustments"));
    m_reset->setObjectName(QStringLiteral("resetAdjustments"));
    connect(m_reset, &QPushButton::clicked, &m_model, [this] {
        // The profile is looked up at the time of the click because the selection may have changed
        // since the button was made; with none selected, nothing happens. There is no direct
        // refresh here, so the display depends on the model's changed signal.
        if (const auto profile = m_model.selectedProfile())
            m_model.reset(profile->id);
    });
    resetRow->addWidget(m_reset);
    resetRow->addWidget(label(QStringLiteral("This display only"), TextStyle::caption, QFont::Normal, TextColor::secondary));
    resetRow->addStretch(1);
    detail->addLayout(resetRow);
    detail->addStretch(1);
    detailLayout->addWidget(m_detail, 1);
    layout->addWidget(detailArea, 1);
    return panel;
}

// Builds one titled slider and stores its pointers under the given effect. It has to run once for
// warmth and once for dimming before refresh, which fetches both sliders and value labels.
QWidget *DisplaySettingsView::sliderBlock(Effect effect, const QColor &tint)
{
    auto *block = new QWidget;
    auto *layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    auto *titleRow = new QHBoxLayout;
    const QString title = effect == Effect::warmth ? QStringLiteral("Warmth") : QStringLiteral("Dimming");
    QLabel *titleLabel = label(title, TextStyle::body, QFont::Medium);
    titleRow->addWidget(titleLabel);
    titleRow->addStretch(1);
    QLabel *value = label(QString(), TextStyle::body, QFont::Normal, TextColor::secondary);
    titleRow->addWidget(value);
    layout->addLayout(titleRow);

    auto *slider = new QSlider(Qt::Horizontal);
    // QSlider works in whole numbers, so one position stands for 0.05. An arrow key moves by 5 %
    // and a page step by 10 %.
    slider->setRange(-10, 10);
    slider->setSingleStep(1);
    slider->setPageStep(2);
    leaveWheelToPage(slider);
    setTint(slider, tint);
    titleLabel->setBuddy(slider);
    layout->addWidget(slider);
    layout->addWidget(new ZeroMark);
    auto *scale = new QHBoxLayout;
    scale->addWidget(label(QStringLiteral("Less"), TextStyle::caption, QFont::Normal, TextColor::secondary));
    scale->addStretch(1);
    scale->addWidget(label(QStringLiteral("Same"), TextStyle::caption, QFont::Normal, TextColor::secondary));
    scale->addStretch(1);
    scale->addWidget(label(QStringLiteral("More"), TextStyle::caption, QFont::Normal, TextColor::secondary));
    layout->addLayout(scale);

    // Each position the user gives is written; the store refuses what it must.
    connect(slider, &QSlider::valueChanged, &m_model, [this, effect](int position) {
        if (const auto profile = m_model.selectedProfile())
            m_model.setOffset(effect, profile->id, offsetForPosition(position));
        refresh();
    });
    // Whatever is not warmth is stored as dimming, the same split that slider() and valueLabel()
    // use. A further effect would need changes in all of these places.
    if (effect == Effect::warmth) {
        m_warmth = slider;
        m_warmthValue = value;
        m_warmthTitle = titleLabel;
    } else {
        m_dimming = slider;
        m_dimmingValue = value;
        m_dimmingTitle = titleLabel;
    }
    return block;
}

// Copies the whole model state into the widgets. It may run at any time after construction, also
// from within a slider's or the switch's own signal, so it must not write to the model.
void DisplaySettingsView::refresh()
{
    {
        const QSignalBlocker blocker(m_switch);
        m_switch->setChecked(m_model.isEnabled());
    }
    m_stateLine->setText(m_model.stateLine());

    const std::vector<DisplayAdjustmentProfile> &profiles = m_model.profiles();
    // Held as a separate copy, empty when no display is selected.
    const std::optional<DisplayAdjustmentProfile> selected = m_model.selectedProfile();
    // Rows are matched to profiles by position. Surplus ones are deleted from the end, missing
    // ones are added, and the rest are kept and rewritten below. Deleting a row also takes it out
    // of its layout.
    while (m_rows.size() > qsizetype(profiles.size()))
        delete m_rows.takeLast();
    while (m_rows.size() < qsizetype(profiles.size())) {
        auto *row = new DisplayListRow;
        // The ID is read from the row when it is clicked, because the same row may show another
        // profile by then.
        connect(row, &QAbstractButton::clicked, &m_model, [this, row] { m_model.select(row->profileID()); });
        // The index equals the number of rows so far, which is the slot just before the stretch.
        // Going from one row to three inserts at 1 and then at 2, and the stretch ends up at 3.
        m_rowLayout->insertWidget(m_rows.size(), row);
        m_rows.append(row);
    }
    for (size_t i = 0; i < profiles.size(); ++i) {
        const DisplayAdjustmentProfile &profile = profiles[i];
        m_rows[qsizetype(i)]->setContent(profile.id, profile.name, m_model.connectionLabel(profile), profile.isBuiltIn,
                                         selected && selected->id == profile.id);
    }

    // Both calls use the same condition, so either the placeholder or the detail is shown, not
    // both.
    m_placeholder->setVisible(!selected);
    m_detail->setVisible(selected.has_value());
    // Everything below reads the selected profile. Without one, the hidden detail simply keeps its
    // old contents.
    if (!selected)
        return;
    m_name->setText(selected->name);
    m_header->setText(DisplaySettingsModel::headerLine(*selected));
    m_sliders->setEnabled(m_model.slidersEnabled(*selected));
    for (Effect effect : {Effect::warmth, Effect::dimming}) {
        const double offset = m_model.offset(effect, selected->id);
        QSlider *s = slider(effect);
        // The comparison is between positions, so a stored 0.07 matches position 1 and the handle
        // stays put. The blocker matters when they differ: without it setValue would run the
        // valueChanged handler, write the rounded 0.05 over the stored 0.07 and enter refresh
        // again.
        if (s->value() != positionForOffset(offset)) {
            const QSignalBlocker blocker(s);
            s->setValue(positionForOffset(offset));
        }
        // The text comes from the model's offset and not from the handle, so it does not depend on
        // the rounding to a position.
        valueLabel(effect)->setText(DisplaySettingsModel::valueLabel(offset));
        const QString title = effect == Effect::warmth ? QStringLiteral("Warmth") : QStringLiteral("Dimming");
        // The same two sliders serve whichever display is selected, so the spoken name has to
        // carry the display's name and be renewed with it.
        s->setAccessibleName(title + QStringLiteral(" for ") + selected->name);
        s->setAccessibleDescription(DisplaySettingsModel::accessibleValue(offset));
    }
    m_note->setText(m_model.detailNote(*selected));
    // Decided from the profile alone, whereas the sliders' state is asked of the model instance,
    // so the two can differ.
    m_reset->setEnabled(DisplaySettingsModel::resetEnabled(*selected));
    m_reset->setAccessibleName(QStringLiteral("Reset adjustments for ") + selected->name);
}

} // namespace quenmira
