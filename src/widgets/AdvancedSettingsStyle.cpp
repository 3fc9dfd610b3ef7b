/*
 * Derives the fonts and colours of the Advanced Settings pages from the application's font and
 * palettes, and builds their cards and scrolling pages. A label's colour role and a button's
 * prominence are kept in dynamic properties on the widget itself. One event filter for each of the
 * two, shared by its widgets and owned by the application, reads the property back when the
 * palette changes or the button paints. The setters install the filter on a widget's first use and
 * can be called again later to change the role.
 */
#include "widgets/AdvancedSettingsStyle.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace quenmira {

namespace AdvancedSettingsStyle {

namespace {

// Size of each style in points for a 13-point body, as the pages' proportions were drawn.
double nominalSize(TextStyle style)
{
    switch (style) {
    case TextStyle::title2:
        return 17;
    case TextStyle::title3:
        return 15;
    case TextStyle::headline:
    case TextStyle::body:
        return 13;
    case TextStyle::callout:
        return 12;
    case TextStyle::subheadline:
        return 11;
    case TextStyle::caption:
    case TextStyle::caption2:
        return 10;
    }
    // Reached only by a value outside the enumeration, which then gets the body size.
    return 13;
}

const char *const kTextColorProperty = "quenmiraTextColor";

// Re-colours a label whenever the palette changes (dark and light mode).
class TextColorFollower : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) {
            if (auto *label = qobject_cast<QLabel *>(watched))
                apply(label);
        }
        // The event is only observed; the label must still handle the palette change itself.
        return false;
    }

public:
    static void apply(QLabel *label)
    {
        const auto color = TextColor(label->property(kTextColorProperty).toInt());
        QColor c;
        switch (color) {
        case TextColor::primary:
            // Read from the application and not from label->palette(), which carries the colour of
            // the style sheet set below. Starting from that, the opacity would be applied again at
            // each change: 0.62 would turn into 0.38.
            c = primary(QApplication::palette(label));
            break;
        case TextColor::secondary:
            c = secondary(QApplication::palette(label));
            break;
        case TextColor::tertiary:
            c = tertiary(QApplication::palette(label));
            break;
        case TextColor::warning:
            c = warning(QApplication::palette(label));
            break;
        }
        // Only the text colour is set, so the label still follows every other palette change.
        const QString sheet = QStringLiteral("color: %1;").arg(c.name(QColor::HexArgb));
        // Setting a style sheet can change the label's palette and so lead back here through the
        // filter; skipping an equal sheet ends that round.
        if (label->styleSheet() != sheet)
            label->setStyleSheet(sheet);
    }
};

const char *const kProminentProperty = "quenmiraProminent";

// Paints prominent buttons in place of the style.
class ProminentPainter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *button = qobject_cast<QAbstractButton *>(watched);
        // Prominence is looked up at each paint because the filter stays installed after it is
        // switched off; the style then draws the button again.
        if (event->type() != QEvent::Paint || !button || !isProminent(button))
            return false;
        paint(button);
        // Keeps the paint event from the button, whose own drawing would otherwise cover this one.
        return true;
    }

private:
    static void paint(QAbstractButton *button)
    {
        QPainter painter(button);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPalette &palette = button->palette();
        const bool enabled = button->isEnabled();
        QColor fill = accent(palette);
        if (!enabled)
            fill = withOpacity(fill, 0.45);
        else if (button->isDown())
            fill = fill.darker(118);
        const QRectF frame = QRectF(button->rect()).adjusted(1, 1, -1, -1);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(frame, 5, 5);
        const QColor text = palette.color(QPalette::HighlightedText);
        // The ring lies inside the fill and uses the text colour, since the accent colour would
        // not show on itself.
        if (showsFocusRing(button)) {
            painter.setPen(QPen(withOpacity(text, 0.85), 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(frame.adjusted(2, 2, -2, -2), 3.5, 3.5);
        }
        painter.setPen(enabled ? text : withOpacity(text, 0.7));
        painter.setFont(button->font());
        painter.drawText(button->rect(), Qt::AlignCenter | Qt::TextShowMnemonic, button->text());
    }
};

} // namespace

void setProminent(QAbstractButton *button, bool prominent)
{
    // Created on the first call, so the application object must exist by then.
    static ProminentPainter *painter = new ProminentPainter(qApp);
    // An unset property reads as false, so switching off a button that was never prominent does
    // nothing and installs no filter.
    if (isProminent(button) == prominent)
        return;
    // A valid property means the filter is already in place, so this test has to come before the
    // property is written.
    if (!button->property(kProminentProperty).isValid())
        button->installEventFilter(painter);
    button->setProperty(kProminentProperty, prominent);
    button->update();
}

bool isProminent(const QAbstractButton *button)
{
    return button->property(kProminentProperty).toBool();
}

void padText(QAbstractButton *button)
{
    // Measured once, from the present text and font: a hint of 80 pixels gives a minimum of 96.
    // Set both before calling.
    button->setMinimumWidth(button->sizeHint().width() + 16);
}

void setTint(QWidget *control, const QColor &tint)
{
    QPalette p = control->palette();
    p.setColor(QPalette::Active, QPalette::Highlight, tint);
    // The inactive group gets the tint as well, so the control keeps its colour when its window
    // goes to the back.
    p.setColor(QPalette::Inactive, QPalette::Highlight, tint);
    p.setColor(QPalette::Disabled, QPalette::Highlight, p.color(QPalette::Disabled, QPalette::WindowText));
    control->setPalette(p);
}

