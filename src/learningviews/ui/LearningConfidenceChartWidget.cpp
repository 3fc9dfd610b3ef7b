/*
 * Paints the learning speed multiplier as a straight line over confidence, with a marker and a
 * bubble for the current value. setChart() stores the chart and accent and schedules a repaint.
 * ConfidenceInfluenceChart supplies the insets, the vertical scale, the label positions and most
 * of the texts, and paintEvent() turns them into drawing calls. Later drawing covers earlier
 * drawing, so the order there is part of the result: grid, line, labels, marker, bubble.
 */
#include "learningviews/ui/LearningConfidenceChartWidget.h"

#include "learningviews/ui/LearningWidgets.h"
#include "widgets/AdvancedSettingsStyle.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLinearGradient>
#include <QPainter>

namespace quenmira {

using namespace AdvancedSettingsStyle;

// The initial chart, from 1.2 down to 0.8 at confidence 0, gives paintEvent() something to draw
// before the first setChart().
LearningConfidenceChartWidget::LearningConfidenceChartWidget(QWidget *parent)
    : QWidget(parent), m_chart(1.2, 0.8, 0, QString())
{
    setFixedHeight(184);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
}

void LearningConfidenceChartWidget::setChart(const ConfidenceInfluenceChart &chart, const QColor &accent)
{
    m_chart = chart;
    m_accent = accent;
    // Painted text is not readable by assistive technology, so the accessible name carries the
    // chart's content and has to be renewed with each chart.
    setAccessibleName(chart.accessibilitySentence());
    update();
}

void LearningConfidenceChartWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double W = width(), H = height();
    // The frame uses the chart's own insets, and the chart's position methods get the same W and
    // H, so the axes and the plotted points line up.
    const double left = ConfidenceInfluenceChart::leftInset, right = W - ConfidenceInfluenceChart::rightInset;
    const double top = ConfidenceInfluenceChart::topInset, bottom = H - ConfidenceInfluenceChart::bottomInset;
    const double plotWidth = right - left, plotHeight = bottom - top;
    const QColor sec = secondary(palette());

    const QList<double> grid = m_chart.gridValues();
    p.setPen(QPen(withOpacity(sec, 0.13), 1));
    for (double v : grid)
        p.drawLine(QPointF(left, m_chart.y(v, H)), QPointF(right, m_chart.y(v, H)));
    p.setPen(QPen(withOpacity(sec, 0.08), 1));
    // Six lines split the width into fifths, one per 20% of confidence. plotWidth is a double, so
    // dividing by 5 truncates nothing.
    for (int i = 0; i <= 5; ++i)
        p.drawLine(QPointF(left + plotWidth * i / 5, top), QPointF(left + plotWidth * i / 5, bottom));
    p.setPen(QPen(withOpacity(sec, 0.65), 1));
    p.drawPolyline(QPolygonF{QPointF(left, top), QPointF(left, bottom), QPointF(right, bottom)});

