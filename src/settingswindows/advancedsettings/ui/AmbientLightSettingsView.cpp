/*
 * Builds the Ambient Light page of the advanced settings and the calibration sheet it opens, both
 * as plain widget trees over a model object. Control runs in a loop: a widget's signal calls a
 * setter on the model, the model's changed signal calls refresh(), and refresh() writes the
 * model's values back into the widgets. The widgets therefore hold no settings of their own, and
 * signals are blocked while values are written back so that showing a value does not count as
 * editing it. Constructors create the widgets with empty texts and call refresh() last, since it
 * uses the widgets without checking for null. The page and the sheet have separate models over the
 * same state and daily cycle controller.
 */
#include "settingswindows/advancedsettings/ui/AmbientLightSettingsView.h"

#include "widgets/FlowLayout.h"
#include "widgets/SettingsControls.h"
#include "widgets/SettingsSymbols.h"
#include "widgets/ToggleSwitch.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quenmira {

using namespace AdvancedSettingsStyle;

namespace {

// Sliders never squeeze to their handles: a row without room for one beside its title goes
// under the title instead.
constexpr int minimumSliderWidth = 120;

// Returns a line without a parent; the layout it is added to gives it one and with it an owner.
// Plain shadow draws the line in the foreground colour, so the Mid role is what makes it a muted
// line instead of one as strong as text.
QFrame *divider(Qt::Orientation orientation = Qt::Horizontal)
{
    auto *line = new QFrame;
    line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

// Shortens the many label calls below. The result has no parent, so a caller must put it in a
// layout or hand it to stackedTexts.
QLabel *styled(const QString &text, TextStyle style, QFont::Weight weight = QFont::Normal,
               TextColor color = TextColor::primary)
{
    return AdvancedSettingsStyle::label(text, style, weight, color);
}

} // namespace

// --- Ambient Light tab ---

AmbientLightSettingsView::AmbientLightSettingsView(QuenmiraState &state, DailyCycleController &dailyCycleController,
                                                   DailyCycleSettingsFlow &settingsFlow, QWidget *parent)
    : AdvancedSettingsScrollPage(22, 16, 16, 18, parent)
    , m_model(state, dailyCycleController, settingsFlow)
    , m_state(state)
    , m_dailyCycleController(dailyCycleController)
{
    setObjectName(QStringLiteral("ambientLightPage"));

    QLabel *title = styled(QStringLiteral("Ambient Light"), TextStyle::title2, QFont::DemiBold);
    QLabel *description = styled(QStringLiteral("In Automatic mode, a dark room can add more dimming and a smaller "
                                                "warmth adjustment after Evening begins."),
                                 TextStyle::callout, QFont::Normal, TextColor::secondary);
    description->setWordWrap(true);
    column()->addWidget(stackedTexts(title, description, 5));

    column()->addWidget(buildStatusCard());

    // Calibration.
    auto *calibration = new AdvancedSettingsCard(QStringLiteral("Calibration"));
    auto *calibrationRow = new QHBoxLayout;
    calibrationRow->setContentsMargins(0, 4, 0, 4);
    calibrationRow->setSpacing(16);
    // Both texts stay empty here; refresh() fills them from the calibration settings and, for the
    // second, the latest snapshot as well.
    m_calibrationSummary = styled(QString(), TextStyle::body);
    m_currentAdjustment = styled(QString(), TextStyle::caption, QFont::Normal, TextColor::secondary);
    m_currentAdjustment->setWordWrap(true);
    calibrationRow->addWidget(stackedTexts(m_calibrationSummary, m_currentAdjustment, 3), 1);
    m_calibrate = new QPushButton(QStringLiteral("Calibrate\u2026"));
    calibrationRow->addWidget(m_calibrate, 0, Qt::AlignVCenter);
    calibration->contentLayout()->addLayout(calibrationRow);
    column()->addWidget(calibration);
    connect(m_calibrate, &QPushButton::clicked, this, &AmbientLightSettingsView::showCalibration);

    // Sensor activity.
    auto *activity = new AdvancedSettingsCard(QStringLiteral("Sensor activity"));
    auto *activityRow = new QHBoxLayout;
    activityRow->setContentsMargins(0, 4, 0, 4);
    activityRow->setSpacing(14);
    QLabel *checkEvery = styled(QStringLiteral("Check every"), TextStyle::body);
    QLabel *checkExplained = styled(QStringLiteral("Longer intervals use fewer sensor reads but react more slowly."),
                                    TextStyle::caption, QFont::Normal, TextColor::secondary);
    checkExplained->setWordWrap(true);
    activityRow->addWidget(stackedTexts(checkEvery, checkExplained, 2), 1);
    // The limits come from the model, so the control and the setting share one range. The function
    // turns the stepper's number into the text shown, in steps of 1.
    m_polling = new LabeledStepper(AmbientLightSettingsModel::minimumPollingInterval,
                                   AmbientLightSettingsModel::maximumPollingInterval, 1,
                                   [](double value) { return AmbientLightSettingsModel::pollingIntervalLabel(value); });
    m_polling->setAccessibleName(QStringLiteral("Check every"));
    m_polling->setMinimumWidth(92 + 24);
    checkEvery->setBuddy(m_polling);
    activityRow->addWidget(m_polling, 0, Qt::AlignVCenter);
    activity->contentLayout()->addLayout(activityRow);
    column()->addWidget(activity);
    // The user's step goes straight to the model. The opposite direction is showValue() in
    // refresh(), which puts the stored interval back on display.
    connect(m_polling, &LabeledStepper::userStepped, &m_model, &AmbientLightSettingsModel::setPollingIntervalSeconds);

    // Footer.
    auto *footer = new QHBoxLayout;
    m_restoreDefaults = new QPushButton(QStringLiteral("Restore Defaults"));
    footer->addWidget(m_restoreDefaults);
    footer->addStretch(1);
    footer->addWidget(styled(QStringLiteral("Ambient-light data stays on this computer."), TextStyle::caption,
                             QFont::Normal, TextColor::secondary));
    column()->addLayout(footer);
    connect(m_restoreDefaults, &QPushButton::clicked, &m_model, &AmbientLightSettingsModel::restoreDefaults);
    finish();

    // Connected before the first refresh() and after the last widget is made. refresh() reaches
    // into the status card, the calibration texts, the stepper and the sensor list, so a call any
    // earlier would meet widgets that do not exist yet.
    connect(&m_model, &AmbientLightSettingsModel::changed, this, &AmbientLightSettingsView::refresh);
    refresh();
}

AmbientLightSettingsView::~AmbientLightSettingsView()
{
    // The sheet is a child of this view, so QWidget's destructor would delete it too, but only
    // after this class's members are gone. Deleting it here keeps m_model alive while the sheet
    // goes, which matters because the sheet's finished signal leads to a lambda that uses m_model.
    // With no sheet open this deletes null, which does nothing.
    delete m_sheet.data();
}

// Creates the card and stores the widgets that refresh() later fills: the switch, the notice, the
// value labels and the sensor list. The card has no parent until the constructor adds it to the
// page's column, and it has to be built before the first refresh().
QWidget *AmbientLightSettingsView::buildStatusCard()
{
    auto *card = new AdvancedSettingsCard;
    QVBoxLayout *content = card->contentLayout();
    content->setContentsMargins(0, 4, 0, 4);
    content->setSpacing(12);

    auto *toggleRow = new QHBoxLayout;
    QLabel *toggleLabel = styled(QStringLiteral("Adapt to ambient light"), TextStyle::headline, QFont::DemiBold);
    toggleRow->addWidget(toggleLabel);
    toggleRow->addStretch(1);
    m_enabled = new ToggleSwitch(QStringLiteral("Adapt to ambient light"));
    m_enabled->setAccessibleDescription(
        QStringLiteral("Adds dimming and warmth in a dark room while Automatic mode is in its evening"));
    toggleLabel->setBuddy(m_enabled);
    toggleRow->addWidget(m_enabled);
    content->addLayout(toggleRow);
    // clicked is emitted when the user operates the switch, not when setChecked() is called, so
    // refresh() can set the switch without calling setEnabled on the model again.
    connect(m_enabled, &QAbstractButton::clicked, &m_model, &AmbientLightSettingsModel::setEnabled);

    content->addWidget(divider());

    // Without any sensor to read, a notice above the rows says what is missing and what still
    // works; the rows and the sensor list stay, saying what Diagnostics says.
    m_missingSensor = new QWidget;
    m_missingSensor->setObjectName(QStringLiteral("missingSensorNotice"));
    auto *noticeRow = new QHBoxLayout(m_missingSensor);
    noticeRow->setContentsMargins(0, 2, 0, 2);
    noticeRow->setSpacing(10);
    auto *info = new SymbolWidget(SettingsSymbols::Kind::infoCircle, 18);
    noticeRow->addWidget(info, 0, Qt::AlignTop);
    m_missingSensorTitle = styled(QString(), TextStyle::body, QFont::DemiBold);
    m_missingSensorDetail = styled(QString(), TextStyle::callout, QFont::Normal, TextColor::secondary);
    m_missingSensorDetail->setWordWrap(true);
    noticeRow->addWidget(stackedTexts(m_missingSensorTitle, m_missingSensorDetail, 3), 1);
    content->addWidget(m_missingSensor);

    m_sensorDetails = new QWidget;
    auto *details = new QVBoxLayout(m_sensorDetails);
    details->setContentsMargins(0, 0, 0, 0);
    details->setSpacing(12);
    content->addWidget(m_sensorDetails);

    auto *grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(12);
    // Each caption is both the visible row name and the key into m_values. refresh() and
    // valueLabel() look rows up by the same text, so a caption changed here must change there too:
    // a lookup that misses gives null, which refresh() would dereference. The order counts as
    // well, because refresh() finds the "Last reading" caption at grid row 3.
    const QList<std::pair<QString, TextColor>> rows{{QStringLiteral("Using"), TextColor::secondary},
                                                    {QStringLiteral("Reading"), TextColor::primary},
                                                    {QStringLiteral("Status"), TextColor::secondary},
                                                    {QStringLiteral("Last reading"), TextColor::secondary}};
    for (int i = 0; i < rows.size(); ++i) {
        QLabel *name = styled(rows[i].first, TextStyle::body);
        QLabel *value = styled(QString(), TextStyle::body, QFont::Normal, rows[i].second);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Lets the user select and copy a value, such as a sensor's name or its reading, with the
        // mouse.
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // The label's own text is only the value, so a screen reader needs the caption to tell
        // which row it is on.
        value->setAccessibleName(rows[i].first);
        grid->addWidget(name, i, 0);
        grid->addWidget(value, i, 1);
        m_values.insert(rows[i].first, value);
    }
    grid->setColumnStretch(1, 1);
    // The grid is the layout of a widget of its own. refresh() depends on that: it goes from a
    // value label to its parent widget and expects that widget's layout to be the grid.
    auto *gridBox = new QWidget;
    gridBox->setLayout(grid);
    details->addWidget(gridBox);

    details->addWidget(divider());

    QLabel *detected = styled(QStringLiteral("Detected sensors"), TextStyle::subheadline, QFont::Medium);
    QLabel *brightest = styled(QStringLiteral("Quenmira uses the brightest checked reading."), TextStyle::caption,
                               QFont::Normal, TextColor::secondary);
    details->addWidget(stackedTexts(detected, brightest, 3));

    auto *list = new QWidget;
    m_sensorList = new QVBoxLayout(list);
    m_sensorList->setContentsMargins(0, 0, 0, 0);
    m_sensorList->setSpacing(0);
    // This label is a permanent first entry of the list. Sensor rows are appended after it, and
    // refreshSensors() shows or hides it instead of removing it, so it survives each rebuild of
    // the rows.
    m_waitingForSensors = styled(QStringLiteral("Waiting for sensors"), TextStyle::callout, QFont::Normal,
                                 TextColor::secondary);
    m_waitingForSensors->setContentsMargins(0, 4, 0, 4);
    m_sensorList->addWidget(m_waitingForSensors);
    details->addWidget(list);
    return card;
}

// Null for a sensor that has no row at the moment. The pointer is good only until the set of
// sensors changes, because refreshSensors() then deletes the rows with their check boxes.
QCheckBox *AmbientLightSettingsView::sensorCheckBox(const QString &sensorId) const
{
    const auto it = m_sensorRows.constFind(sensorId);
    return it == m_sensorRows.constEnd() ? nullptr : it->check;
}

// The key is the row's caption, for example "Status"; an unknown caption gives null.
QLabel *AmbientLightSettingsView::valueLabel(const QString &row) const
{
    return m_values.value(row);
}

// Opens the sheet unless one is already there, so a second press of the button does not stack
// another sheet with its own model on top.
void AmbientLightSettingsView::showCalibration()
{
    if (m_sheet)
        return;
    m_sheet = new AmbientLightCalibrationView(m_state, m_dailyCycleController, this);
    // The sheet deletes itself once closed. The check above relies on m_sheet reading as null from
    // then on; otherwise calibration could be opened only once.
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    // The model's flag is cleared through finished, which QDialog emits from done(), so it is
    // reset whichever way the sheet is closed. Passing this as the context drops the connection if
    // the view is destroyed first.
    connect(m_sheet, &QDialog::finished, this, [this] { m_model.setShowingCalibration(false); });
    m_model.setShowingCalibration(true);
    // open() returns at once and leaves the sheet running, unlike exec(), so the page goes on
    // receiving model changes and refreshing behind it.
    m_sheet->open();
}

// Copies the whole model state into the widgets. It may run at any time after construction, as
// often as the model changes, and rewrites everything instead of tracking what changed.
void AmbientLightSettingsView::refresh()
{
    const AmbientLightSettings &settings = m_model.settings();
    const AmbientLightSnapshot &snapshot = m_model.snapshot();
    {
        const QSignalBlocker blocker(m_enabled);
        m_enabled->setChecked(settings.isEnabled);
    }
    m_values.value(QStringLiteral("Using"))->setText(m_model.usingText());
    m_values.value(QStringLiteral("Reading"))->setText(m_model.readingText());
    m_values.value(QStringLiteral("Status"))->setText(m_model.statusRowText());
    // Without a last reading the value label is emptied and hidden. Its caption was not stored
    // when the card was built, so it is looked up in column 0 of grid row 3 and hidden too;
    // otherwise the words "Last reading" would stand alone.
    const std::optional<QString> last = m_model.lastReadingText();
    QLabel *lastValue = m_values.value(QStringLiteral("Last reading"));
    lastValue->setText(last.value_or(QString()));
    lastValue->setVisible(last.has_value());
    if (auto *grid = qobject_cast<QGridLayout *>(lastValue->parentWidget()->layout()))
        if (QLayoutItem *item = grid->itemAtPosition(3, 0); item && item->widget())
            item->widget()->setVisible(last.has_value());

    // The texts are set only when there is a notice. Without one the widget is hidden, so whatever
    // text it had last is not seen.
    const auto missing = m_model.missingSensorNotice();
    m_missingSensor->setVisible(missing.has_value());
    if (missing) {
        m_missingSensorTitle->setText(missing->title);
        m_missingSensorDetail->setText(missing->detail);
    }

    m_calibrationSummary->setText(AmbientLightSettingsModel::calibrationSummary(settings));
    m_currentAdjustment->setText(AmbientLightSettingsModel::currentAdjustmentSummary(settings, snapshot));
    m_polling->showValue(settings.pollingIntervalSeconds);
    refreshSensors();
}

// Works in two passes: the first makes the rows match the sensors in the snapshot, the second
// writes the current state into each row. New rows are therefore created without their check state
// or reading and get them from the second pass in the same call.
void AmbientLightSettingsView::refreshSensors()
{
    const QList<AmbientLightSensorReading> &readings = m_model.snapshot().sensorReadings;
    // The ids are compared as a list, so order counts: going from A, B to B, A rebuilds the rows
    // just as an added sensor does, and the display follows the snapshot's order. A sensor that
    // only changes its name keeps its row and gets the new name in the second pass. Since
    // m_sensorRows holds one row per id, the ids have to be distinct.
    QList<QString> order;
    for (const auto &reading : readings)
        order << reading.id;
    // The rows are rebuilt only when the sensors themselves change, so a reading that moves keeps
    // the keyboard focus where it is.
    if (order != m_sensorOrder) {
        // Deleting the row widget also deletes its check box and labels and takes it out of the
        // list's layout. The stored pointers dangle from here until the map is cleared, so nothing
        // may use them in between.
        for (const SensorRow &row : std::as_const(m_sensorRows))
            delete row.row;
        m_sensorRows.clear();
        m_sensorOrder = order;
        for (const auto &reading : readings) {
            SensorRow row;
            row.row = new QWidget;
            auto *layout = new QHBoxLayout(row.row);
            layout->setContentsMargins(0, 3, 0, 3);
            layout->setSpacing(9);
            row.check = new QCheckBox;
            row.check->setAccessibleName(reading.name);
            layout->addWidget(row.check);
            row.name = new ElidedLabel(reading.name);
            row.name->setFont(AdvancedSettingsStyle::font(TextStyle::body));
            layout->addWidget(row.name, 1);
            row.used = styled(QStringLiteral("Used"), TextStyle::caption, QFont::Medium);
            row.used->setStyleSheet(QStringLiteral("color: palette(highlight);"));
            layout->addWidget(row.used);
            layout->addSpacing(12);
            row.reading = styled(QString(), TextStyle::callout, QFont::Normal, TextColor::secondary);
            row.reading->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            layout->addWidget(row.reading);
            // The click handler lives as long as the row, while the reading belongs to a snapshot
            // that later ones replace, so the handler keeps its own copy of the id.
            const QString id = reading.id;
            connect(row.check, &QCheckBox::clicked, this, [this, id](bool checked) {
                m_model.setSensorEnabled(id, checked);
            });
            m_sensorList->addWidget(row.row);
            m_sensorRows.insert(reading.id, row);
        }
    }
    m_waitingForSensors->setVisible(readings.isEmpty());
    for (const auto &reading : readings) {
        // The entry always exists here: either the ids matched the rows already present, or the
        // rows were just rebuilt from these same readings.
        SensorRow &row = m_sensorRows[reading.id];
        {
            const QSignalBlocker blocker(row.check);
            row.check->setChecked(m_model.isSensorEnabled(reading.id));
        }
        row.name->setText(reading.name);
        row.used->setVisible(m_model.isUsed(reading));
        row.reading->setText(reading.readingLabel());
    }
}

// --- Calibration sheet ---

AmbientLightCalibrationView::AmbientLightCalibrationView(QuenmiraState &state,
                                                         DailyCycleController &dailyCycleController, QWidget *parent)
    : QDialog(parent), m_model(state, dailyCycleController)
{
    setWindowTitle(QStringLiteral("Calibrate Ambient Light"));
    // Blocks input only to the window the sheet belongs to, not to the application's other
    // windows.
    setWindowModality(Qt::WindowModal);
    setMaximumWidth(sheetWidth);

    // The cards scroll under the buttons when the screen is too small for the whole sheet (a large
    // scale); the buttons stay at the bottom.
    auto *sheet = new QVBoxLayout(this);
    sheet->setContentsMargins(0, 0, 0, 0);
    sheet->setSpacing(0);
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("calibrationContent"));
    auto *column = new QVBoxLayout(m_content);
    // No bottom margin, because the button row below brings its own 18 px above the buttons.
    column->setContentsMargins(20, 20, 20, 0);
    column->setSpacing(18);
    m_scroll = contentScrollArea(m_content, this);
    sheet->addWidget(m_scroll, 1);

