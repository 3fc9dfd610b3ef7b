/*
 * Draws rows of section tabs and lays them out to fit the width at hand. A row widget owns a
 * caption and a track; its buttons are children of the track, which spreads them on each resize,
 * and also join a button group the caller passes in. Selection is pushed in through
 * showSelection(), which updates the checked state, accessible value and separator of each button.
 * Caption placement, beside or above the track, is decided in showsCaptionBeside(), which both the
 * height calculation and layOut() consult so that they agree.
 */
#include "settingswindows/advancedsettings/ui/AdvancedSettingsNavigation.h"

#include "widgets/AccessibleValue.h"
#include "widgets/AdvancedSettingsStyle.h"

#include <QButtonGroup>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>

#include <algorithm>

namespace quenmira {

using namespace AdvancedSettingsStyle;

namespace {

constexpr int kRowHeight = 28;
constexpr int kCornerRadius = 7;

// The track behind a row's tabs, its tabs sharing whatever width it gets.
class TabTrack : public QWidget
{
public:
    TabTrack(const AdvancedSettingsTabRow &row, QWidget *parent) : QWidget(parent), m_row(row) {}

protected:
    // Relies on the child order matching the row's section order, which holds because the row
    // widget creates its buttons in that order. Each tab starts where the last ended: widths of 60
    // and 70 put the third tab at 130.
    void resizeEvent(QResizeEvent *) override
    {
        int x = 0;
        const QList<QAbstractButton *> tabs = findChildren<QAbstractButton *>(Qt::FindDirectChildrenOnly);
        for (int offset = 0; offset < tabs.size(); ++offset) {
            const int w = m_row.tabWidth(offset, width());
            tabs.at(offset)->setGeometry(x, 0, w, kRowHeight);
            x += w;
        }
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(controlBackground(palette()));
        painter.drawRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    }

private:
    AdvancedSettingsTabRow m_row;
};

// The caption's box and the room between it and the track.
constexpr int kCaptionWidth = 54;
constexpr int kCaptionSpacing = 9;
// Between the caption and the track under it.
constexpr int kCaptionGap = 4;

// The least room either side of a title: narrower, it is cut.
constexpr int kTitleInset = 3;

} // namespace

AdvancedSettingsTabButton::AdvancedSettingsTabButton(AdvancedSettingsSection section, QWidget *parent)
    : QAbstractButton(parent), m_section(section)
{
    // First, so that the accessibility interface made for this button carries the value.
    setAccessibleValue(this, QStringLiteral("Not selected"));
    const QString title = AdvancedSettingsSections::title(section);
    setText(title);
    setAccessibleName(title);
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setFont(AdvancedSettingsStyle::font(TextStyle::body, QFont::Medium));
    QFont f = font();
    // Scales the style's font, so 13 points become 12. pointSizeF() is -1 for a font sized in
    // pixels, so this needs a font sized in points.
    f.setPointSizeF(f.pointSizeF() * 12.0 / 13.0);
    setFont(f);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setFixedHeight(kRowHeight);
    setSelected(false);
}

void AdvancedSettingsTabButton::setShowsSeparator(bool shows)
{
    if (m_showsSeparator == shows)
        return;
    m_showsSeparator = shows;
    update();
}

void AdvancedSettingsTabButton::setSelected(bool selected)
{
    // Written before setChecked(), so anything reacting to the toggled signal finds the new value.
    // In an exclusive button group Qt ignores setChecked(false) on the checked button; it is
    // unchecked when another one is checked.
    setAccessibleValue(this, selected ? QStringLiteral("Selected") : QStringLiteral("Not selected"));
    setChecked(selected);
    update();
}

QSize AdvancedSettingsTabButton::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(text()) + 16, kRowHeight};
}

// Matches the inset used in painting: a 50 pixel title needs 50 + 2 * 3 = 56, which leaves exactly
// 50 for the text and avoids the ellipsis.
int AdvancedSettingsTabButton::wholeTitleWidth() const
{
    return fontMetrics().horizontalAdvance(text()) + 2 * kTitleInset;
}

void AdvancedSettingsTabButton::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

QSize AdvancedSettingsTabButton::minimumSizeHint() const
{
    // Zero width lets the tab shrink below its title, which paintEvent() then cuts with an
    // ellipsis.
    return {0, kRowHeight};
}

void AdvancedSettingsTabButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette &p = palette();
    const QRectF r = rect();
    if (isChecked()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(accent(p));
        painter.drawRoundedRect(r, kCornerRadius, kCornerRadius);
    } else if (isDown()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(primary(p), 0.08));
        painter.drawRoundedRect(r, kCornerRadius, kCornerRadius);
    }
    if (m_showsSeparator) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(secondary(p), 0.55));
        painter.drawRect(QRectF(0, (r.height() - 14) / 2, 1, 14));
    }
    if (showsFocusRing(this)) {
        painter.setBrush(Qt::NoBrush);
        // White on a checked tab, because a ring in the accent colour would vanish against the
        // accent fill.
        painter.setPen(QPen(isChecked() ? withOpacity(QColor(Qt::white), 0.8) : withOpacity(accent(p), 0.8), 2));
        painter.drawRoundedRect(r.adjusted(2, 2, -2, -2), kCornerRadius - 1, kCornerRadius - 1);
    }
    painter.setPen(isChecked() ? QColor(Qt::white) : primary(p));
    painter.setFont(font());
    const QRect textRect = rect().adjusted(kTitleInset, 0, -kTitleInset, 0);
    painter.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine,
                     fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()));
}

AdvancedSettingsTabRowWidget::AdvancedSettingsTabRowWidget(const AdvancedSettingsTabRow &row, QButtonGroup *group,
                                                           QWidget *parent)
    : QWidget(parent), m_row(row)
{
    setAccessibleName(row.accessibilityLabel());
    m_caption = AdvancedSettingsStyle::label(row.title, TextStyle::body, QFont::Bold, TextColor::tertiary, this);
    QFont f = m_caption->font();
    f.setPointSizeF(f.pointSizeF() * 9.0 / 13.0);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.75);
    m_caption->setFont(f);
    m_caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_caption->setAccessibleName(row.title);

    m_track = new TabTrack(row, this);
    for (const AdvancedSettingsSection section : row.sections) {
        auto *button = new AdvancedSettingsTabButton(section, m_track);
        // The section's number is the button's ID, so the group's owner can turn a clicked ID back
        // into a section.
        group->addButton(button, int(section));
        m_buttons.append(button);
    }
    m_narrowestTrack = wholeTitlesWidth();
}

// Assumes equal tabs, so the longest title decides: four tabs with a widest of 70 need 280, capped
// at tabsWidth.
int AdvancedSettingsTabRowWidget::wholeTitlesWidth() const
{
    int widest = 0;
    for (const AdvancedSettingsTabButton *button : m_buttons)
        widest = std::max(widest, button->wholeTitleWidth());
    return std::min(int(m_buttons.size()) * widest, m_row.tabsWidth);
}

// Capping at tabsWidth guarantees that the width in sizeHint() has room for the caption beside the
// track. The height may change with the threshold, so the parent layout is told, and layOut() runs
// because no resize need follow.
void AdvancedSettingsTabRowWidget::setNarrowestTrack(int width)
{
    m_narrowestTrack = std::min(width, m_row.tabsWidth);
    updateGeometry();
    layOut();
}

// With a narrowest track of 280 the limit is 54 + 9 + 280 = 343: at 342 the caption moves above.
bool AdvancedSettingsTabRowWidget::showsCaptionBeside(int width) const
{
    return width >= kCaptionWidth + kCaptionSpacing + m_narrowestTrack;
}

QSize AdvancedSettingsTabRowWidget::sizeHint() const
{
    return {kCaptionWidth + kCaptionSpacing + m_row.tabsWidth, kRowHeight};
}

QSize AdvancedSettingsTabRowWidget::minimumSizeHint() const
{
    return {0, kRowHeight};
}

// Makes a parent layout ask heightForWidth(), since a stacked row is taller than a single line.
bool AdvancedSettingsTabRowWidget::hasHeightForWidth() const
{
    return true;
}

int AdvancedSettingsTabRowWidget::heightForWidth(int width) const
{
    return showsCaptionBeside(width) ? kRowHeight : m_caption->sizeHint().height() + kCaptionGap + kRowHeight;
}

void AdvancedSettingsTabRowWidget::resizeEvent(QResizeEvent *)
{
    layOut();
}

// The track is capped at tabsWidth, so spare width stays empty on its right. When its size
// changes, its own resize handler places the tabs.
void AdvancedSettingsTabRowWidget::layOut()
{
    if (showsCaptionBeside(width())) {
        m_caption->setGeometry(0, 0, kCaptionWidth, kRowHeight);
        const int x = kCaptionWidth + kCaptionSpacing;
        m_track->setGeometry(x, 0, std::min(m_row.tabsWidth, width() - x), kRowHeight);
    } else {
        const int captionHeight = m_caption->sizeHint().height();
        m_caption->setGeometry(0, 0, width(), captionHeight);
        m_track->setGeometry(0, captionHeight + kCaptionGap, std::min(m_row.tabsWidth, width()), kRowHeight);
    }
}

// All buttons are updated, not only the old and new ones, since separators depend on the selection
// too. A selection belonging to another row leaves every button here unselected.
void AdvancedSettingsTabRowWidget::showSelection(AdvancedSettingsSection selection)
{
    for (int offset = 0; offset < m_buttons.size(); ++offset) {
        AdvancedSettingsTabButton *button = m_buttons.at(offset);
        button->setSelected(button->section() == selection);
        button->setShowsSeparator(m_row.showsSeparator(offset, selection));
    }
}

} // namespace quenmira
