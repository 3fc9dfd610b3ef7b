/*
 * Explains one setting in a tinted, rounded panel: an accent bar, a heading column and the
 * explanation beside them. A caller hands title, text and accent to present(), which updates the
 * labels and schedules a repaint; paintEvent() then draws the background, border and bar from the
 * stored accent. The caption takes its colour from a style sheet instead, so applyColors() has to
 * run when the accent changes.
 */
#include "settingswindows/advancedsettings/ui/AutomaticExplanationPanel.h"

#include "widgets/AdvancedSettingsStyle.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace quenmira {

using namespace AdvancedSettingsStyle;

AutomaticExplanationPanel::AutomaticExplanationPanel(QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(13, 13, 13, 13);
    row->setSpacing(12);
    m_bar = new QWidget; // painted by the panel, with its glow
    // Only holds the bar's place in the layout. As a direct child of the panel its geometry is in
    // panel coordinates, so paintEvent() can draw with it unchanged.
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
    // The bar's 56 plus the margins of 13 above and below, 82 in all, so the bar fits beside short
    // texts.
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
    // Half a pixel in on each side puts the 1-pixel border on whole pixels and keeps it from being
    // cut off.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(withOpacity(m_accent, 0.055));
    painter.setPen(QPen(withOpacity(m_accent, 0.38), 1));
    painter.drawRoundedRect(r, 10, 10);
    // The bar, with its glow.
    const QRectF bar = m_bar->geometry();
    painter.setPen(Qt::NoPen);
    // The rings overlap from the largest to the smallest, so the tint builds up towards the bar.
    // Ring 5 reaches 2.5 beyond it with radius 4.5, ring 1 reaches 0.5 with radius 2.5.
    for (int ring = 5; ring >= 1; --ring) {
        painter.setBrush(withOpacity(m_accent, 0.25 / 5));
        painter.drawRoundedRect(bar.adjusted(-ring / 2.0, -ring / 2.0, ring / 2.0, ring / 2.0), 2 + ring / 2.0,
                                2 + ring / 2.0);
    }
    painter.setBrush(m_accent);
    painter.drawRoundedRect(bar, 2, 2);
}

} // namespace quenmira