    QLabel *title = styled(QStringLiteral("Calibrate Ambient Light"), TextStyle::title2, QFont::DemiBold);
    QLabel *intro = styled(QStringLiteral("Choose when room light begins to influence Quenmira and how strong that "
                                          "influence can become."),
                           TextStyle::callout, QFont::Normal, TextColor::secondary);
    intro->setWordWrap(true);
    column->addWidget(stackedTexts(title, intro, 5));

    // The current reading and its influence.
    auto *now = new AdvancedSettingsCard;
    auto *nowRow = new QHBoxLayout;
    nowRow->setContentsMargins(0, 4, 0, 4);
    nowRow->setSpacing(24);
    m_currentLux = styled(QString(), TextStyle::title3, QFont::DemiBold);
    m_currentLux->setAccessibleName(QStringLiteral("Current reading"));
    nowRow->addWidget(stackedTexts(styled(QStringLiteral("Current reading"), TextStyle::caption, QFont::Normal,
                                          TextColor::secondary),
                                   m_currentLux, 3));
    QFrame *line = divider(Qt::Vertical);
    line->setFixedHeight(34);
    nowRow->addWidget(line);
    m_currentInfluence = styled(QString(), TextStyle::title3, QFont::DemiBold);
    m_currentInfluence->setAccessibleName(QStringLiteral("Current influence"));
    m_currentInfluence->setWordWrap(true); // on two lines where the sheet is narrow
    // The influence takes the rest of the row, on two lines only where it does not fit on one.
    nowRow->addWidget(stackedTexts(styled(QStringLiteral("Current influence"), TextStyle::caption, QFont::Normal,
                                          TextColor::secondary),
                                   m_currentInfluence, 3),
                      1);
    now->contentLayout()->addLayout(nowRow);
    column->addWidget(now);

