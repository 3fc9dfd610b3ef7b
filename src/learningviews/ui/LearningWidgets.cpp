/*
 * Paints and lays out the small building blocks of the Learning pages: theme-dependent hues, a
 * caption font, a two-value label, a card background, a segmented picker and a divider. Apart from
 * a card's tint, colours are looked up while painting rather than stored, so a repaint follows the
 * current palette. The self-painting widgets keep only their inputs, and their setters store these
 * and ask for a repaint. The picker leaves exclusivity and the current choice to a button group
 * whose ids are the title positions.
 */
#include "learningviews/ui/LearningWidgets.h"

#include "widgets/AdvancedSettingsStyle.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QVBoxLayout>

namespace quenmira {

using namespace AdvancedSettingsStyle;

namespace LearningColors {

namespace {
// Judges the theme by the lightness of the window background: #202020 has 32/255, about 0.13, and
// counts as dark, while #f0f0f0 has about 0.94 and counts as light.
bool dark()
{
    return QApplication::palette().color(QPalette::Window).lightnessF() < 0.5;
}
} // namespace

QColor orange() { return dark() ? QColor(0xff, 0x9f, 0x0a) : QColor(0xe0, 0x7b, 0x00); }
QColor blue() { return dark() ? QColor(0x40, 0x9c, 0xff) : QColor(0x00, 0x6e, 0xe6); }
QColor green() { return dark() ? QColor(0x30, 0xd1, 0x58) : QColor(0x28, 0xa7, 0x45); }
// The one hue here that stays the same in both themes.
QColor lightGreen() { return QColor::fromRgbF(0.55f, 0.90f, 0.42f); }
QColor red() { return dark() ? QColor(0xff, 0x45, 0x3a) : QColor(0xe0, 0x2d, 0x24); }
QColor indigo() { return dark() ? QColor(0x5e, 0x5c, 0xe6) : QColor(0x58, 0x56, 0xd6); }
QColor purple() { return dark() ? QColor(0xbf, 0x5a, 0xf2) : QColor(0xaf, 0x52, 0xde); }

QGradientStops confidenceLine()
{
    return {{0, indigo()}, {0.5, purple()}, {1, orange()}};
}

} // namespace LearningColors

// The pixel size replaces the application font's own size, so the caption stays at 9 whatever size
// the user chose. The spacing is an absolute number of pixels, not a percentage.
QFont smallCaptionFont(double letterSpacing)
{
    QFont f = QApplication::font();
    f.setPixelSize(9);
    f.setBold(true);
    f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return f;
}

EffectValuesLabel::EffectValuesLabel(bool compact, QWidget *parent) : QWidget(parent), m_gap(compact ? 7 : 12)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void EffectValuesLabel::setValues(const QString &warmth, const QString &dimming)
{
    if (warmth == m_warmth && dimming == m_dimming)
        return;
    m_warmth = warmth;
    m_dimming = dimming;
    // Both texts go in with one arg() call, so a "%2" inside the warmth text would not be replaced
    // by the dimming text.
    setAccessibleName(QStringLiteral("Warmth %1, Dimming %2").arg(warmth, dimming));
    // The width depends on the texts, so the layout has to ask for sizeHint() again; a repaint
    // alone would keep the old width and could cut off longer values.
    updateGeometry();
    update();
}

// Adds up the same advances and gaps that paintEvent() walks through, so a change to one needs the
// same change in the other. With letters 8 and 7 wide, values 20 each and a gap of 12, the sum is
// 8+3+20+12+7+3+20 = 73, and the hint is 74 wide.
QSize EffectValuesLabel::sizeHint() const
{
    const QFontMetrics letter(AdvancedSettingsStyle::font(TextStyle::caption2, QFont::Bold));
    const QFontMetrics value(this->font());
    const int w = letter.horizontalAdvance(QStringLiteral("W")) + 3 + value.horizontalAdvance(m_warmth) + m_gap
        + letter.horizontalAdvance(QStringLiteral("D")) + 3 + value.horizontalAdvance(m_dimming);
    return {w + 1, std::max(letter.height(), value.height())};
}

void EffectValuesLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QFont letterFont = AdvancedSettingsStyle::font(TextStyle::caption2, QFont::Bold);
    const QFontMetrics letter(letterFont), value(this->font());
    // Centres the value font vertically: height 16, ascent 12 and descent 4 give a baseline of 12,
    // so the text fills 0 to 16. The letters sit on the same baseline.
    const int baseline = (height() + value.ascent() - value.descent()) / 2;
    int x = 0;
    // Leaves x just behind the text it drew, so the second pair continues from there after the
    // gap.
    const auto item = [&](const QString &name, const QColor &color, const QString &text) {
        p.setFont(letterFont);
        p.setPen(color);
        p.drawText(x, baseline, name);
        x += letter.horizontalAdvance(name) + 3;
        p.setFont(this->font());
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(x, baseline, text);
        x += value.horizontalAdvance(text);
    };
    item(QStringLiteral("W"), LearningColors::orange(), m_warmth);
    x += m_gap;
    item(QStringLiteral("D"), LearningColors::blue(), m_dimming);
}

