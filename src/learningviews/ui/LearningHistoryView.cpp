/*
 * Shows saved learning adjustments as a table grouped by day, under a three-part overview, and
 * swaps that page for the model settings on request. The view owns the model and builds its fixed
 * widgets once; the model's signals then drive all updates. A general change refreshes everything,
 * a level change only the overview, and a change of expanded days only the table. Day buttons and
 * rows are snapshots: user input goes to the model, and the table is rebuilt from it, with scroll
 * position and keyboard focus carried over. Pointers to buttons or rows therefore last only until
 * the next rebuild.
 */
#include "learningviews/ui/LearningHistoryView.h"

#include "core/QuenmiraState.h"
#include "learningviews/LearningFormat.h"
#include "learningviews/ui/LearningModelSettingsView.h"
#include "learningviews/ui/LearningWidgets.h"
#include "widgets/AccessibleValue.h"
#include "widgets/AdvancedSettingsStyle.h"
#include "widgets/SettingsControls.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace quenmira {

using namespace AdvancedSettingsStyle;

namespace {

// The table's columns: time, selected values, confidence, applied, final values; status takes the rest.
constexpr int kColumnWidths[] = {45, 118, 128, 110, 118};
constexpr int kColumnSpacing = 8;
constexpr int kTableMargin = 10;

// The header and the rows both use this layout, which keeps their columns in line: the first
// starts at 10, the second at 10 + 45 + 8 = 63, the third at 63 + 118 + 8 = 189.
QHBoxLayout *tableRowLayout(QWidget *row)
{
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(kTableMargin, 0, kTableMargin, 0);
    layout->setSpacing(kColumnSpacing);
    return layout;
}

// Hands the same widget back, so that a cell can be made, sized and added to the row's list in one
// expression.
QWidget *fixedCell(QWidget *content, int width)
{
    content->setFixedWidth(width);
    return content;
}

// Compact labels in the smaller caption font serve the table rows; the overview uses the larger
// callout font.
EffectValuesLabel *values(const QString &warmth, const QString &dimming, bool compact, QWidget *parent)
{
    auto *label = new EffectValuesLabel(compact, parent);
    label->setFont(font(compact ? TextStyle::caption : TextStyle::callout));
    label->setValues(warmth, dimming);
    return label;
}

} // namespace

