#include "settingswindows/advancedsettings/ui/AdvancedSettingsNavigation.h"

#include "widgets/AccessibleValue.h"
#include "widgets/AdvancedSettingsStyle.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace quenmira {

using namespace AdvancedSettingsStyle;

namespace {

constexpr int kRowHeight = 28;
constexpr int kCornerRadius = 7;

// The track behind a row's tabs.
class TabTrack : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(controlBackground(palette()));
        painter.drawRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    }
};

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
    setAccessibleValue(this, selected ? QStringLiteral("Selected") : QStringLiteral("Not selected"));
    setChecked(selected);
    update();
}

QSize AdvancedSettingsTabButton::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(text()) + 16, kRowHeight};
}

QSize AdvancedSettingsTabButton::minimumSizeHint() const
{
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
        painter.setPen(QPen(isChecked() ? withOpacity(QColor(Qt::white), 0.8) : withOpacity(accent(p), 0.8), 2));
        painter.drawRoundedRect(r.adjusted(2, 2, -2, -2), kCornerRadius - 1, kCornerRadius - 1);
    }
    painter.setPen(isChecked() ? QColor(Qt::white) : primary(p));
    painter.setFont(font());
    const QRect textRect = rect().adjusted(6, 0, -6, 0);
    painter.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine,
                     fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()));
}

AdvancedSettingsTabRowWidget::AdvancedSettingsTabRowWidget(const AdvancedSettingsTabRow &row, QButtonGroup *group,
                                                           QWidget *parent)
    : QWidget(parent), m_row(row)
{
    setAccessibleName(row.accessibilityLabel());
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(9);

    QLabel *caption = AdvancedSettingsStyle::label(row.title, TextStyle::body, QFont::Bold, TextColor::tertiary, this);
    QFont f = caption->font();
    f.setPointSizeF(f.pointSizeF() * 9.0 / 13.0);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.75);
    caption->setFont(f);
    caption->setFixedWidth(54);
    caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    caption->setAccessibleName(row.title);
    layout->addWidget(caption);

    auto *track = new TabTrack(this);
    track->setFixedSize(row.tabsWidth, kRowHeight);
    auto *tabs = new QHBoxLayout(track);
    tabs->setContentsMargins(0, 0, 0, 0);
    tabs->setSpacing(0);
    for (int offset = 0; offset < row.sections.size(); ++offset) {
        const AdvancedSettingsSection section = row.sections.at(offset);
        auto *button = new AdvancedSettingsTabButton(section, track);
        button->setFixedWidth(row.tabWidth(offset));
        tabs->addWidget(button, 1);
        group->addButton(button, int(section));
        m_buttons.append(button);
    }
    layout->addWidget(track);
    layout->addStretch(1);
    setFixedHeight(kRowHeight);
}

void AdvancedSettingsTabRowWidget::showSelection(AdvancedSettingsSection selection)
{
    for (int offset = 0; offset < m_buttons.size(); ++offset) {
        AdvancedSettingsTabButton *button = m_buttons.at(offset);
        button->setSelected(button->section() == selection);
        button->setShowsSeparator(m_row.showsSeparator(offset, selection));
    }
}

} // namespace quenmira