    auto *range = new AdvancedSettingsCard(QStringLiteral("Light range"));
    range->contentLayout()->setContentsMargins(0, 4, 0, 4);
    range->contentLayout()->setSpacing(16);
    // The lux rows come before the percentage rows for a reason: buildPercentageRow() takes the
    // width of its placeholder from the "Use current" button made here.
    range->contentLayout()->addWidget(buildLuxRow(LuxThreshold::adaptationStart, QStringLiteral("Start adapting below"),
                                                  QStringLiteral("At or above this light level, Ambient Light adds "
                                                                 "nothing.")));
    range->contentLayout()->addWidget(buildLuxRow(LuxThreshold::fullEffect, QStringLiteral("Full adjustment below"),
                                                  QStringLiteral("At or below this light level, the selected maximum "
                                                                 "is applied.")));
    column->addWidget(range);

    auto *maximum = new AdvancedSettingsCard(QStringLiteral("Maximum adjustment"));
    maximum->contentLayout()->setContentsMargins(0, 4, 0, 4);
    maximum->contentLayout()->setSpacing(16);
    maximum->contentLayout()->addWidget(buildPercentageRow(
        Extra::dimming, QStringLiteral("Extra dimming"),
        QStringLiteral("Maximum additional dimming at the darkest calibrated level.")));
    maximum->contentLayout()->addWidget(buildPercentageRow(
        Extra::warmth, QStringLiteral("Extra warmth"),
        QStringLiteral("Maximum additional warmth at the darkest calibrated level.")));
    column->addWidget(maximum);

