/*
 * Builds the learning-model settings page as one column of cards and keeps it in step with a
 * settings model. The constructor assembles the cards once; while doing so the card builders
 * register number steppers in one list and update closures in another. An edit travels from a
 * stepper or picker into the model, whose change signals call refresh(), which notifies the
 * steppers first and then runs the closures that rewrite labels, chart and pickers. Widgets
 * therefore hold no settings of their own, and labels created empty stay blank until the
 * constructor's closing refresh. Leaving the page, by either button or by Return, runs the
 * callback given by the caller.
 */
#include "learningviews/ui/LearningModelSettingsView.h"

#include "learningviews/CorrectionResponse.h"
#include "learningviews/LearningFormat.h"
#include "learningviews/LearningHistoryModel.h"
#include "learningviews/LearningModelParameters.h"
#include "learningviews/ui/LearningConfidenceChartWidget.h"
#include "learningviews/ui/LearningConfidenceDirectionWidget.h"
#include "learningviews/ui/LearningDot.h"
#include "learningviews/ui/LearningWidgets.h"
#include "learningviews/ui/ValidatedLearningNumberStepper.h"
#include "widgets/AdvancedSettingsStyle.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace quenmira {

using namespace AdvancedSettingsStyle;
using C = LearningModelConfiguration;

namespace {

// Gives the chart and the highlighted calculation steps the same colour for the same effect. The
// test is for warmth alone, so a new effect value would come out blue until it gets a case here.
QColor effectColor(LearningPreviewEffect effect)
{
    return effect == LearningPreviewEffect::warmth ? LearningColors::orange() : LearningColors::blue();
}

// Translates a correction band's abstract dot colour into a paintable one. Grey is the only case
// that needs the palette, because it follows the theme's secondary text colour; the result is
// computed when the card is built.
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
    // Reached only when dot holds a value outside the listed enumerators. It sits outside the
    // switch instead of in a default label, so compilers that warn about unhandled enumerators can
    // still do so when one is added.
    return secondary(palette);
}

// Hands back the label it was given so that the call can be nested inside addWidget(). Ownership
// does not change.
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

} // namespace

// The cards must exist before the first refresh(), since that call uses pointers the card builders
// store, such as m_chart and m_calculationPicker. onDone has to hold a callable: it is invoked
// without a test, and calling an empty std::function throws.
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
    // Both cards get stretch 1 and so share the width equally. Top alignment lets each keep its
    // own height: one has two rows and the other four, and without it the shorter card would be
    // stretched to match.
    pair->addWidget(importantCard(), 1, Qt::AlignTop);
    pair->addWidget(repeatedDirectionCard(), 1, Qt::AlignTop);
    column->addLayout(pair);
    column->addWidget(confidenceLabelsCard());
    column->addWidget(latestCalculationCard());
    column->addWidget(footer());
    page->finish();

    // Both signals lead to the same full refresh, so a new card only has to register its steppers
    // and closures and needs no connection of its own. Connecting after the cards are built means
    // no signal can reach half-built widgets.
    connect(&m_model, &LearningModelSettingsModel::changed, this, &LearningModelSettingsView::refresh);
    connect(&m_model, &LearningModelSettingsModel::previewEffectChanged, this, &LearningModelSettingsView::refresh);
    refresh();
}

// Ties one model parameter to one editor. The stepper receives a getter and a setter in place of a
// value, so what it reads always comes from m_model; range, step and presentation come from the
// parameter table. Adding the pair to m_steppers is what makes refresh() and stepper() find it, so
// a stepper created any other way would miss outside changes such as a restore.
ValidatedLearningNumberStepper *LearningModelSettingsView::makeStepper(Field field, const QString &accessibilityName,
                                                                       QWidget *parent)
{
    const LearningModelParameter &p = LearningModelParameters::of(field);
    // The closures copy the member pointer and capture this. They are valid as long as the view
    // is, which holds for steppers that are its descendants.
    auto *stepper = new ValidatedLearningNumberStepper([this, field] { return m_model.value(field); },
                                                       [this, field](double v) { m_model.setValue(field, v); }, p.range,
                                                       p.step, p.presentation, accessibilityName, parent);
    m_steppers.append({field, stepper});
    return stepper;
}

