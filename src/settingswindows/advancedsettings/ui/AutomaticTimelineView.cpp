/*
 * Paints a list of timed events as evenly spaced dots on a card, with a title and a clock time
 * under each. setEvents stores the list, rewrites the description for assistive technology and
 * asks for a repaint; paintEvent then draws from m_events. Spacing follows the index and not the
 * minutes, so the caller decides the order. sizeHint and paintEvent add up the same fonts and gaps
 * separately, so a change to one needs the same change in the other.
 */
#include "settingswindows/advancedsettings/ui/AutomaticTimelineView.h"

#include "settingswindows/advancedsettings/ui/AutomaticAccentColor.h"
#include "widgets/AdvancedSettingsStyle.h"

#include <QPainter>

namespace quenmira {

using namespace AdvancedSettingsStyle;

namespace {

constexpr int kTimelineInsetX = 16;
constexpr int kTimelineInsetY = 11;
// At the preferred width of 400 the inner width is 368, and five events get 73.6 each. The outer
// dots then centre at x 52.8 and 347.2, while the line runs from 51 to 349. The inset is fixed, so
// at other widths or counts the ends shift relative to the dots.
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
    // An equal list changes nothing, so repeated calls cost no repaint.
    if (m_events == events)
        return;
    m_events = events;
    QStringList described;
    for (const auto &event : events)
        described << event.title + QLatin1Char(' ') + AutomaticSettingsModel::clockText(event.minutes);
    setAccessibleDescription(described.join(QStringLiteral(", ")));
    // A repaint is enough: the size hints depend on the fonts, not on the events.
    update();
}

QSize AutomaticTimelineView::sizeHint() const
{
    const QFontMetrics caption(AdvancedSettingsStyle::font(TextStyle::caption, QFont::DemiBold));
    const QFontMetrics small(AdvancedSettingsStyle::font(TextStyle::caption2));
    // The terms follow the painted order from top to bottom. The fixed parts come to 46 pixels,
    // plus two caption lines and one caption2 line.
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

    // Heading and line are already drawn, so an empty list leaves a bare card and the division
    // below never meets a zero count.
    if (m_events.isEmpty())
        return;
    const double share = double(inner.width()) / m_events.size();
    for (int i = 0; i < m_events.size(); ++i) {
        const auto &event = m_events.at(i);
        const double centreX = inner.left() + share * (i + 0.5);
        const QColor dot = automaticAccentColor(event.color);
        // The glow, then the dot.
        painter.setPen(Qt::NoPen);
        // Circles of radius 9, 8, 7 and 6 overlap, so the faint layers add up towards the dot and
        // fade outwards. The pen is cleared on each pass because the text below sets one, which
        // would outline the next event's circles.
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
        // The title is cut 4 pixels short of its share so that neighbours do not touch.
        painter.drawText(titleRect, Qt::AlignHCenter | Qt::AlignTop,
                         titleMetrics.elidedText(event.title, Qt::ElideRight, int(share) - 4));
        painter.setFont(captionFont);
        painter.setPen(primary(p));
        painter.drawText(QRectF(centreX - share / 2, textTop + titleMetrics.height() + 3, share, captionMetrics.height()),
                         Qt::AlignHCenter | Qt::AlignTop, AutomaticSettingsModel::clockText(event.minutes));
    }
}

} // namespace quenmira