    column->addStretch(1);

    m_buttons = new QWidget;
    m_buttons->setObjectName(QStringLiteral("calibrationButtons"));
    auto *buttons = new QHBoxLayout(m_buttons);
    buttons->setContentsMargins(20, 18, 20, 20);
    m_reset = new QPushButton(QStringLiteral("Reset Calibration"));
    // In a dialog a push button is auto-default unless told otherwise, and then takes over Enter
    // while it has the focus. Turning this off here and on the other buttons leaves Enter to
    // "Done".
    m_reset->setAutoDefault(false);
    buttons->addWidget(m_reset);
    // Takes the room between the buttons, on two lines where the sheet is narrow.
    QLabel *immediately = styled(QStringLiteral("Changes apply immediately."), TextStyle::caption, QFont::Normal,
                                 TextColor::secondary);
    immediately->setWordWrap(true);
    immediately->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    buttons->addWidget(immediately, 1);
    // Created without text; refresh() names it "Preview Maximum" or "Stop Preview" according to
    // whether a preview is running.
    m_preview = new QPushButton;
    m_preview->setAutoDefault(false);
    buttons->addWidget(m_preview);
    m_done = new QPushButton(QStringLiteral("Done"));
    m_done->setDefault(true);
    buttons->addWidget(m_done);
    sheet->addWidget(m_buttons);
    keepWithinScreen(this);
    showFocusOnOpening(this);