LearningCardFrame::LearningCardFrame(double fillOpacity, double strokeOpacity, int inset, QWidget *parent)
    : QFrame(parent), m_fillOpacity(fillOpacity), m_strokeOpacity(strokeOpacity), m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(inset, inset, inset, inset);
    m_column->setSpacing(10);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// Having a tint also switches paintEvent() to the smaller corner radius.
void LearningCardFrame::setTint(const QColor &tint, double fillOpacity, double strokeOpacity)
{
    m_tint = tint;
    m_fillOpacity = fillOpacity;
    m_strokeOpacity = strokeOpacity;
    update();
}

void LearningCardFrame::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A 1-pixel pen is centred on its path, so the half-pixel inset keeps the outline inside the
    // widget: at width 100 the path runs from 0.5 to 99.5 and the stroke covers 0 to 100.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor fill = m_tint ? *m_tint : controlBackground(palette());
    const QColor stroke = m_tint ? *m_tint : secondary(palette());
    p.setPen(QPen(withOpacity(stroke, m_strokeOpacity), 1));
    p.setBrush(withOpacity(fill, m_fillOpacity));
    const double radius = m_tint ? 9 : 10;
    p.drawRoundedRect(r, radius, radius);
}

SegmentedPicker::SegmentedPicker(const QStringList &titles, int width, const QString &accessibleName, QWidget *parent)
    : QWidget(parent), m_group(new QButtonGroup(this))
{
    setAccessibleName(accessibleName);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < titles.size(); ++i) {
        auto *button = new QPushButton(titles[i], this);
        button->setCheckable(true);
        // Keeps a segment from becoming the button that Return presses in a dialog.
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::StrongFocus);
        button->setAccessibleName(titles[i]);
        button->setAccessibleDescription(accessibleName);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The chosen segment also reads bold, which shows in every palette.
        connect(button, &QAbstractButton::toggled, button, [button](bool checked) {
            QFont f = button->font();
            f.setBold(checked);
            button->setFont(f);
        });
        m_group->addButton(button, i);
        layout->addWidget(button);
    }
    m_group->setExclusive(true);
    // The toggled handlers are connected by now, so the first segment also turns bold. Without
    // titles there is no button 0 to check.
    if (!titles.isEmpty())
        m_group->button(0)->setChecked(true);
    setFixedWidth(width);
    // The group reports clicks, not setChecked(), so setSelected() does not emit chosen() and a
    // page can write its state back without a loop. Clicking the segment already selected emits
    // chosen() again.
    connect(m_group, &QButtonGroup::idClicked, this, &SegmentedPicker::chosen);
}

int SegmentedPicker::selected() const
{
    // Gives -1 when the picker was built without titles.
    return m_group->checkedId();
}

// An index without a segment is ignored; otherwise the exclusive group unchecks the previous
// segment.
void SegmentedPicker::setSelected(int index)
{
    if (QAbstractButton *b = m_group->button(index))
        b->setChecked(true);
}

QAbstractButton *SegmentedPicker::segment(int index) const
{
    return m_group->button(index);
}

LearningDivider::LearningDivider(double opacity, QWidget *parent) : QWidget(parent), m_opacity(opacity)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void LearningDivider::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), withOpacity(secondary(palette()), m_opacity));
}

} // namespace quenmira