    const QPointF start(left, m_chart.y(m_chart.zeroConfidenceMultiplier(), H));
    const QPointF end(right, m_chart.y(m_chart.fullConfidenceMultiplier(), H));
    // The gradient runs from one end of the line to the other, so its colours follow the
    // confidence at whatever slope the multipliers give.
    QLinearGradient gradient(start, end);
    gradient.setStops(LearningColors::confidenceLine());
    p.setPen(QPen(QBrush(gradient), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(start, end);

    const QPointF point = m_chart.currentPoint(W, H);
    QPen dashed(withOpacity(m_accent, 0.72), 1);
    // Dash lengths count in pen widths; at width 1 this is 3 px drawn and 3 px left out.
    dashed.setDashPattern({3, 3});
    p.setPen(dashed);
    p.drawLine(QPointF(point.x(), top), QPointF(point.x(), bottom));

    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // A pixel size keeps the axis values the same height whatever the system font size, since the
    // space around them is fixed.
    mono.setPixelSize(9);
    p.setFont(mono);
    p.setPen(sec);
    // Each value is centred at x = 58 and on its grid line: the box reaches 25 px to either side
    // and 8 px up and down.
    for (double v : grid)
        p.drawText(QRectF(58 - 25, m_chart.y(v, H) - 8, 50, 16), Qt::AlignCenter, ConfidenceInfluenceChart::axisText(v));
    for (int i = 0; i <= 5; ++i)
        p.drawText(QRectF(left + plotWidth * i / 5 - 25, H - 33 - 8, 50, 16), Qt::AlignCenter,
                   ConfidenceInfluenceChart::confidenceAxisText(i));

    const QFont caption2 = AdvancedSettingsStyle::font(TextStyle::caption2, QFont::DemiBold);
    // Draws a multiplier on a tinted rounded background sized to its text: 10 px wider and 4 px
    // higher, so a text 30 px wide gets a box of 40. It changes the painter's pen, brush and font,
    // so whatever is drawn next must set its own.
    const auto endpoint = [&](double multiplier, const QColor &color, QPointF center) {
        const QString text = ConfidenceInfluenceChart::endpointText(multiplier);
        const QFontMetricsF fm(caption2);
        const QSizeF size(fm.horizontalAdvance(text) + 10, fm.height() + 4);
        const QRectF r(center.x() - size.width() / 2, center.y() - size.height() / 2, size.width(), size.height());
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(color, 0.16));
        p.drawRoundedRect(r, 4, 4);
        p.setFont(caption2);
        p.setPen(color);
        p.drawText(r, Qt::AlignCenter, text);
    };
    endpoint(m_chart.zeroConfidenceMultiplier(), LearningColors::indigo(), m_chart.zeroLabelCenter(W, H));
    endpoint(m_chart.fullConfidenceMultiplier(), LearningColors::orange(), m_chart.fullLabelCenter(W, H));

    // The marker comes after the line and the end labels, so it stays visible where they meet.
    p.setPen(QPen(withOpacity(Qt::white, 0.8), 1));
    p.setBrush(m_accent);
    p.drawEllipse(point, 5, 5);

    // The bubble with the current value.
    {
        const QFont titleFont = AdvancedSettingsStyle::font(TextStyle::caption2, QFont::DemiBold);
        const QFont detailFont = AdvancedSettingsStyle::font(TextStyle::caption2);
        const QFontMetricsF tf(titleFont), df(detailFont);
        const QString title = m_chart.bubbleTitle(), detail = m_chart.bubbleDetail();
        // The wider line decides the width, with 8 px on each side: a title of 60 px and a detail
        // of 90 px give 106. The height is 6 px of padding, the title, a 2 px gap, the detail and
        // 6 px again; the text rectangles below repeat these offsets and must change with them.
        const QSizeF size(std::max(tf.horizontalAdvance(title), df.horizontalAdvance(detail)) + 16,
                          tf.height() + 2 + df.height() + 12);
        const QPointF c = m_chart.bubbleCenter(W, H);
        const QRectF r(c.x() - size.width() / 2, c.y() - size.height() / 2, size.width(), size.height());
        p.setPen(QPen(withOpacity(sec, 0.30), 1));
        // The window colour at 92% opacity keeps the text legible over the line and grid while
        // they still show faintly through.
        p.setBrush(withOpacity(palette().color(QPalette::Window), 0.92));
        p.drawRoundedRect(r, 7, 7);
        p.setFont(titleFont);
        p.setPen(primary(palette()));
        p.drawText(QRectF(r.left() + 8, r.top() + 6, r.width() - 16, tf.height()), Qt::AlignLeft | Qt::AlignVCenter, title);
        p.setFont(detailFont);
        p.setPen(sec);
        p.drawText(QRectF(r.left() + 8, r.top() + 6 + tf.height() + 2, r.width() - 16, df.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, detail);
    }

    // Axis titles, in pixel sizes like the rest of the chart: the space beside the axis values is fixed.
    QFont axisTitle = AdvancedSettingsStyle::font(TextStyle::caption2, QFont::DemiBold);
    axisTitle.setPixelSize(9);
    QFont axisDetail = QApplication::font();
    axisDetail.setPixelSize(8);
    const QFontMetricsF at(axisTitle), ad(axisDetail);
    p.setPen(sec);
    {
        // With font heights of 11 and 10, h is 22. At the widget's height of 184 the centre is
        // then min(177, 172) = 172, and the block ends at 183, 1 px above the edge. The second
        // limit takes over once h exceeds 12.
        const double h = at.height() + 1 + ad.height();
        // Centred 7 px above the bottom, but never cut by the chart's edge.
        const double cx = left + plotWidth / 2, cy = std::min(H - 7, H - 1 - h / 2);
        p.setFont(axisTitle);
        p.drawText(QRectF(cx - 150, cy - h / 2, 300, at.height()), Qt::AlignCenter, QStringLiteral("Confidence"));
        p.setFont(axisDetail);
        p.drawText(QRectF(cx - 150, cy - h / 2 + at.height() + 1, 300, ad.height()), Qt::AlignCenter,
                   QStringLiteral("how well the model matches your preference"));
    }
    {
        // "Learning speed" on two lines, so it stays clear of the axis values beside it.
        const double cy = top + plotHeight / 2;
        // Two title lines, a 1 px gap and the detail line form one block, centred on the plot's
        // height rather than the widget's.
        const double h = 2 * at.height() + 1 + ad.height();
        p.setFont(axisTitle);
        p.drawText(QRectF(0, cy - h / 2, 46, 2 * at.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Learning\nspeed"));
        // The detail starts below both title lines, so its offset uses twice the title height, as
        // h does.
        p.setFont(axisDetail);
        p.drawText(QRectF(0, cy - h / 2 + 2 * at.height() + 1, 44, ad.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("multiplier"));
    }
}

} // namespace quenmira