    connect(m_reset, &QPushButton::clicked, &m_model, &AmbientLightCalibrationModel::resetCalibration);
    connect(m_preview, &QPushButton::clicked, &m_model, &AmbientLightCalibrationModel::togglePreview);
    // accept() ends in done(), so this button takes the same way out as the other ways of closing.
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
    connect(&m_model, &AmbientLightCalibrationModel::changed, this, &AmbientLightCalibrationView::refresh);
    refresh();
}

AmbientLightCalibrationView::~AmbientLightCalibrationView() = default;

// Overridden to fix the size at the last moment before the sheet appears. The isVisible() check
// skips the work for a sheet that is already on screen, so a repeated call does not undo a size it
// has since been given.
void AmbientLightCalibrationView::setVisible(bool visible)
{
    if (visible && !isVisible()) {
        // Before it shows: as tall as the wrapped explanations need at the sheet's width. A
        // screen without room for that bounds the sheet as it shows, and the cards scroll.
        ensurePolished();
        // The sheet's outer layout has no margins and no spacing, so the content's height plus the
        // button row's height is the full height: 500 for the cards and 60 for the buttons would
        // give 560. ensurePolished() has to come first, as the style can change the fonts, and
        // with them where the lines wrap.
        const QSize whole(sheetWidth, m_content->layout()->totalHeightForWidth(sheetWidth)
                                          + m_buttons->layout()->totalHeightForWidth(sheetWidth));
        setMinimumSize(whole);
        resize(whole);
    }
    QDialog::setVisible(visible);
}