// Linear search by member pointer; pointers to different data members of the configuration compare
// unequal, so they serve as keys. Returns nullptr for a field that has no stepper on the page, so
// callers must be ready for that.
ValidatedLearningNumberStepper *LearningModelSettingsView::stepper(Field field) const
{
    for (const auto &[f, s] : m_steppers)
        if (f == field)
            return s;
    return nullptr;
}

// Back button, titles and restore button in one row. The titles take the stretch, which pushes the
// restore button to the right edge.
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
    // Inside a QDialog, an auto-default button takes over Return while it has the focus. Turning
    // that off here and on the restore button leaves Return to "Done".
    back->setAutoDefault(false);
    // Same callback as "Done". There is nothing to save or discard at this point, because edits
    // have already gone into the model one by one.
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
    // The button is enabled only while the model reports something to restore. As a refresher this
    // is checked again after each change, so editing a value enables it and a restore can disable
    // it.
    m_refreshers << [this] { m_restore->setEnabled(m_model.canRestoreDefaults()); };
    return w;
}

// Fixed text only: the card registers no stepper and no refresher, so refresh() never touches it.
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
    // The labels above were created without a parent. Adding their layout to one already installed
    // in the card reparents them, which also settles who deletes them.
    card->column()->addLayout(row);
    return card;
}

// Four narrow columns, one per boundary, with the unit written once at the end of the row.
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
    // The list order is the left-to-right order on the page and also the order in which the
    // steppers enter m_steppers.
    for (Field f : {&C::firstDifferenceThreshold, &C::secondDifferenceThreshold, &C::thirdDifferenceThreshold,
                    &C::fourthDifferenceThreshold}) {
        // One table entry serves twice: in capitals as the visible caption, and in its own
        // spelling as the accessible name, so that assistive tools do not get the capitalised
        // form.
        const QString name = LearningModelParameters::of(f).rowLabel;
        auto *column = new QVBoxLayout;
        column->setSpacing(3);
        auto *caption = new QLabel(name.toUpper(), card);
        caption->setFont(smallCaptionFont(0.45));
        setTextColor(caption, TextColor::tertiary);
        column->addWidget(caption, 0, Qt::AlignHCenter);
        column->addWidget(makeStepper(f, name, card), 0, Qt::AlignHCenter);
        auto *holder = new QWidget(card);
        // Caption and stepper were created as children of the card; installing the filled layout
        // moves them under holder.
        holder->setLayout(column);
        // A layout installed on a widget takes the style's default margins unless they are set.
        // Those would eat into the 78 pixel column.
        column->setContentsMargins(0, 0, 0, 0);
        holder->setFixedWidth(78);
        controls->addWidget(holder);
    }
    controls->addWidget(label(QStringLiteral("pp"), TextStyle::callout, QFont::Normal, TextColor::secondary, card));
    row->addLayout(controls);
    card->column()->addLayout(row);
    return card;
}

// Shared frame for the titled cards. It returns the card and passes the empty body layout back
// through content, which must not be null. The body is already part of the card's layout, so the
// caller can fill it after the call and added widgets become children of the card.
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