// The expanded state is fixed for the button's lifetime. A click does not change it here: the
// model toggles the day and the rebuilt table brings a new button with the new state. The title is
// kept as the base class's text, which paintEvent() reads back.
LearningDayButton::LearningDayButton(const QDate &day, const QString &title, const QString &count, bool expanded,
                                     QWidget *parent)
    : QAbstractButton(parent), m_day(day), m_count(count), m_expanded(expanded)
{
    setText(title);
    setAccessibleName(title + QStringLiteral(", ") + count);
    setAccessibleValue(this, expanded ? QStringLiteral("Expanded") : QStringLiteral("Collapsed"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize LearningDayButton::sizeHint() const
{
    return {300, 38};
}

// QAbstractButton draws nothing of its own, so the focus ring, chevron, title and count are all
// painted here.
void LearningDayButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (showsFocusRing(this)) {
        p.setPen(QPen(accent(palette()), 2));
        p.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 5, 5);
    }
    // The chevron, pointing right, turned a quarter clockwise while expanded.
    const QPointF center(kTableMargin + 5, height() / 2.0);
    // The saved state confines the shift and the turn to the chevron; the texts below are placed
    // in plain widget coordinates.
    p.save();
    p.translate(center);
    if (m_expanded)
        p.rotate(90);
    // Drawn around the origin so that the rotation turns it in place: at 90 degrees the tip at (2,
    // 0) lands on (0, 2) and points down.
    QPainterPath chevron;
    chevron.moveTo(-2, -4);
    chevron.lineTo(2, 0);
    chevron.lineTo(-2, 4);
    p.setPen(QPen(secondary(palette()), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(chevron);
    p.restore();

    const int left = kTableMargin + 10 + 7;
    p.setFont(AdvancedSettingsStyle::font(TextStyle::callout, QFont::DemiBold));
    p.setPen(primary(palette()));
    const QFont countFont = AdvancedSettingsStyle::font(TextStyle::caption);
    const int countWidth = QFontMetrics(countFont).horizontalAdvance(m_count);
    // The title gets what the count leaves, with a gap of 7. In a button 700 wide with a count of
    // 60, the title runs from 27 to 623 and the count from 630 to 690; a longer title is elided.
    const QRect titleRect(left, 0, width() - left - kTableMargin - countWidth - 7, height());
    p.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(p.font()).elidedText(text(), Qt::ElideRight, titleRect.width()));
    p.setFont(countFont);
    p.setPen(secondary(palette()));
    p.drawText(QRect(0, 0, width() - kTableMargin, height()), Qt::AlignRight | Qt::AlignVCenter, m_count);
}

// Fills the cells from one contribution at construction and has no way to update them later; new
// values arrive with a new row. Only the id is kept, to find the example again in the model and
// across a rebuild.
LearningHistoryRow::LearningHistoryRow(LearningHistoryModel &model,
                                       const PersonalizedAutomaticProfile::Contribution &contribution, QWidget *parent)
    : QWidget(parent), m_id(contribution.example.id)
{
    using namespace LearningFormat;
    setMinimumHeight(45);
    auto *layout = tableRowLayout(this);
    const auto &e = contribution.example;
    auto *time = label(LearningFormat::time(e.minuteOfDay, model.now(), model.zone(), QLocale()), TextStyle::caption,
                       QFont::Normal, TextColor::primary, this);
    m_cells << fixedCell(time, kColumnWidths[0]);
    m_cells << fixedCell(values(percent1(e.warmth), percent1(e.dimming), true, this), kColumnWidths[1]);
    m_cells << fixedCell(values(optionalConfidenceLabel(contribution.warmthConfidence),
                                optionalConfidenceLabel(contribution.dimmingConfidence), true, this),
                         kColumnWidths[2]);
    m_cells << fixedCell(values(optionalMultiplier(contribution.warmthLearningRate),
                                optionalMultiplier(contribution.dimmingLearningRate), true, this),
                         kColumnWidths[3]);
    m_cells << fixedCell(values(optionalPercent1(contribution.warmthResultingTarget),
                                optionalPercent1(contribution.dimmingResultingTarget), true, this),
                         kColumnWidths[4]);
    for (QWidget *cell : m_cells)
        layout->addWidget(cell);

    m_importance = new QComboBox(this);
    m_importance->setAccessibleName(QStringLiteral("Importance"));
    leaveWheelToPage(m_importance);
    m_importance->setFixedWidth(110);
    m_importance->setFont(AdvancedSettingsStyle::font(TextStyle::caption));
    for (const LearningImportanceRow &row : learningImportanceRows)
        m_importance->addItem(importanceTitle(row.importance), int(row.importance));
    // The items carry the importance as an int, so the current one is looked up by value and does
    // not depend on the order of the entries.
    m_importance->setCurrentIndex(m_importance->findData(int(model.importance(m_id))));
    const QUuid id = m_id;
    // activated() fires only on a choice by the user, not on setCurrentIndex(), so showing the
    // stored importance never writes it back. With the model as context, the connection ends if
    // the model goes first.
    connect(m_importance, &QComboBox::activated, &model, [this, &model, id](int index) {
        model.setImportance(id, LearningImportance(m_importance->itemData(index).toInt()));
    });
    layout->addWidget(m_importance);
    m_status = label(contribution.status, TextStyle::caption2, QFont::Normal, TextColor::secondary, this);
    m_status->setToolTip(contribution.status);
    m_status->setMinimumWidth(20);
    // The ignored width hint lets a long status be cut short instead of widening the row past the
    // viewport; the tooltip holds the full text.
    m_status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(m_status, 1);
}

QString LearningHistoryRow::statusText() const
{
    return m_status->text();
}

// Follows the column order of m_cells. A plain label gives its text, a cell with two values gives
// warmth and dimming joined by a slash; importance and status are not included.
QStringList LearningHistoryRow::cellTexts() const
{
    QStringList texts;
    for (QWidget *cell : m_cells) {
        if (auto *l = qobject_cast<QLabel *>(cell))
            texts << l->text();
        else if (auto *v = qobject_cast<EffectValuesLabel *>(cell))
            texts << v->warmthText() + QLatin1Char('/') + v->dimmingText();
    }
    return texts;
}

// The 1 pixel line at the bottom edge separates the rows; its opacity comes to 0.35 * 0.5 = 0.175.
void LearningHistoryRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(QRect(0, height() - 1, width(), 1), withOpacity(secondary(palette()), 0.35 * 0.5));
}

// The default confirmation captures this while the view is still being built, which works because
// the lambda only stores the pointer and uses it when a reset is asked for.
LearningHistoryView::LearningHistoryView(QuenmiraState &state, DailyCycleController &dailyCycleController,
                                         Clock clock, TimeZoneSource zone,
                                         LearningHistoryModel::ConfirmReset confirmReset, QWidget *parent)
    : QWidget(parent)
    , m_model(state, dailyCycleController, std::move(clock), std::move(zone),
              confirmReset ? std::move(confirmReset) : LearningHistoryModel::ConfirmReset([this] {
                  return confirmResetWithDialog(this);
              }))
{
    setObjectName(QStringLiteral("learningHistoryView"));
    setMinimumWidth(760);
    m_pageLayout = new QVBoxLayout(this);
    m_pageLayout->setContentsMargins(0, 0, 0, 0);
    // The widgets must exist before refresh() runs, since it writes to the overview, the count,
    // the reset button and the table without checking for null.
    buildHistory();
    connect(&m_model, &LearningHistoryModel::changed, this, &LearningHistoryView::refresh);
    connect(&m_model, &LearningHistoryModel::currentLevelChanged, this, &LearningHistoryView::refreshOverview);
    connect(&m_model, &LearningHistoryModel::expandedDaysChanged, this, &LearningHistoryView::rebuildTable);
    connect(&m_model, &LearningHistoryModel::showsModelSettingsChanged, this, &LearningHistoryView::showPage);
    refresh();
}

LearningHistoryView::~LearningHistoryView()
{
    // A field of the model settings commits its draft into m_model when it loses the focus: the
    // focus leaves it here, while the model stands, not in QWidget's destructor after it is gone.
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
}

// Blocks in a nested event loop until the dialog is answered. The parent may be null; otherwise
// its window is activated first.
bool LearningHistoryView::confirmResetWithDialog(QWidget *parent)
{
    if (parent && parent->window())
        parent->window()->activateWindow();
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Reset Learning History?"),
                    QStringLiteral("Reset Learning History?"), QMessageBox::NoButton, parent);
    box.setInformativeText(QStringLiteral("This deletes every saved adjustment and returns Automatic to its standard "
                                          "recommendation. Learning model settings will not change."));
    QPushButton *reset = box.addButton(QStringLiteral("Reset History"), QMessageBox::DestructiveRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(reset);
    showFocusOnOpening(&box);
    box.exec();
    // Any other outcome, such as Cancel or Escape, gives false.
    return box.clickedButton() == reset;
}

// Called once, from the constructor. It leaves the overview values, the count and the table empty
// for refresh() to fill.
void LearningHistoryView::buildHistory()
{
    m_history = new QWidget(this);
    m_history->setObjectName(QStringLiteral("historyContent"));
    auto *column = new QVBoxLayout(m_history);
    column->setContentsMargins(22, 16, 22, 16);
    column->setSpacing(11);

    // Header.
    auto *header = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->setSpacing(3);
    titles->addWidget(label(QStringLiteral("Learning History"), TextStyle::title2, QFont::DemiBold));
    auto *subtitle = label(QStringLiteral("See what Quenmira learned and how strongly each adjustment shaped the model."),
                           TextStyle::callout, QFont::Normal, TextColor::secondary);
    titles->addWidget(subtitle);
    header->addLayout(titles, 1);
    m_settingsButton = new QPushButton(QStringLiteral("Learning model settings…"), m_history);
    m_settingsButton->setObjectName(QStringLiteral("modelSettingsButton"));
    // Inside a dialog, push buttons are auto-default, and Enter pressed in another control could
    // trigger this one.
    m_settingsButton->setAutoDefault(false);
    padText(m_settingsButton);
    connect(m_settingsButton, &QPushButton::clicked, this, [this] { m_model.setShowsModelSettings(true); });
    header->addWidget(m_settingsButton, 0, Qt::AlignTop);
    // Joining the column gives the labels created without a parent their owner, m_history.
    column->addLayout(header);

    // Overview.
    auto *overview = new LearningCardFrame(0.68, 0.28, 0, m_history);
    overview->setFixedHeight(64);
    auto *cells = new QHBoxLayout;
    cells->setSpacing(0);
    overview->column()->addLayout(cells);
    const QStringList cellTitles{QStringLiteral("CURRENT EFFECT NOW"), QStringLiteral("MODEL CONFIDENCE"),
                                 QStringLiteral("NEXT EVENING RECOMMENDATION")};
    for (int i = 0; i < cellTitles.size(); ++i) {
        // Dividers go only between cells, so three cells get two; the equal stretch below gives
        // the cells the same width.
        if (i > 0) {
            auto *divider = new QFrame(overview);
            divider->setFrameShape(QFrame::VLine);
            divider->setFixedWidth(1);
            divider->setStyleSheet(QStringLiteral("color: %1; background: %1;")
                                       .arg(withOpacity(secondary(palette()), 0.3).name(QColor::HexArgb)));
            cells->addWidget(divider);
        }
        auto *cell = new QWidget(overview);
        auto *cellColumn = new QVBoxLayout(cell);
        cellColumn->setSpacing(7);
        cellColumn->setContentsMargins(4, 10, 4, 10);
        auto *title = new QLabel(cellTitles[i], cell);
        title->setFont(smallCaptionFont(0.55));
        setTextColor(title, TextColor::tertiary);
        cellColumn->addWidget(title, 0, Qt::AlignHCenter);
        auto *value = values({}, {}, false, cell);
        cellColumn->addWidget(value, 0, Qt::AlignHCenter);
        // The order matters: refreshOverview() addresses these labels by index, 0 for the effect,
        // 1 for the confidence and 2 for the recommendation.
        m_overview << value;
        cell->setAccessibleName(cellTitles[i]);
        cells->addWidget(cell, 1);
    }
    column->addWidget(overview);

    // Saved adjustments.
    auto *saved = new QHBoxLayout;
    saved->addWidget(label(QStringLiteral("Saved adjustments"), TextStyle::headline));
    saved->addStretch(1);
    m_count = label({}, TextStyle::caption, QFont::Normal, TextColor::secondary, m_history);
    m_count->setObjectName(QStringLiteral("recordCountLabel"));
    saved->addWidget(m_count);
    m_resetButton = new QPushButton(QStringLiteral("Reset history"), m_history);
    m_resetButton->setObjectName(QStringLiteral("resetHistoryButton"));
    m_resetButton->setAutoDefault(false);
    m_resetButton->setToolTip(QStringLiteral("Deletes every saved Learning adjustment. This cannot be undone."));
    padText(m_resetButton);
    // Red while it can delete; disabled, it greys like any other button.
    QPalette destructive = m_resetButton->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        destructive.setColor(group, QPalette::ButtonText, LearningColors::red());
    m_resetButton->setPalette(destructive);
    connect(m_resetButton, &QPushButton::clicked, this, [this] { m_model.resetHistoryIfConfirmed(); });
    saved->addWidget(m_resetButton);
    column->addLayout(saved);

    // The table.
    auto *table = new LearningCardFrame(0.45, 0.25, 0, m_history);
    table->column()->setSpacing(0);
    // The header stands above the scroll area, not inside it, so the column titles stay in place
    // while the rows scroll.
    auto *headerRow = new QWidget(table);
    headerRow->setFixedHeight(31);
    auto *headerLayout = tableRowLayout(headerRow);
    const QStringList headers{QStringLiteral("Time"), QStringLiteral("Selected values"), QStringLiteral("Confidence"),
                              QStringLiteral("Applied"), QStringLiteral("Final values"), QStringLiteral("Status")};
    for (int i = 0; i < headers.size(); ++i) {
        auto *h = label(headers[i], TextStyle::caption2, QFont::DemiBold, TextColor::secondary, headerRow);
        // The five fixed widths match the cells of a row. The sixth title takes the remaining
        // space, which in a row holds both the importance picker and the status text.
        if (i < 5)
            h->setFixedWidth(kColumnWidths[i]);
        headerLayout->addWidget(h, i == 5 ? 1 : 0);
    }
    table->column()->addWidget(headerRow);
    table->column()->addWidget(new LearningDivider(0.35, table));
    m_table = new QScrollArea(table);
    m_table->setFrameShape(QFrame::NoFrame);
    // The list follows the viewport's width, so only vertical scrolling is needed.
    m_table->setWidgetResizable(true);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_table->viewport()->setAutoFillBackground(false);
    table->column()->addWidget(m_table, 1);
    column->addWidget(table, 1);

    column->addWidget(label(QStringLiteral("All learning data stays on this computer."), TextStyle::caption2,
                            QFont::Normal, TextColor::tertiary));
    m_pageLayout->addWidget(m_history);
}

// Brings the visible page in line with the model's flag. The settings page exists only while it is
// shown, and focus moves with the switch: to the settings page on opening, back to the button that
// leads there on leaving.
void LearningHistoryView::showPage()
{
    if (m_model.showsModelSettings()) {
        // The check keeps a repeated signal from building a second page over the one already
        // shown.
        if (!m_settings) {
            m_settings = new LearningModelSettingsView(m_model, [this] { m_model.setShowsModelSettings(false); }, this);
            m_pageLayout->addWidget(m_settings);
        }
        m_history->hide();
        m_settings->show();
        m_settings->setFocus();
    } else {
        if (m_settings) {
            m_settings->hide();
            // The page's own close callback can lead here, so its code may still be running;
            // deletion waits for the event loop, and hide() removes it from sight until then.
            m_settings->deleteLater(); // built anew at the next opening
            m_settings = nullptr;
        }
        m_history->show();
        m_settingsButton->setFocus();
    }
}

void LearningHistoryView::refresh()
{
    refreshOverview();
    m_count->setText(LearningFormat::recordCount(m_model.recordCount()));
    m_resetButton->setEnabled(m_model.canReset());
    rebuildTable();
}

// Kept apart from refresh() so that a change of level leaves the table alone, with its rows,
// scroll position and any open picker.
void LearningHistoryView::refreshOverview()
{
    using namespace LearningFormat;
    const ComfortLevel now = m_model.currentLevel();
    // The level's strength is shown as the dimming value.
    m_overview[0]->setValues(percent1(now.warmth), percent1(now.strength));
    const auto profile = m_model.learningProfile();
    m_overview[1]->setValues(confidenceLabel(profile.confidence.warmth), confidenceLabel(profile.confidence.dimming));
    m_overview[2]->setValues(percent1(profile.warmth.nightStrength), percent1(profile.dimming.nightStrength));
    const QStringList titles{QStringLiteral("Current effect now"), QStringLiteral("Model confidence"),
                             QStringLiteral("Next evening recommendation")};
    // Each value label was created with its cell as parent, so the cell's name can join title and
    // values. This follows the setValues() calls so that the name is composed after the new values
    // are in.
    for (int i = 0; i < 3; ++i)
        m_overview[i]->parentWidget()->setAccessibleName(titles[i] + QStringLiteral(": ") + m_overview[i]->accessibleName());
}

// Replaces the whole list instead of patching it. The order is fixed: note scroll position and
// focus, take the old list out, build the new one, install it, then restore both.
void LearningHistoryView::rebuildTable()
{
    // Read before the old list is taken out, as the scroll bar's range depends on the list.
    const int scroll = m_table->verticalScrollBar()->value();
    // Keyboard focus stays on the same day button or importance picker across the rebuild.
    QDate focusedDay;
    QUuid focusedExample;
    // Only focus inside the old list is noted; focus elsewhere in the window is left where it is.
    // A picker is recognised by its parent, the row. This must precede hiding the list, which
    // would move the focus away.
    if (QWidget *focus = QApplication::focusWidget(); focus && m_table->widget() && m_table->widget()->isAncestorOf(focus)) {
        if (auto *day = qobject_cast<LearningDayButton *>(focus))
            focusedDay = day->day();
        else if (auto *row = qobject_cast<LearningHistoryRow *>(focus->parentWidget()))
            focusedExample = row->exampleId();
    }
    // The old list may hold the picker whose choice led here: it goes once the event is over.
    if (QWidget *old = m_table->takeWidget()) {
        // takeWidget() passes ownership to this function. Without it, setWidget() below would
        // delete the old list at once, in the middle of a click or choice from one of its
        // children.
        old->hide();
        old->deleteLater();
    }
    auto *list = new QWidget;
    auto *layout = new QVBoxLayout(list);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const auto groups = m_model.dayGroups();
    if (groups.isEmpty()) {
        // Nothing learned yet: what will appear here, and how.
        auto *empty = new QWidget(list);
        empty->setObjectName(QStringLiteral("emptyHistory"));
        auto *texts = new QVBoxLayout(empty);
        texts->setContentsMargins(16, 16, 16, 16);
        texts->setSpacing(4);
        texts->addWidget(label(QStringLiteral("No learning examples yet."), TextStyle::callout, QFont::Normal,
                               TextColor::secondary, empty));
        QLabel *how = label(m_model.emptyHistoryHint(), TextStyle::caption, QFont::Normal, TextColor::secondary, empty);
        how->setObjectName(QStringLiteral("emptyHistoryHint"));
        how->setWordWrap(true);
        texts->addWidget(how);
        layout->addWidget(empty);
    }
    const QLocale locale;
    QWidget *toFocus = nullptr;
    // Each day adds its button, and its rows only while expanded: two days with 3 and 2 records,
    // the first expanded, give button, three rows, button.
    for (const auto &group : groups) {
        const QDate day = group.day;
        auto *button = new LearningDayButton(day, m_model.dayTitle(day, locale),
                                             LearningFormat::recordCount(group.contributions.size()),
                                             m_model.isExpanded(day), list);
        // The day is captured by value, because the click leads to a rebuild that replaces this
        // button.
        connect(button, &QAbstractButton::clicked, &m_model, [this, day] { m_model.toggleExpanded(day); });
        layout->addWidget(button);
        // Without a focused day button focusedDay is an invalid date, which equals no valid day.
        if (day == focusedDay)
            toFocus = button;
        if (m_model.isExpanded(day))
            for (const auto &contribution : group.contributions) {
                auto *row = new LearningHistoryRow(m_model, contribution, list);
                layout->addWidget(row);
                // The null check keeps an example with a null id from matching when no picker had
                // the focus. If the day has been collapsed, its row is not built and the focus is
                // not restored.
                if (!focusedExample.isNull() && row->exampleId() == focusedExample)
                    toFocus = row->importancePicker();
            }
    }
    // Takes up the spare height, so a short list stays at the top.
    layout->addStretch(1);
    // The list is installed with its layout already filled, as QScrollArea requires, and the
    // scroll area owns it from here.
    m_table->setWidget(list);
    // The rows sit on the table's card: setWidget() turned the list's own background on.
    list->setAutoFillBackground(false);
    // The scroll bar limits the old value to its new range, so a shorter list ends up at its end.
    m_table->verticalScrollBar()->setValue(scroll);
    // Comes last, once the new list is part of the window. When the focused item no longer exists,
    // no focus is set.
    if (toFocus)
        toFocus->setFocus();
}

QList<LearningDayButton *> LearningHistoryView::dayButtons() const
{
    return m_table->widget() ? m_table->widget()->findChildren<LearningDayButton *>() : QList<LearningDayButton *>{};
}

// Covers expanded days only, as a collapsed day has no row widgets. The pointers must not be kept
// across a rebuild, which deletes the rows.
QList<LearningHistoryRow *> LearningHistoryView::rows() const
{
    return m_table->widget() ? m_table->widget()->findChildren<LearningHistoryRow *>() : QList<LearningHistoryRow *>{};
}

} // namespace quenmira