void AmbientLightCalibrationView::done(int result)
{
    // Done, Escape and the window's close all end here: the displays go back to the schedule.
    m_model.stopPreview();
    // The base call comes last because it hides the sheet and emits finished, to which the
    // settings page reacts; by then the preview has been stopped.
    QDialog::done(result);
}

namespace {

// One row of the sheet: the title over its explanation in a column 280 px wide, then the slider
// with its value and a trailing control, beside the column where they fit and under it where they
// do not, so the row reads whole however narrow the sheet.
struct CalibrationRow {
    // Plain pointers for the caller to connect and store. The slider and the value label are
    // descendants of row and are deleted with it.
    QWidget *row;
    QSlider *slider;
    QLabel *value;
};

// Takes over the trailing widget, which becomes a child of the row through the layout. The slider
// is returned without a range or a connection; those differ between lux and percentage rows and
// are left to the callers.
CalibrationRow calibrationRow(const QString &title, const QString &explanation, QWidget *trailing)
{
    auto *row = new QWidget;
    auto *layout = new FlowLayout(row, 14, 8);
    QLabel *name = styled(title, TextStyle::body);
    QLabel *explained = styled(explanation, TextStyle::caption, QFont::Normal, TextColor::secondary);
    explained->setWordWrap(true);
    QWidget *texts = stackedTexts(name, explained, 2);
    texts->setFixedWidth(280);
    layout->addWidget(texts);

    auto *controls = new QWidget;
    controls->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *line = new QHBoxLayout(controls);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(14);
    auto *slider = new QSlider(Qt::Horizontal);
    slider->setAccessibleName(title);
    slider->setMinimumWidth(minimumSliderWidth);
    leaveWheelToPage(slider);
    name->setBuddy(slider);
    line->addWidget(slider, 1);
    QLabel *value = styled(QString(), TextStyle::body);
    // A fixed width keeps the slider from changing length as the number beside it gains or loses
    // digits during a drag.
    value->setFixedWidth(76);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(value);
    line->addWidget(trailing);
    layout->addWidget(controls);
    return {row, slider, value};
}

} // namespace

