#include "learningviews/ui/LearningModelSettingsView.h"

#include "learningviews/CorrectionResponse.h"
#include "learningviews/LearningFormat.h"
#include "learningviews/LearningHistoryModel.h"
#include "learningviews/LearningModelParameters.h"
#include "learningviews/ui/LearningWidgets.h"
#include "learningviews/ui/ValidatedLearningNumberStepper.h"
#include "widgets/AdvancedSettingsStyle.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace quenmira {

using namespace AdvancedSettingsStyle;
using C = LearningModelConfiguration;

namespace {

QColor effectColor(LearningPreviewEffect effect)
{
    return effect == LearningPreviewEffect::warmth ? LearningColors::orange() : LearningColors::blue();
}

QColor bandColor(CorrectionResponse::DotColor dot, const QPalette &palette)
{
    switch (dot) {
    case CorrectionResponse::DotColor::green:
        return LearningColors::green();
    case CorrectionResponse::DotColor::lightGreen:
        return LearningColors::lightGreen();
    case CorrectionResponse::DotColor::grey:
        return secondary(palette);
    case CorrectionResponse::DotColor::orange:
        return LearningColors::orange();
    case CorrectionResponse::DotColor::red:
        return LearningColors::red();
    }
    return secondary(palette);
}

// A filled circle 10 pixels across.
class Dot : public QWidget
{
public:
    Dot(QColor color, QWidget *parent) : QWidget(parent), m_color(color) { setFixedSize(10, 10); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_color);
        p.drawEllipse(rect());
    }

private:
    QColor m_color;
};

QLabel *wrapping(QLabel *l)
{
    l->setWordWrap(true);
    return l;
}

// Digits of equal width: the desktop's fonts have them by default; kept as a marker of intent.
QLabel *tabular(QLabel *l)
{
    return l;
}

QGradientStops lineStops()
{
    return {{0, LearningColors::indigo()}, {0.5, LearningColors::purple()}, {1, LearningColors::orange()}};
}

} // namespace

// --- Chart ---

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
    setAccessibleName(chart.accessibilitySentence());
    update();
}

void LearningConfidenceChartWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double W = width(), H = height();
    const double left = ConfidenceInfluenceChart::leftInset, right = W - ConfidenceInfluenceChart::rightInset;
    const double top = ConfidenceInfluenceChart::topInset, bottom = H - ConfidenceInfluenceChart::bottomInset;
    const double plotWidth = right - left, plotHeight = bottom - top;
    const QColor sec = secondary(palette());

    const QList<double> grid = m_chart.gridValues();
    p.setPen(QPen(withOpacity(sec, 0.13), 1));
    for (double v : grid)
        p.drawLine(QPointF(left, m_chart.y(v, H)), QPointF(right, m_chart.y(v, H)));
    p.setPen(QPen(withOpacity(sec, 0.08), 1));
    for (int i = 0; i <= 5; ++i)
        p.drawLine(QPointF(left + plotWidth * i / 5, top), QPointF(left + plotWidth * i / 5, bottom));
    p.setPen(QPen(withOpacity(sec, 0.65), 1));
    p.drawPolyline(QPolygonF{QPointF(left, top), QPointF(left, bottom), QPointF(right, bottom)});

    const QPointF start(left, m_chart.y(m_chart.zeroConfidenceMultiplier(), H));
    const QPointF end(right, m_chart.y(m_chart.fullConfidenceMultiplier(), H));
    QLinearGradient gradient(start, end);
    gradient.setStops(lineStops());
    p.setPen(QPen(QBrush(gradient), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(start, end);

    const QPointF point = m_chart.currentPoint(W, H);
    QPen dashed(withOpacity(m_accent, 0.72), 1);
    dashed.setDashPattern({3, 3});
    p.setPen(dashed);
    p.drawLine(QPointF(point.x(), top), QPointF(point.x(), bottom));

    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(9);
    p.setFont(mono);
    p.setPen(sec);
    for (double v : grid)
        p.drawText(QRectF(58 - 25, m_chart.y(v, H) - 8, 50, 16), Qt::AlignCenter, ConfidenceInfluenceChart::axisText(v));
    for (int i = 0; i <= 5; ++i)
        p.drawText(QRectF(left + plotWidth * i / 5 - 25, H - 33 - 8, 50, 16), Qt::AlignCenter,
                   ConfidenceInfluenceChart::confidenceAxisText(i));

    const QFont caption2 = AdvancedSettingsStyle::font(TextStyle::caption2, QFont::DemiBold);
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

    p.setPen(QPen(withOpacity(Qt::white, 0.8), 1));
    p.setBrush(m_accent);
    p.drawEllipse(point, 5, 5);

    // The bubble with the current value.
    {
        const QFont titleFont = AdvancedSettingsStyle::font(TextStyle::caption2, QFont::DemiBold);
        const QFont detailFont = AdvancedSettingsStyle::font(TextStyle::caption2);
        const QFontMetricsF tf(titleFont), df(detailFont);
        const QString title = m_chart.bubbleTitle(), detail = m_chart.bubbleDetail();
        const QSizeF size(std::max(tf.horizontalAdvance(title), df.horizontalAdvance(detail)) + 16,
                          tf.height() + 2 + df.height() + 12);
        const QPointF c = m_chart.bubbleCenter(W, H);
        const QRectF r(c.x() - size.width() / 2, c.y() - size.height() / 2, size.width(), size.height());
        p.setPen(QPen(withOpacity(sec, 0.30), 1));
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
        const double h = 2 * at.height() + 1 + ad.height();
        p.setFont(axisTitle);
        p.drawText(QRectF(0, cy - h / 2, 46, 2 * at.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Learning\nspeed"));
        p.setFont(axisDetail);
        p.drawText(QRectF(0, cy - h / 2 + 2 * at.height() + 1, 44, ad.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("multiplier"));
    }
}

// --- Legend ---

LearningConfidenceDirectionWidget::LearningConfidenceDirectionWidget(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void LearningConfidenceDirectionWidget::setDirection(const ConfidenceDirection &direction)
{
    m_direction = direction;
    setAccessibleName(QStringLiteral("%1: %2, %3. %4: %5, %6.")
                          .arg(direction.low.title, direction.low.behavior, direction.low.detail, direction.high.title,
                               direction.high.behavior, direction.high.detail));
    update();
}

QSize LearningConfidenceDirectionWidget::sizeHint() const
{
    const QFontMetrics a(AdvancedSettingsStyle::font(TextStyle::caption, QFont::DemiBold)), b(AdvancedSettingsStyle::font(TextStyle::caption2, QFont::Medium));
    return {400, a.height() + 1 + b.height() + 1 + 12 + 1 + 14};
}

void LearningConfidenceDirectionWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(withOpacity(secondary(palette()), 0.18), 1));
    p.setBrush(withOpacity(primary(palette()), 0.025));
    p.drawRoundedRect(r, 8, 8);

    const QFont titleFont = AdvancedSettingsStyle::font(TextStyle::caption, QFont::DemiBold), behaviorFont = AdvancedSettingsStyle::font(TextStyle::caption2, QFont::Medium);
    QFont detailFont = QApplication::font();
    detailFont.setPixelSize(9);
    const QFontMetricsF tf(titleFont), bf(behaviorFont), df(detailFont);
    const double top = 7;
    const auto end = [&](const ConfidenceDirection::End &e, const QColor &color, QRectF frame, Qt::Alignment align) {
        double y = frame.top();
        p.setFont(titleFont);
        p.setPen(color);
        p.drawText(QRectF(frame.left(), y, frame.width(), tf.height()), align | Qt::AlignVCenter, e.title);
        y += tf.height() + 1;
        p.setFont(behaviorFont);
        p.setPen(withOpacity(color, 0.9));
        p.drawText(QRectF(frame.left(), y, frame.width(), bf.height()), align | Qt::AlignVCenter, e.behavior);
        y += bf.height() + 1;
        p.setFont(detailFont);
        p.setPen(secondary(palette()));
        p.drawText(QRectF(frame.left(), y, frame.width(), df.height()), align | Qt::AlignVCenter, e.detail);
    };
    const double innerHeight = height() - 14;
    end(m_direction.low, LearningColors::indigo(), QRectF(10, top, 132, innerHeight), Qt::AlignLeft);
    end(m_direction.high, LearningColors::orange(), QRectF(width() - 10 - 132, top, 132, innerHeight), Qt::AlignRight);

    // The scale between the ends: arrows and a gradient bar.
    const double x0 = 10 + 132 + 14, x1 = width() - 10 - 132 - 14, cy = height() / 2.0;
    if (x1 - x0 > 20) {
        QPainterPath leftArrow;
        leftArrow.moveTo(x0, cy);
        leftArrow.lineTo(x0 + 6, cy - 3.5);
        leftArrow.lineTo(x0 + 6, cy + 3.5);
        p.setPen(Qt::NoPen);
        p.setBrush(LearningColors::indigo());
        p.drawPath(leftArrow);
        QPainterPath rightArrow;
        rightArrow.moveTo(x1, cy);
        rightArrow.lineTo(x1 - 6, cy - 3.5);
        rightArrow.lineTo(x1 - 6, cy + 3.5);
        p.setBrush(LearningColors::orange());
        p.drawPath(rightArrow);
        QLinearGradient gradient(QPointF(x0 + 6, cy), QPointF(x1 - 6, cy));
        gradient.setStops(lineStops());
        p.fillRect(QRectF(x0 + 6, cy - 1, x1 - x0 - 12, 2), gradient);
    }
}

// --- Page ---

LearningModelSettingsView::LearningModelSettingsView(LearningHistoryModel &history, std::function<void()> onDone,
                                                     QWidget *parent)
    : QWidget(parent), m_model(history), m_onDone(std::move(onDone))
{
    setObjectName(QStringLiteral("learningModelSettingsView"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *page = new AdvancedSettingsScrollPage(22, 16, 16, 12, this);
    outer->addWidget(page);
    QVBoxLayout *column = page->column();
    column->addWidget(header());
    column->addWidget(guidanceCard());
    column->addWidget(thresholdCard());
    column->addWidget(correctionResponseCard());
    column->addWidget(confidenceInfluenceCard());
    auto *pair = new QHBoxLayout;
    pair->setSpacing(12);
    pair->addWidget(importantCard(), 1, Qt::AlignTop);
    pair->addWidget(repeatedDirectionCard(), 1, Qt::AlignTop);
    column->addLayout(pair);
    column->addWidget(confidenceLabelsCard());
    column->addWidget(latestCalculationCard());
    column->addWidget(footer());
    page->finish();

    connect(&m_model, &LearningModelSettingsModel::changed, this, &LearningModelSettingsView::refresh);
    connect(&m_model, &LearningModelSettingsModel::previewEffectChanged, this, &LearningModelSettingsView::refresh);
    refresh();
}

ValidatedLearningNumberStepper *LearningModelSettingsView::makeStepper(Field field, const QString &accessibilityName,
                                                                       QWidget *parent)
{
    const LearningModelParameter &p = LearningModelParameters::of(field);
    auto *stepper = new ValidatedLearningNumberStepper([this, field] { return m_model.value(field); },
                                                       [this, field](double v) { m_model.setValue(field, v); }, p.range,
                                                       p.step, p.presentation, accessibilityName, parent);
    m_steppers.append({field, stepper});
    return stepper;
}

ValidatedLearningNumberStepper *LearningModelSettingsView::stepper(Field field) const
{
    for (const auto &[f, s] : m_steppers)
        if (f == field)
            return s;
    return nullptr;
}

QWidget *LearningModelSettingsView::header()
{
    auto *w = new QWidget(this);
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(9);
    auto *back = new QPushButton(w);
    back->setObjectName(QStringLiteral("backButton"));
    back->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    back->setFixedSize(30, 28);
    back->setAccessibleName(QStringLiteral("Back to Learning History"));
    back->setToolTip(QStringLiteral("Back to Learning History"));
    back->setAutoDefault(false);
    connect(back, &QPushButton::clicked, this, [this] { m_onDone(); });
    row->addWidget(back, 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(label(QStringLiteral("Learning Model"), TextStyle::title3, QFont::DemiBold));
    titles->addWidget(label(QStringLiteral("Controls how Quenmira learns from your adjustments."), TextStyle::callout,
                            QFont::Normal, TextColor::secondary));
    row->addLayout(titles, 1);
    m_restore = new QPushButton(QStringLiteral("Restore initial settings"), w);
    m_restore->setObjectName(QStringLiteral("restoreDefaultsButton"));
    m_restore->setToolTip(QStringLiteral("Restores every Learning model value to its default."));
    m_restore->setAutoDefault(false);
    connect(m_restore, &QPushButton::clicked, this, [this] { m_model.restoreDefaults(); });
    row->addWidget(m_restore, 0, Qt::AlignTop);
    m_refreshers << [this] { m_restore->setEnabled(m_model.canRestoreDefaults()); };
    return w;
}

QWidget *LearningModelSettingsView::guidanceCard()
{
    auto *card = new LearningCardFrame(0.08, 0.35, 11, this);
    card->setTint(LearningColors::blue(), 0.08, 0.35);
    auto *row = new QHBoxLayout;
    row->setSpacing(9);
    auto *icon = new QLabel(card);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(16, 16));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(label(QStringLiteral("You do not need to change these settings."), TextStyle::callout, QFont::DemiBold));
    texts->addWidget(wrapping(label(QStringLiteral("They are available only if you want to control exactly how Learning "
                                                   "reacts to your examples. Every change is applied immediately and "
                                                   "reflected in the calculation below."),
                                    TextStyle::caption, QFont::Normal, TextColor::secondary)));
    row->addLayout(texts, 1);
    card->column()->addLayout(row);
    return card;
}

QWidget *LearningModelSettingsView::thresholdCard()
{
    auto *card = new LearningCardFrame(0.65, 0.28, 14, this);
    auto *row = new QHBoxLayout;
    row->setSpacing(20);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(label(QStringLiteral("Correction thresholds"), TextStyle::headline));
    texts->addWidget(wrapping(label(QStringLiteral("Define the boundaries, in percentage points, for the five "
                                                   "correction-size ranges."),
                                    TextStyle::caption, QFont::Normal, TextColor::secondary)));
    row->addLayout(texts, 1);
    auto *controls = new QHBoxLayout;
    controls->setSpacing(12);
    for (Field f : {&C::firstDifferenceThreshold, &C::secondDifferenceThreshold, &C::thirdDifferenceThreshold,
                    &C::fourthDifferenceThreshold}) {
        const QString name = LearningModelParameters::of(f).rowLabel;
        auto *column = new QVBoxLayout;
        column->setSpacing(3);
        auto *caption = new QLabel(name.toUpper(), card);
        caption->setFont(smallCaptionFont(0.45));
        setTextColor(caption, TextColor::tertiary);
        column->addWidget(caption, 0, Qt::AlignHCenter);
        column->addWidget(makeStepper(f, name, card), 0, Qt::AlignHCenter);
        auto *holder = new QWidget(card);
        holder->setLayout(column);
        column->setContentsMargins(0, 0, 0, 0);
        holder->setFixedWidth(78);
        controls->addWidget(holder);
    }
    controls->addWidget(label(QStringLiteral("pp"), TextStyle::callout, QFont::Normal, TextColor::secondary, card));
    row->addLayout(controls);
    card->column()->addLayout(row);
    return card;
}

QWidget *LearningModelSettingsView::modelCard(const QString &title, const QString &subtitle, QVBoxLayout **content)
{
    auto *card = new LearningCardFrame(0.65, 0.28, 14, this);
    card->column()->setSpacing(10);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(label(title, TextStyle::headline));
    titles->addWidget(wrapping(label(subtitle, TextStyle::caption, QFont::Normal, TextColor::secondary)));
    card->column()->addLayout(titles);
    *content = new QVBoxLayout;
    (*content)->setSpacing(0);
    card->column()->addLayout(*content);
    return card;
}

QWidget *LearningModelSettingsView::correctionResponseCard()
{
    QVBoxLayout *content = nullptr;
    QWidget *card = modelCard(QStringLiteral("Correction response"),
                              QStringLiteral("The learning rate and confidence change are determined together by the "
                                             "size of your correction."),
                              &content);
    const auto row = [](QWidget *parent, int height) {
        auto *w = new QWidget(parent);
        w->setMinimumHeight(height);
        auto *l = new QHBoxLayout(w);
        l->setContentsMargins(12, 0, 12, 0);
        l->setSpacing(12);
        return std::pair{w, l};
    };
    // Header.
    {
        auto [w, l] = row(card, 31);
        w->setFixedHeight(31);
        w->setAutoFillBackground(true);
        QPalette pal = w->palette();
        pal.setColor(QPalette::Window, withOpacity(primary(palette()), 0.04));
        w->setPalette(pal);
        const QStringList titles{QStringLiteral("Correction size |Δ|"), QStringLiteral("Apply to model"),
                                 QStringLiteral("Confidence change"), QStringLiteral("Meaning")};
        const int widths[] = {166, 144, 166, 0};
        for (int i = 0; i < 4; ++i) {
            auto *t = label(titles[i], TextStyle::caption, QFont::DemiBold, TextColor::secondary, w);
            if (widths[i])
                t->setFixedWidth(widths[i]);
            l->addWidget(t, widths[i] ? 0 : 1);
        }
        content->addWidget(w);
        content->addWidget(new LearningDivider(0.4, card));
    }
    for (const auto &band : CorrectionResponse::bands()) {
        auto [w, l] = row(card, 47);
        auto *first = new QWidget(w);
        first->setFixedWidth(166);
        auto *firstRow = new QHBoxLayout(first);
        firstRow->setContentsMargins(0, 0, 0, 0);
        firstRow->setSpacing(8);
        firstRow->addWidget(new Dot(bandColor(band.dot, palette()), first));
        auto *range = tabular(label({}, TextStyle::callout, QFont::Normal, TextColor::primary, first));
        firstRow->addWidget(range, 1);
        m_responseLabels << range;
        const int number = band.number;
        m_refreshers << [this, range, number] {
            range->setText(CorrectionResponse::rangeLabel(number, m_model.configuration()));
        };
        l->addWidget(first);
        auto *rate = new QWidget(w);
        rate->setFixedWidth(144);
        auto *rateRow = new QHBoxLayout(rate);
        rateRow->setContentsMargins(0, 0, 0, 0);
        rateRow->addWidget(makeStepper(band.rateField, QStringLiteral("Apply to model"), rate));
        rateRow->addStretch(1);
        l->addWidget(rate);
        auto *change = new QWidget(w);
        change->setFixedWidth(166);
        auto *changeRow = new QHBoxLayout(change);
        changeRow->setContentsMargins(0, 0, 0, 0);
        changeRow->addWidget(makeStepper(band.changeField, QStringLiteral("Confidence change"), change));
        changeRow->addStretch(1);
        l->addWidget(change);
        l->addWidget(wrapping(label(band.meaning, TextStyle::caption, QFont::Normal, TextColor::secondary, w)), 1);
        content->addWidget(w);
        if (band.number < 5)
            content->addWidget(new LearningDivider(0.3, card));
    }
    // Examples.
    content->addWidget(new LearningDivider(0.4, card));
    auto *examples = new QWidget(card);
    auto *ex = new QVBoxLayout(examples);
    ex->setContentsMargins(12, 6, 12, 0);
    ex->setSpacing(0);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    titleRow->addWidget(label(QStringLiteral("Examples with these settings"), TextStyle::caption, QFont::DemiBold));
    titleRow->addWidget(label(QStringLiteral("Updates immediately"), TextStyle::caption2, QFont::Normal, TextColor::tertiary), 0,
                        Qt::AlignBaseline);
    titleRow->addStretch(1);
    auto *titleHolder = new QWidget(examples);
    titleHolder->setFixedHeight(24);
    titleHolder->setLayout(titleRow);
    titleRow->setContentsMargins(0, 0, 0, 0);
    ex->addWidget(titleHolder);
    const int widths[] = {140, 108, 128, 0};
    const auto exampleLine = [&](const QStringList &texts, bool header, int height) {
        auto *line = new QWidget(examples);
        line->setFixedHeight(height);
        auto *l = new QHBoxLayout(line);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(10);
        QList<QLabel *> labels;
        for (int i = 0; i < 4; ++i) {
            auto *t = header ? label(texts.value(i), TextStyle::caption2, QFont::DemiBold, TextColor::tertiary, line)
                             : tabular(label(texts.value(i), TextStyle::caption, QFont::Normal, TextColor::secondary, line));
            if (widths[i])
                t->setFixedWidth(widths[i]);
            l->addWidget(t, widths[i] ? 0 : 1);
            labels << t;
        }
        ex->addWidget(line);
        return labels;
    };
    exampleLine({QStringLiteral("Correction"), QStringLiteral("Apply"), QStringLiteral("Confidence"),
                 QStringLiteral("Final multiplier")},
                true, 20);
    for (int band = 1; band <= 5; ++band) {
        const QList<QLabel *> labels = exampleLine({}, false, 21);
        m_responseLabels << labels;
        m_refreshers << [this, labels, band] {
            const auto row = CorrectionResponse::exampleRow(band, m_model.configuration());
            labels[0]->setText(row.correction);
            labels[1]->setText(row.apply);
            labels[2]->setText(row.confidence);
            labels[3]->setText(row.finalMultiplier);
        };
        if (band < 5)
            ex->addWidget(new LearningDivider(0.15, examples));
    }
    content->addWidget(examples);
    return card;
}

QWidget *LearningModelSettingsView::confidenceInfluenceCard()
{
    auto *card = new LearningCardFrame(0.65, 0.28, 14, this);
    auto *headerRow = new QHBoxLayout;
    headerRow->setSpacing(16);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *titleLine = new QHBoxLayout;
    titleLine->setSpacing(6);
    titleLine->addWidget(label(QStringLiteral("Confidence influence"), TextStyle::headline));
    auto *help = label(QStringLiteral("(?)"), TextStyle::caption, QFont::Normal, TextColor::secondary, card);
    help->setToolTip(QStringLiteral("Confidence controls how strongly the next correction changes the learned preference."));
    help->setAccessibleName(help->toolTip());
    titleLine->addWidget(help);
    titleLine->addStretch(1);
    titles->addLayout(titleLine);
    titles->addWidget(label(QStringLiteral("As confidence rises, each new correction changes the model less."),
                            TextStyle::caption, QFont::Normal, TextColor::secondary));
    headerRow->addLayout(titles, 1);
    m_chartPicker = new SegmentedPicker({QStringLiteral("Warmth"), QStringLiteral("Dimming")}, 150,
                                        QStringLiteral("Confidence effect"), card);
    m_chartPicker->setObjectName(QStringLiteral("chartEffectPicker"));
    connect(m_chartPicker, &SegmentedPicker::chosen, this,
            [this](int index) { m_model.setPreviewEffect(LearningPreviewEffect(index)); });
    headerRow->addWidget(m_chartPicker, 0, Qt::AlignTop);
    card->column()->addLayout(headerRow);

    auto *multipliers = new QHBoxLayout;
    multipliers->setSpacing(18);
    const auto multiplierControl = [&](const QString &title, const QString &subtitle, Field field) {
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(label(title, TextStyle::callout, QFont::Medium));
        texts->addWidget(label(subtitle, TextStyle::caption2, QFont::Normal, TextColor::secondary));
        row->addLayout(texts, 1);
        row->addWidget(makeStepper(field, title, card));
        multipliers->addLayout(row, 1);
    };
    multiplierControl(QStringLiteral("Multiplier at 0% confidence"), QStringLiteral("Least confident · stronger learning"),
                      &C::confidenceMultiplierAtZero);
    multiplierControl(QStringLiteral("Multiplier at 100% confidence"), QStringLiteral("Most confident · weaker learning"),
                      &C::confidenceMultiplierAtFull);
    card->column()->addLayout(multipliers);

    m_chart = new LearningConfidenceChartWidget(card);
    m_chart->setObjectName(QStringLiteral("confidenceChart"));
    auto *chartHolder = new QHBoxLayout;
    chartHolder->setContentsMargins(2, 0, 2, 0);
    chartHolder->addWidget(m_chart);
    card->column()->addLayout(chartHolder);
    m_direction = new LearningConfidenceDirectionWidget(card);
    card->column()->addWidget(m_direction);
    m_refreshers << [this] {
        m_chart->setChart(m_model.chart(), effectColor(m_model.previewEffect()));
        const C &c = m_model.configuration();
        m_direction->setDirection(ConfidenceDirection::of(c.confidenceMultiplierAtZero, c.confidenceMultiplierAtFull));
        m_chartPicker->setSelected(int(m_model.previewEffect()));
    };
    return card;
}

QWidget *LearningModelSettingsView::compactValueRow(const QString &title, const QString &subtitle, Field field,
                                                    bool showsDivider, QWidget *parent)
{
    auto *holder = new QWidget(parent);
    auto *outer = new QVBoxLayout(holder);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(label(title, TextStyle::callout, QFont::Normal, TextColor::primary, holder));
    if (!subtitle.isEmpty())
        texts->addWidget(label(subtitle, TextStyle::caption2, QFont::Normal, TextColor::secondary, holder));
    row->addLayout(texts, 1);
    row->addSpacing(6);
    row->addWidget(makeStepper(field, title, holder));
    auto *line = new QWidget(holder);
    line->setMinimumHeight(41);
    line->setLayout(row);
    row->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(line);
    if (showsDivider)
        outer->addWidget(new LearningDivider(0.4, holder));
    return holder;
}

QWidget *LearningModelSettingsView::importantCard()
{
    QVBoxLayout *content = nullptr;
    QWidget *card = modelCard(QStringLiteral("Important adjustments"),
                              QStringLiteral("Extra influence for an adjustment you explicitly mark Important."), &content);
    content->addWidget(compactValueRow(QStringLiteral("Importance multiplier"), QStringLiteral("Applied before the minimum"),
                                       &C::importantMultiplier, true, card));
    content->addWidget(compactValueRow(QStringLiteral("Minimum applied"), QStringLiteral("Guaranteed regardless of confidence"),
                                       &C::importantMinimumRate, false, card));
    return card;
}

QWidget *LearningModelSettingsView::repeatedDirectionCard()
{
    QVBoxLayout *content = nullptr;
    QWidget *card = modelCard(QStringLiteral("Repeated direction"),
                              QStringLiteral("Repeated corrections in the same direction reduce confidence in the old "
                                             "preference."),
                              &content);
    content->addWidget(compactValueRow(QStringLiteral("Minimum correction"), QStringLiteral("Required to extend a streak"),
                                       &C::directionalMinimumDifference, true, card));
    content->addWidget(compactValueRow(QStringLiteral("Second correction penalty"), {}, &C::directionalSecondPenalty, true, card));
    content->addWidget(compactValueRow(QStringLiteral("Third correction penalty"), {}, &C::directionalThirdPenalty, true, card));
    content->addWidget(compactValueRow(QStringLiteral("Fourth and later penalty"), {}, &C::directionalFurtherPenalty, false, card));
    return card;
}

QWidget *LearningModelSettingsView::confidenceLabelsCard()
{
    QVBoxLayout *content = nullptr;
    QWidget *card = modelCard(QStringLiteral("Confidence labels"),
                              QStringLiteral("These boundaries only control the Low, Medium, High, and Very High labels "
                                             "shown in the interface."),
                              &content);
    auto *row = new QHBoxLayout;
    row->setSpacing(28);
    for (Field f : {&C::mediumConfidenceThreshold, &C::highConfidenceThreshold, &C::veryHighConfidenceThreshold}) {
        const QString name = LearningModelParameters::of(f).rowLabel;
        auto *holder = new QWidget(card);
        holder->setFixedWidth(104);
        auto *column = new QVBoxLayout(holder);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(3);
        auto *caption = new QLabel(name.toUpper(), holder);
        caption->setFont(smallCaptionFont(0.45));
        setTextColor(caption, TextColor::tertiary);
        column->addWidget(caption, 0, Qt::AlignHCenter);
        column->addWidget(makeStepper(f, name, holder), 0, Qt::AlignHCenter);
        row->addWidget(holder);
    }
    row->addStretch(1);
    content->addLayout(row);
    return card;
}

QWidget *LearningModelSettingsView::latestCalculationCard()
{
    QVBoxLayout *content = nullptr;
    QWidget *card = modelCard(QStringLiteral("Your latest adjustment"),
                              QStringLiteral("A live calculation using the current model settings and your latest "
                                             "eligible Learning record."),
                              &content);
    content->setSpacing(11);
    m_calculationPicker =
        new SegmentedPicker({QStringLiteral("Warmth"), QStringLiteral("Dimming")}, 230, QStringLiteral("Effect"), card);
    m_calculationPicker->setObjectName(QStringLiteral("calculationEffectPicker"));
    connect(m_calculationPicker, &SegmentedPicker::chosen, this,
            [this](int index) { m_model.setPreviewEffect(LearningPreviewEffect(index)); });
    content->addWidget(m_calculationPicker);

    m_calculation = new QWidget(card);
    auto *calc = new QVBoxLayout(m_calculation);
    calc->setContentsMargins(0, 0, 0, 0);
    calc->setSpacing(11);
    m_using = label({}, TextStyle::caption, QFont::Normal, TextColor::secondary, m_calculation);
    calc->addWidget(m_using);
    auto *steps = new QHBoxLayout;
    steps->setSpacing(8);
    const QStringList stepTitles{QStringLiteral("Model suggested"), QStringLiteral("You selected"),
                                 QStringLiteral("Correction"), QStringLiteral("Applied"), QStringLiteral("New target")};
    for (int i = 0; i < stepTitles.size(); ++i) {
        if (i > 0) {
            auto *arrow = label(QStringLiteral("›"), TextStyle::callout, QFont::Bold, TextColor::tertiary, m_calculation);
            arrow->setAccessibleName(QString());
            steps->addWidget(arrow);
        }
        auto *step = new QVBoxLayout;
        step->setSpacing(3);
        auto *title = new QLabel(stepTitles[i].toUpper(), m_calculation);
        QFont f = QApplication::font();
        f.setPixelSize(8);
        f.setBold(true);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 0.35);
        title->setFont(f);
        setTextColor(title, TextColor::tertiary);
        step->addWidget(title);
        auto *value = tabular(label({}, TextStyle::callout, QFont::DemiBold, TextColor::primary, m_calculation));
        step->addWidget(value);
        m_stepValues << value;
        steps->addLayout(step, 1);
    }
    calc->addLayout(steps);
    calc->addWidget(new LearningDivider(0.4, m_calculation));
    auto *chips = new QHBoxLayout;
    chips->setSpacing(22);
    for (const QString &title : {QStringLiteral("Base"), QStringLiteral("Confidence change"), QStringLiteral("Confidence"),
                                 QStringLiteral("Influence"), QStringLiteral("Importance")}) {
        auto *chip = new QHBoxLayout;
        chip->setSpacing(5);
        chip->addWidget(label(title, TextStyle::caption, QFont::Normal, TextColor::secondary, m_calculation));
        auto *value = tabular(label({}, TextStyle::caption, QFont::DemiBold, TextColor::primary, m_calculation));
        chip->addWidget(value);
        m_chipValues << value;
        chips->addLayout(chip);
    }
    chips->addStretch(1);
    calc->addLayout(chips);
    content->addWidget(m_calculation);

    m_calculationEmpty = new QWidget(card);
    m_calculationEmpty->setMinimumHeight(48);
    auto *empty = new QHBoxLayout(m_calculationEmpty);
    empty->setContentsMargins(0, 0, 0, 0);
    empty->setSpacing(9);
    auto *icon = new QLabel(m_calculationEmpty);
    icon->setPixmap(style()->standardIcon(QStyle::SP_FileDialogDetailedView).pixmap(16, 16));
    empty->addWidget(icon);
    empty->addWidget(label(QStringLiteral("No eligible Learning correction is available yet."), TextStyle::callout,
                           QFont::Normal, TextColor::secondary, m_calculationEmpty));
    empty->addStretch(1);
    content->addWidget(m_calculationEmpty);
    m_refreshers << [this] { refreshCalculation(); };
    return card;
}

void LearningModelSettingsView::refreshCalculation()
{
    using namespace LearningFormat;
    m_calculationPicker->setSelected(int(m_model.previewEffect()));
    const auto calc = m_model.latestCalculation();
    m_calculation->setVisible(calc.has_value());
    m_calculationEmpty->setVisible(!calc);
    if (!calc)
        return;
    const QLocale locale;
    const QDateTime local = calc->recordedAt.toTimeZone(m_model.zone());
    m_using->setText(QStringLiteral("Using ") + locale.toString(local.date(), QLocale::ShortFormat) + QLatin1Char(' ')
                     + locale.toString(local.time(), QLocale::ShortFormat));
    const QColor effect = effectColor(m_model.previewEffect());
    const QStringList values{percent1(calc->recommendation), percent1(calc->selected), signedPoints(calc->difference),
                             multiplier(calc->effectiveRate), percent1(calc->finalTarget)};
    for (int i = 0; i < m_stepValues.size(); ++i) {
        m_stepValues[i]->setText(values[i]);
        if (i == 1 || i == 3)
            m_stepValues[i]->setStyleSheet(QStringLiteral("color: %1;").arg(effect.name()));
    }
    const QStringList chips{wholePercent(calc->baseRate), signedPoints(calc->confidenceChange),
                            confidenceLabel(calc->confidence), multiplier(calc->confidenceMultiplier),
                            importanceTitle(calc->importance)};
    for (int i = 0; i < m_chipValues.size(); ++i)
        m_chipValues[i]->setText(chips[i]);
}

QWidget *LearningModelSettingsView::footer()
{
    auto *w = new QWidget(this);
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    auto *rule = label(QStringLiteral("Fixed safety rule: Learning never moves past the value you selected. Warmth and "
                                      "Dimming remain independent."),
                       TextStyle::caption2, QFont::Normal, TextColor::tertiary, w);
    rule->setWordWrap(true);
    row->addWidget(rule, 1, Qt::AlignBottom);
    m_done = new QPushButton(QStringLiteral("Done"), w);
    m_done->setObjectName(QStringLiteral("doneButton"));
    m_done->setDefault(true);
    connect(m_done, &QPushButton::clicked, this, [this] { m_onDone(); });
    row->addWidget(m_done, 0, Qt::AlignBottom);
    return w;
}

void LearningModelSettingsView::refresh()
{
    // The fields first: disabling the focused restore button below passes the focus on to the
    // next field, which then keeps its text.
    for (const auto &[field, stepper] : m_steppers)
        stepper->valueChanged();
    for (const auto &refresher : m_refreshers)
        refresher();
}

void LearningModelSettingsView::keyPressEvent(QKeyEvent *event)
{
    // Return anywhere on the page presses "Done" (the number fields keep their Return to commit).
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        m_done->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

QStringList LearningModelSettingsView::responseTexts() const
{
    QStringList texts;
    for (QLabel *l : m_responseLabels)
        texts << l->text();
    return texts;
}

QStringList LearningModelSettingsView::calculationTexts() const
{
    if (!m_calculation->isVisibleTo(const_cast<LearningModelSettingsView *>(this)))
        return {};
    QStringList texts;
    for (QLabel *l : m_stepValues)
        texts << l->text();
    for (QLabel *l : m_chipValues)
        texts << l->text();
    return texts;
}

} // namespace quenmira