// A hand-built table of bands followed by live examples. Header and band rows agree on margins of
// 12, spacing of 12 and widths 166, 144 and 166, so the columns start at x = 12, 190, 346 and 524.
// A width changed in one place must be changed in the other, or the headings drift away from their
// columns.
QWidget *LearningModelSettingsView::correctionResponseCard()
{
    QVBoxLayout *content = nullptr;
    QWidget *card = modelCard(QStringLiteral("Correction response"),
                              QStringLiteral("The learning rate and confidence change are determined together by the "
                                             "size of your correction."),
                              &content);
    // Makes one table row and returns the widget with its layout. Setting margins and spacing here
    // keeps the heading and the band rows aligned. The height is a minimum, so a band row can grow
    // when its meaning text wraps.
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
        // A plain child widget does not paint its own background, so the tint set in the palette
        // below would not show without this.
        w->setAutoFillBackground(true);
        QPalette pal = w->palette();
        pal.setColor(QPalette::Window, withOpacity(primary(palette()), 0.04));
        w->setPalette(pal);
        const QStringList titles{QStringLiteral("Correction size |Δ|"), QStringLiteral("Apply to model"),
                                 QStringLiteral("Confidence change"), QStringLiteral("Meaning")};
        // A zero stands for "no fixed width": that column gets stretch 1 and takes whatever the
        // other three leave.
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
        firstRow->addWidget(new LearningDot(bandColor(band.dot, palette()), first));
        auto *range = tabular(label({}, TextStyle::callout, QFont::Normal, TextColor::primary, first));
        firstRow->addWidget(range, 1);
        // Range labels go in before any example label, and responseTexts() relies on this order.
        m_responseLabels << range;
        // The closure below runs long after this loop has ended, so it keeps a copy of the number
        // and not a reference to band.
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
        // The stretch takes up the rest of the fixed-width cell and keeps the stepper at its left
        // edge, under the heading.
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
        // The last band gets no thin divider because the stronger one that opens the examples
        // follows directly.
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
    // A layout cannot be given a fixed height, so the title row is wrapped in a widget that can.
    auto *titleHolder = new QWidget(examples);
    titleHolder->setFixedHeight(24);
    titleHolder->setLayout(titleRow);
    titleRow->setContentsMargins(0, 0, 0, 0);
    ex->addWidget(titleHolder);
    // Separate widths from the table above: with a spacing of 10 the example columns start at 0,
    // 150, 268 and 406 within the line. Heading and value lines both use this array, which keeps
    // them aligned.
    const int widths[] = {140, 108, 128, 0};
    // Adds one line of four labels and returns them so that the caller can fill them later. It
    // captures local variables by reference, so it must not be stored or used after this method
    // returns.
    const auto exampleLine = [&](const QStringList &texts, bool header, int height) {
        auto *line = new QWidget(examples);
        line->setFixedHeight(height);
        auto *l = new QHBoxLayout(line);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(10);
        QList<QLabel *> labels;
        for (int i = 0; i < 4; ++i) {
            // value(i) yields an empty string for an index past the end, which is why the rows
            // below can pass an empty list and still get four blank labels.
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
    // The returned labels are dropped: headings never change, so they belong neither in
    // m_responseLabels nor in a refresher.
    exampleLine({QStringLiteral("Correction"), QStringLiteral("Apply"), QStringLiteral("Confidence"),
                 QStringLiteral("Final multiplier")},
                true, 20);
    for (int band = 1; band <= 5; ++band) {
        const QList<QLabel *> labels = exampleLine({}, false, 21);
        m_responseLabels << labels;
        // Captures the list of label pointers and the band number by value. The whole row is
        // worked out again from the current configuration on each refresh, so editing a threshold,
        // rate or multiplier shows up without tracking which field changed.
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

// Combines the two end-point multipliers with a chart and a direction note derived from the model.
// The picker only chooses which effect is previewed; the multipliers are single fields and do not
// depend on it.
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
    // The visible text "(?)" tells a screen reader nothing, so the explanation doubles as the
    // accessible name.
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
    // The segment index is cast straight to the enum, so the segments must stand in the order of
    // the enumerators' numeric values. The same holds for the picker in the calculation card and
    // for the int casts that set the selection.
    connect(m_chartPicker, &SegmentedPicker::chosen, this,
            [this](int index) { m_model.setPreviewEffect(LearningPreviewEffect(index)); });
    headerRow->addWidget(m_chartPicker, 0, Qt::AlignTop);
    card->column()->addLayout(headerRow);

    auto *multipliers = new QHBoxLayout;
    multipliers->setSpacing(18);
    // Title and subtitle on the left, stepper on the right. Each control gets stretch 1, so both
    // halves have equal weight in the row.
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
    // Redraws chart and direction from the model. The direction depends on the two multipliers
    // alone, while the chart's colour follows the previewed effect. Setting the picker here keeps
    // it equal to the one in the calculation card, since both show the same model value.
    m_refreshers << [this] {
        m_chart->setChart(m_model.chart(), effectColor(m_model.previewEffect()));
        const C &c = m_model.configuration();
        m_direction->setDirection(ConfidenceDirection::of(c.confidenceMultiplierAtZero, c.confidenceMultiplierAtFull));
        m_chartPicker->setSelected(int(m_model.previewEffect()));
    };
    return card;
}

// One labelled stepper row for the two side-by-side cards. The title is also the stepper's
// accessible name, so it should make sense when read alone.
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
    // Without this test an empty subtitle would still add a label and its spacing, pushing the
    // title off the centre of its row.
    if (!subtitle.isEmpty())
        texts->addWidget(label(subtitle, TextStyle::caption2, QFont::Normal, TextColor::secondary, holder));
    row->addLayout(texts, 1);
    row->addSpacing(6);
    row->addWidget(makeStepper(field, title, holder));
    auto *line = new QWidget(holder);
    // Gives rows with and without a subtitle the same minimum height, so the list keeps an even
    // rhythm.
    line->setMinimumHeight(41);
    line->setLayout(row);
    row->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(line);
    if (showsDivider)
        outer->addWidget(new LearningDivider(0.4, holder));
    return holder;
}

// The second row passes false for the divider because it closes the card.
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

// The first row sets the size a correction needs to count towards a streak; the other three hold
// the penalties by position in it. They pass an empty subtitle, and the last one has no divider.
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

// Same caption-over-stepper columns as the threshold card, but wider and packed to the left by the
// closing stretch.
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

// Builds two alternative bodies, the calculation and a note for when there is none;
// refreshCalculation() shows exactly one of them. The value labels start empty and are filled by
// position, so the title lists here and the value lists there must keep the same order and length.
QWidget *LearningModelSettingsView::latestCalculationCard()
{
    QVBoxLayout *content = nullptr;
    QWidget *card = modelCard(QStringLiteral("Your latest adjustment"),
                              QStringLiteral("A live calculation using the current model settings and your latest "
                                             "eligible Learning record."),
                              &content);
    content->setSpacing(11);
    // The picker sits outside both bodies and stays usable when the chosen effect has no
    // calculation; otherwise the user could not switch to the other effect from here.
    m_calculationPicker =
        new SegmentedPicker({QStringLiteral("Warmth"), QStringLiteral("Dimming")}, 230, QStringLiteral("Effect"), card);
    m_calculationPicker->setObjectName(QStringLiteral("calculationEffectPicker"));
    // Writes the same preview effect as the chart's picker, so a choice made in either card
    // changes both.
    connect(m_calculationPicker, &SegmentedPicker::chosen, this,
            [this](int index) { m_model.setPreviewEffect(LearningPreviewEffect(index)); });
    content->addWidget(m_calculationPicker);

    // A container of its own, so that a single setVisible() call hides the steps, chips and
    // divider together.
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
        // Arrows go between steps only: five steps give four arrows. They are not added to
        // m_stepValues, so its indices match the step titles.
        if (i > 0) {
            auto *arrow = label(QStringLiteral("›"), TextStyle::callout, QFont::Bold, TextColor::tertiary, m_calculation);
            arrow->setAccessibleName(QString());
            steps->addWidget(arrow);
        }
        auto *step = new QVBoxLayout;
        step->setSpacing(3);
        auto *title = new QLabel(stepTitles[i].toUpper(), m_calculation);
        QFont f = QApplication::font();
        // A size in pixels, unlike one in points, does not vary with the screen's logical DPI.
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
    // Registered last among the cards' refreshers, and the only one that delegates to a method.
    m_refreshers << [this] { refreshCalculation(); };
    return card;
}

// Fills the calculation card for the previewed effect, or swaps in the empty note. The step and
// chip texts are matched to their labels by index.
void LearningModelSettingsView::refreshCalculation()
{
    using namespace LearningFormat;
    // Done before the early return, so the picker follows the model even when there is no
    // calculation to show.
    m_calculationPicker->setSelected(int(m_model.previewEffect()));
    const auto calc = m_model.latestCalculation();
    m_calculation->setVisible(calc.has_value());
    m_calculationEmpty->setVisible(!calc);
    // The labels keep their previous texts while hidden, which is why calculationTexts() checks
    // visibility before reading them.
    if (!calc)
        return;
    const QLocale locale;
    // Converted to the model's time zone before date and time are split, because the date can
    // change with it: 23:30 UTC on one day is 00:30 on the next in a zone one hour ahead.
    const QDateTime local = calc->recordedAt.toTimeZone(m_model.zone());
    m_using->setText(QStringLiteral("Using ") + locale.toString(local.date(), QLocale::ShortFormat) + QLatin1Char(' ')
                     + locale.toString(local.time(), QLocale::ShortFormat));
    const QColor effect = effectColor(m_model.previewEffect());
    // Same order as stepTitles in latestCalculationCard(): suggested, selected, correction,
    // applied, new target. The loop runs over the labels, so a label added there needs an entry
    // here or the index runs past the end.
    const QStringList values{percent1(calc->recommendation), percent1(calc->selected), signedPoints(calc->difference),
                             multiplier(calc->effectiveRate), percent1(calc->finalTarget)};
    for (int i = 0; i < m_stepValues.size(); ++i) {
        m_stepValues[i]->setText(values[i]);
        // Index 1 is "You selected" and index 3 is "Applied". Their colour is set on every pass
        // because switching the effect changes it.
        if (i == 1 || i == 3)
            m_stepValues[i]->setStyleSheet(QStringLiteral("color: %1;").arg(effect.name()));
    }
    // Same order as the chip titles: base, confidence change, confidence, influence, importance.
    const QStringList chips{wholePercent(calc->baseRate), signedPoints(calc->confidenceChange),
                            confidenceLabel(calc->confidence), multiplier(calc->confidenceMultiplier),
                            importanceTitle(calc->importance)};
    for (int i = 0; i < m_chipValues.size(); ++i)
        m_chipValues[i]->setText(chips[i]);
}

// The rule text takes the stretch and may wrap, and both it and the button are aligned to the
// bottom edge.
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
    // Default status makes Return press this button inside a QDialog; keyPressEvent() does the
    // same when the page is hosted elsewhere.
    m_done->setDefault(true);
    connect(m_done, &QPushButton::clicked, this, [this] { m_onDone(); });
    row->addWidget(m_done, 0, Qt::AlignBottom);
    return w;
}

// Updates the whole page without asking what changed. That keeps dependent texts right, since one
// threshold can affect range labels, example rows and the latest calculation at once. A widget
// that shows model data must be in one of these two lists or it goes stale.
void LearningModelSettingsView::refresh()
{
    // The fields first: disabling the focused restore button below passes the focus on to the
    // next field, which then keeps its text.
    for (const auto &[field, stepper] : m_steppers)
        stepper->valueChanged();
    // Runs in the order of registration, which is the order in which the constructor builds the
    // cards.
    for (const auto &refresher : m_refreshers)
        refresher();
}

// Gets only the keys that the focused child did not accept, because Qt passes ignored key events
// up to the parent. Key_Return is the main key and Key_Enter the one on the keypad.
void LearningModelSettingsView::keyPressEvent(QKeyEvent *event)
{
    // Return anywhere on the page presses "Done" (the number fields keep their Return to commit).
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Going through click() keeps one exit path: the clicked signal runs m_onDone just as a
        // mouse press would. The event stays accepted, so an enclosing window does not handle the
        // same Return again.
        m_done->click();
        return;
    }
    // The base class ignores keys it has no use for, which lets them travel on to the parent
    // widget.
    QWidget::keyPressEvent(event);
}

// Texts in the order the labels were added: first one range label per band, then four cells per
// example row. With five bands that makes 5 + 5 × 4 = 25 entries; the final multiplier of band 2
// is at index 5 + 4 + 3 = 12.
QStringList LearningModelSettingsView::responseTexts() const
{
    QStringList texts;
    for (QLabel *l : m_responseLabels)
        texts << l->text();
    return texts;
}

// Five step values followed by five chip values, so index 4 is the new target and index 5 the
// base. The list is empty when there is no calculation.
QStringList LearningModelSettingsView::calculationTexts() const
{
    // isVisibleTo() asks whether the widget would show if this page were shown. isVisible() would
    // be false for a page not yet on screen and would hide a calculation that is there.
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