// Builds one threshold's row and files its slider, value label and button under the threshold,
// where refresh() finds them. A new LuxThreshold value needs a row built here before refresh() may
// include it.
QWidget *AmbientLightCalibrationView::buildLuxRow(LuxThreshold threshold, const QString &title,
                                                  const QString &explanation)
{
    auto *useCurrent = new QPushButton(QStringLiteral("Use current"));
    useCurrent->setAutoDefault(false);
    // At least 84 px, more if the text needs it in the current font. Because the width is fixed,
    // width() returns it before the sheet is ever laid out, which buildPercentageRow() makes use
    // of.
    useCurrent->setFixedWidth(std::max(84, useCurrent->sizeHint().width()));
    useCurrent->setAccessibleDescription(title + QStringLiteral(": the current reading"));
    connect(useCurrent, &QPushButton::clicked, this, [this, threshold] { m_model.useCurrent(threshold); });
    m_useCurrent.insert(threshold, useCurrent);

    const CalibrationRow row = calibrationRow(title, explanation, useCurrent);
    QSlider *slider = row.slider;
    // QSlider counts in integers, so a slider position is multiplied by luxSliderResolution:
    // position 1.5 is stored as 1.5 times that number. One arrow key step is a hundredth of a
    // position and a page step a tenth. The range is set before the connection below, since
    // setting it can move the value, and that must not reach the model as a new threshold.
    slider->setRange(int(AmbientLightCalibrationModel::minimumSliderPosition * luxSliderResolution),
                     int(AmbientLightCalibrationModel::maximumSliderPosition * luxSliderResolution));
    slider->setSingleStep(luxSliderResolution / 100);
    slider->setPageStep(luxSliderResolution / 10);
    // valueChanged is emitted for any change of value, including setValue() from code. Dragging
    // thus applies immediately, but refresh() must block the signal when it moves the slider. The
    // handler divides the resolution out again and lets the model turn the position into lux.
    connect(slider, &QSlider::valueChanged, this, [this, threshold](int value) {
        m_model.setThreshold(threshold, AmbientLightCalibrationModel::lux(double(value) / luxSliderResolution));
    });
    m_luxSliders.insert(threshold, slider);
    m_luxLabels.insert(threshold, row.value);
    return row.row;
}