QFont font(TextStyle style, QFont::Weight weight)
{
    QFont f = QApplication::font();
    // A font sized in pixels reports a point size of -1. The factor 0.75 converts at 96 pixels per
    // inch: 16 pixels become 12 points.
    const double base = f.pointSizeF() > 0 ? f.pointSizeF() : f.pixelSize() * 0.75;
    // Small print keeps the proportions down to 8 points, the smallest size desktops use for it;
    // below that it would be hard to read on the common 9- and 10-point desktop fonts.
    constexpr double smallestReadable = 8;
    // With a 13-point body a caption gets 10 points. With a 10-point body it would get 7.7 and is
    // raised to 8; with a 7-point body the floor is the body size itself, 7.
    f.setPointSizeF(std::max(base * nominalSize(style) / 13.0, std::min(base, smallestReadable)));
    // Normal is also the default argument, so a headline asked for in Normal comes out DemiBold
    // too.
    if (style == TextStyle::headline && weight == QFont::Normal)
        weight = QFont::DemiBold;
    f.setWeight(weight);
    return f;
}

bool showsFocusRing(const QWidget *widget)
{
    return widget->hasFocus() && widget->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

QColor primary(const QPalette &palette)
{
    return palette.color(QPalette::WindowText);
}

QColor secondary(const QPalette &palette)
{
    return withOpacity(palette.color(QPalette::WindowText), 0.62);
}

QColor tertiary(const QPalette &palette)
{
    return withOpacity(palette.color(QPalette::WindowText), 0.48);
}

QColor warning(const QPalette &palette)
{
    // Lightness runs from 0 to 255; a window below the middle counts as dark and gets the paler
    // orange.
    const bool dark = palette.color(QPalette::Window).lightness() < 128;
    return dark ? QColor(0xff, 0xa2, 0x4a) : QColor(0xc8, 0x5f, 0x00);
}

QColor accent(const QPalette &palette)
{
    return palette.color(QPalette::Highlight);
}

QColor controlBackground(const QPalette &palette)
{
    return palette.color(QPalette::Base);
}

void setTextColor(QLabel *label, TextColor color)
{
    static TextColorFollower *follower = new TextColorFollower(qApp);
    // Must be read before the property is written, or the filter would never be installed.
    const bool first = !label->property(kTextColorProperty).isValid();
    label->setProperty(kTextColorProperty, int(color));
    if (first)
        label->installEventFilter(follower);
    TextColorFollower::apply(label);
}

QLabel *label(const QString &text, TextStyle style, QFont::Weight weight, TextColor color, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setFont(font(style, weight));
    // Text that looks like markup is shown literally instead of being interpreted.
    l->setTextFormat(Qt::PlainText);
    // A primary label needs neither property nor filter: it already draws in the palette's window
    // text colour and follows its changes.
    if (color != TextColor::primary)
        setTextColor(l, color);
    return l;
}

QWidget *stackedTexts(QLabel *top, QLabel *bottom, int spacing)
{
    // The box has no parent yet, so the caller must put it into a layout or give it one. The
    // column makes both labels children of the box.
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    column->addWidget(top);
    column->addWidget(bottom);
    return box;
}

} // namespace AdvancedSettingsStyle

using namespace AdvancedSettingsStyle;

AdvancedSettingsCard::AdvancedSettingsCard(const QString &title, QWidget *parent) : QFrame(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(12);
    if (!title.isEmpty()) {
        layout->addWidget(AdvancedSettingsStyle::label(title, TextStyle::headline, QFont::DemiBold, TextColor::primary, this));
    }
    // Spacing is zero here, so pages set the distances between their own blocks. The 12 pixels of
    // the outer layout apply only between title and content.
    m_content = new QVBoxLayout;
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(0);
    layout->addLayout(m_content);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void AdvancedSettingsCard::paintCard(QPainter &painter, const QRectF &rect, const QPalette &palette)
{
    // The painter belongs to the caller, so its pen, brush and hints are put back afterwards.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inward centres the 1-pixel outline on whole pixels: it stays sharp and is not
    // cut off at the edge.
    const QRectF r = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(withOpacity(secondary(palette), 0.28), 1));
    painter.setBrush(withOpacity(controlBackground(palette), 0.62));
    painter.drawRoundedRect(r, 10, 10);
    painter.restore();
}

void AdvancedSettingsCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintCard(painter, rect(), palette());
}

AdvancedSettingsScrollPage::AdvancedSettingsScrollPage(int sideInset, int topInset, int bottomInset, int spacing,
                                                       QWidget *parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    // The content follows the width of the viewport but does not go below its minimum size; from
    // there on the page scrolls sideways.
    setWidgetResizable(true);
    // Sideways too, where the window is narrower than the page's content (a small screen).
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(sideInset, topInset, sideInset, bottomInset);
    m_column->setSpacing(spacing);
    setWidget(content);
    viewport()->setAutoFillBackground(false);
}

void AdvancedSettingsScrollPage::finish()
{
    // Call it after the last block is added: anything appended later would land below the stretch.
    m_column->addStretch(1);
}

} // namespace quenmira