QWidget *AmbientLightCalibrationView::buildPercentageRow(Extra extra, const QString &title,
                                                         const QString &explanation)
{
    // Where the lux rows have "Use current", so the two boxes line up.
    auto *placeholder = new QWidget;
    // Falls back to 84, the button's minimum width, if the lux row has not been built. The
    // placeholder then still has a sensible width, but the sliders may no longer line up.
    QPushButton *probe = m_useCurrent.value(LuxThreshold::fullEffect);
    placeholder->setFixedSize(probe ? probe->width() : 84, 1);

    const CalibrationRow row = calibrationRow(title, explanation, placeholder);
    // Whole percents: 0 … 50, a step of 0.01.
    QSlider *slider = row.slider;
    // Rounded instead of cut off, because a fraction times 100 can land just under the whole
    // number: 0.29 * 100 is 28.999… as a double, and a plain int conversion would give 28.
    slider->setRange(0, int(std::lround(AmbientLightCalibrationModel::maximumExtra * 100)));
    slider->setSingleStep(1);
    slider->setPageStep(5);
    // The slider's whole percent goes to the model as a fraction, so 35 becomes 0.35. refresh()
    // does the reverse when it sets the slider.
    connect(slider, &QSlider::valueChanged, this,
            [this, extra](int value) { m_model.setExtra(extra, value / 100.0); });
    m_extraSliders.insert(extra, slider);
    m_extraLabels.insert(extra, row.value);
    return row.row;
}

// Brings every control of the sheet in line with the model. It also runs while the user drags a
// slider, as the model's change signal leads back here, so it must not trigger further edits.
void AmbientLightCalibrationView::refresh()
{
    // Without a current reading there is nothing to take over as a threshold, so both "Use
    // current" buttons are disabled.
    const bool reading = m_model.hasCurrentReading();
    for (LuxThreshold threshold : {LuxThreshold::adaptationStart, LuxThreshold::fullEffect}) {
        const double lux = m_model.threshold(threshold);
        QSlider *slider = m_luxSliders.value(threshold);
        {
            // Without the blocker, setValue() would send the rounded slider position back through
            // setThreshold. A threshold that lies between two slider steps, as one taken from a
            // reading can, would then be overwritten merely by being shown. The label below is
            // made from the model's own lux value, not from the slider's.
            const QSignalBlocker blocker(slider);
            slider->setValue(int(std::lround(AmbientLightCalibrationModel::sliderPosition(lux) * luxSliderResolution)));
        }
        m_luxLabels.value(threshold)->setText(formatLux(lux));
        m_useCurrent.value(threshold)->setEnabled(reading);
    }
    for (Extra extra : {Extra::dimming, Extra::warmth}) {
        const double value = m_model.extra(extra);
        QSlider *slider = m_extraSliders.value(extra);
        {
            const QSignalBlocker blocker(slider);
            // For example, an extra of 0.35 puts the slider at 35, while the label formats the
            // 0.35 itself.
            slider->setValue(int(std::lround(value * 100)));
        }
        m_extraLabels.value(extra)->setText(localePercent(value));
    }
    m_currentLux->setText(m_model.currentLuxLabel());
    m_currentInfluence->setText(m_model.currentInfluenceLabel());
    m_preview->setText(m_model.isPreviewing() ? QStringLiteral("Stop Preview") : QStringLiteral("Preview Maximum"));
}

} // namespace quenmira
