/*
 * Drives the learning widgets as a user would, with keys, clicks and focus moves, and reads back
 * their texts and the stored state. One rig puts a single stepper over a plain number; the other
 * puts the whole history page over a daily cycle on a fake engine, with a confirmation that
 * refuses. Changes go both ways: widgets write into the state, and examples or settings changed in
 * the state must show up on the open page. Pages, rows and day buttons can be replaced on the way,
 * so the tests fetch them again after such a step instead of keeping pointers.
 */
#include "dailycycle/CycleOnFakeEngine.h"
#include "learningviews/ui/LearningConfidenceChartWidget.h"
#include "learningviews/ui/LearningHistoryView.h"
#include "learningviews/ui/LearningModelSettingsView.h"
#include "learningviews/ui/LearningWidgets.h"
#include "learningviews/ui/ValidatedLearningNumberStepper.h"
#include "support/NamedChild.h"
#include "widgets/AccessibleValue.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace quenmira;
using quenmira::testing::child;
using C = LearningModelConfiguration;

namespace {

// A stepper over a plain value, counting the setter's calls.
struct StepperRig {
    // value and writes are declared before window and so are destroyed after it. The stepper's
    // lambdas use them through this, and they stay valid until window has deleted its children.
    double value = 0.5;
    QList<double> writes;
    QWidget window;
    ValidatedLearningNumberStepper *stepper;
    // A second field gives the focus somewhere to go, which is how the tests make the stepper's
    // field lose it.
    QLineEdit *other;

    StepperRig(LearningNumberRange range = {0, 0.99}, LearningNumberPresentation presentation = {100, 0, {}, "%", 42, false})
    {
        stepper = new ValidatedLearningNumberStepper([this] { return value; },
                                                     [this](double v) {
                                                         // The list keeps each call, also one that repeats
                                                         // the old value; value alone could not show that.
                                                         writes << v;
                                                         value = v;
                                                     },
                                                     range, 0.01, presentation, QStringLiteral("Apply to model"), &window);
        other = new QLineEdit(&window);
        // There is no layout, so without the move both children would lie on top of each other at
        // the origin.
        other->move(0, 40);
        window.show();
        // Key clicks and focus changes need a window that is on screen, so the rig waits before a
        // test goes on.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    QLineEdit *field() const { return child<QLineEdit>(stepper, "valueField"); }
    LearningStepperArrows *arrows() const { return child<LearningStepperArrows>(stepper, "stepperArrows"); }

    void type(const QString &text)
    {
        // Selecting the text first makes the typed keys replace the old draft instead of adding to
        // it. Nothing is committed here; that takes Return or a loss of focus.
        field()->setFocus();
        field()->selectAll();
        QTest::keyClicks(field(), text);
    }
};

// Warmth is recommended at 0.55, so the caller's value sets the size of the correction: 0.7 is one
// of +15 pp. Dimming equals its recommendation and is marked as unchanged.
LearningExample example(const QDateTime &at, double warmth)
{
    LearningExample e;
    e.id = QUuid::createUuid();
    e.recordedAt = at;
    // Taken from the same timestamp, so that minute and date cannot disagree: 21:30 gives 21 × 60
    // + 30 = 1290.
    e.minuteOfDay = at.time().hour() * 60 + at.time().minute();
    e.warmth = warmth;
    e.dimming = 0.1;
    e.recommendedWarmth = 0.55;
    e.recommendedDimming = 0.1;
    e.changedDimming = false;
    return e;
}

struct PageRig {
    // Members are set up in the order of declaration, and view takes references into cycle, so
    // cycle must stay above it. The same order keeps cycle alive until view is destroyed.
    test::CycleOnFakeEngine cycle{ComfortMode::automatic, true};
    int confirmations = 0;
    // The callback stands in for the question to the user. It counts how often it is asked and
    // always says no, so a reset in these tests must leave the examples alone.
    LearningHistoryView view{cycle.state, cycle.cycle, cycle.scheduler.clock(), QTimeZone::utc(), [this] {
                                 ++confirmations;
                                 return false;
                             }};

    PageRig()
    {
        view.resize(820, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
    }

    QWidget *historyContent() const { return child<QWidget>(&view, "historyContent"); }
    QPushButton *resetButton() const { return child<QPushButton>(&view, "resetHistoryButton"); }

    // The model settings page on show; a closed one may still wait for its deletion.
    LearningModelSettingsView *shownSettings() const
    {
        // Looking for a single child by name could return a closed page. isHidden() asks whether
        // the page itself was hidden, and the first one that was not is taken; with the history
        // showing the result is null.
        for (auto *settings : view.findChildren<LearningModelSettingsView *>(QStringLiteral("learningModelSettingsView")))
            if (!settings->isHidden())
                return settings;
        return nullptr;
    }

    LearningModelSettingsView *openSettings()
    {
        // The button is clicked as a user would, and the page is then looked up afresh, because an
        // earlier pointer may belong to a closed page.
        child<QPushButton>(&view, "modelSettingsButton")->click();
        return shownSettings();
    }
};

} // namespace

class TestLearningViews : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void stepperFiltersTypingAndCommitsOnReturn()
    {
        StepperRig rig;
        QCOMPARE(rig.stepper->draft(), QStringLiteral("50"));
        rig.type(QStringLiteral("1"));
        // insert() puts the text at the cursor, after the typed 1, in one go and without key
        // events. The whole text 15.7 is thus filtered at once.
        rig.field()->insert(QStringLiteral("5.7")); // as pasted
        QCOMPARE(rig.stepper->draft(), QStringLiteral("15")); // cut at the point
        QVERIFY(rig.writes.isEmpty());                       // typing does not touch the value
        QTest::keyClick(rig.field(), Qt::Key_Return);
        QCOMPARE(rig.writes, QList<double>{0.15});
        QCOMPARE(rig.stepper->draft(), QStringLiteral("15"));
        // The same value again still reaches the setter.
        QTest::keyClick(rig.field(), Qt::Key_Return);
        QCOMPARE(rig.writes, (QList<double>{0.15, 0.15}));
    }

    void stepperCommitsWhenTheFieldLosesFocus()
    {
        StepperRig rig;
        rig.type(QStringLiteral("150"));
        rig.other->setFocus();
        // 150 / 100 = 1.5 is clamped to the top of the rig's range, 0.99, and the draft is
        // rewritten to show what was stored.
        QCOMPARE(rig.writes, QList<double>{0.99});
        QCOMPARE(rig.stepper->draft(), QStringLiteral("99"));

        rig.type(QStringLiteral("abc"));
        // All three letters are filtered out, so the field is empty when it loses the focus. An
        // empty draft does not parse, and the field goes back to the stored value.
        QCOMPARE(rig.stepper->draft(), QString());
        rig.other->setFocus();
        QCOMPARE(rig.writes, QList<double>{0.99}); // nothing parsed, nothing written
        QCOMPARE(rig.stepper->draft(), QStringLiteral("99"));
    }

    void stepperArrowsAndKeysStepTheValue()
    {
        StepperRig rig;
        rig.type(QStringLiteral("7")); // uncommitted text
        // A click near the top edge hits the upper arrow. The step starts from the stored 0.5 and
        // not from the uncommitted 7, and the single write shows that the 7 was never committed.
        QTest::mouseClick(rig.arrows(), Qt::LeftButton, {}, QPoint(5, 3));
        QCOMPARE(rig.writes, QList<double>{0.51});
        QCOMPARE(rig.stepper->draft(), QStringLiteral("51"));
        // Three pixels above the bottom edge is the lower arrow, which undoes the step.
        QTest::mouseClick(rig.arrows(), Qt::LeftButton, {}, QPoint(5, rig.arrows()->height() - 3));
        QCOMPARE(rig.value, 0.5);
        rig.field()->setFocus();
        QTest::keyClick(rig.field(), Qt::Key_Up);
        QCOMPARE(rig.value, 0.51);
        QCOMPARE(rig.arrows()->accessibleName(), QStringLiteral("Adjust Apply to model"));
        QCOMPARE(rig.field()->accessibleName(), QStringLiteral("Apply to model"));
        // At the top the arrow's proposal is clamped.
        rig.value = 0.99;
        // 0.99 + 0.01 would be 1.00, outside the range, so the value stays as it is.
        rig.stepper->stepBy(1);
        QCOMPARE(rig.value, 0.99);
    }

    void stepperKeepsTheUsersTextWhileFocused()
    {
        StepperRig rig;
        rig.type(QStringLiteral("3"));
        rig.value = 0.2;
        // valueChanged() tells the stepper that the value was changed from outside. While the
        // field has the focus the draft must stay, or text would vanish under the user's hands.
        rig.stepper->valueChanged();
        QCOMPARE(rig.stepper->draft(), QStringLiteral("3"));
        rig.other->setFocus(); // the commit wins
        // Leaving the field commits the typed 3 as 0.03 over the 0.2 set meanwhile. After that the
        // field has no focus, so the next change from outside does reach the draft.
        QCOMPARE(rig.value, 0.03);
        rig.value = 0.4;
        rig.stepper->valueChanged();
        QCOMPARE(rig.stepper->draft(), QStringLiteral("40"));
    }

    void historyGroupsDaysAndExpandsThem()
    {
        PageRig rig;
        QVERIFY(!rig.resetButton()->isEnabled());
        QCOMPARE(child<QLabel>(&rig.view, "recordCountLabel")->text(), QStringLiteral("0 records"));
        // Times are taken relative to the page's own clock, not the machine's, as the page decides
        // from that clock which day is today.
        const QDateTime now = rig.view.model().now();
        // One example an hour ago and one a day ago make two groups. The first counts as today
        // only while the fake clock stands at least an hour past midnight in UTC.
        rig.cycle.state.appendLearningExample(example(now.addSecs(-3600), 0.7));
        rig.cycle.state.appendLearningExample(example(now.addDays(-1), 0.65));
        QCOMPARE(child<QLabel>(&rig.view, "recordCountLabel")->text(), QStringLiteral("2 records"));
        QVERIFY(rig.resetButton()->isEnabled());
        auto days = rig.view.dayButtons();
        QCOMPARE(days.size(), 2);
        QCOMPARE(days[0]->text(), QStringLiteral("Today"));
        QCOMPARE(days[0]->countText(), QStringLiteral("1 record"));
        QCOMPARE(accessibleValue(days[0]), QStringLiteral("Collapsed"));
        // Groups start collapsed and have no rows until they are opened, so rows() is empty
        // although two records exist.
        QVERIFY(rig.view.rows().isEmpty());
        days[0]->click();
        QCOMPARE(rig.view.rows().size(), 1);
        // The button is fetched again after the click instead of reading days[0], which may be out
        // of date by then.
        QCOMPARE(accessibleValue(rig.view.dayButtons()[0]), QStringLiteral("Expanded"));
        LearningHistoryRow *row = rig.view.rows().front();
        QCOMPARE(row->statusText(), QStringLiteral("Used"));
        // Warmth and dimming share one cell: 0.7 and the 0.1 that example() sets.
        QCOMPARE(row->cellTexts().at(1), QStringLiteral("70.0%/10.0%"));

        // Choosing One-time re-learns: the row is rebuilt with the new status.
        row->importancePicker()->setCurrentIndex(0);
        // QComboBox emits activated only for a choice made by the user. Setting the index from
        // code does not, so the signal is sent by hand. The pointer row must not be used after
        // this.
        Q_EMIT row->importancePicker()->activated(0);
        QCOMPARE(rig.cycle.state.learningExamples().front().importance, LearningImportance::oneTime);
        QCOMPARE(rig.view.rows().front()->statusText(), QStringLiteral("Excluded from Learning"));
        // An excluded correction has no learned result to show, so dashes stand for both effects.
        QCOMPARE(rig.view.rows().front()->cellTexts().at(3), QStringLiteral("—/—"));

        rig.resetButton()->click(); // the injected confirmation says no
        QCOMPARE(rig.confirmations, 1);
        // The click asked once and was refused, so both examples must still be there.
        QCOMPARE(rig.cycle.state.learningExamples().size(), 2);
    }

    // With nothing learned: the empty table says how corrections get there (and where Learning is
    // switched on while it is off), shows no scroll bar, and the disabled reset greys.
    void anEmptyHistorySaysHowItFills()
    {
        PageRig rig;
        auto *hint = rig.historyContent()->findChild<QLabel *>(QStringLiteral("emptyHistoryHint"));
        QVERIFY(hint && hint->isVisible());
        QVERIFY(hint->text().startsWith(QStringLiteral("The corrections you make in the evening")));
        rig.cycle.state.setLearningEnabled(false);
        // The label is looked up again, so the check holds even if the page has built a new one
        // after the switch.
        hint = rig.historyContent()->findChild<QLabel *>(QStringLiteral("emptyHistoryHint"));
        QVERIFY(hint->text().startsWith(QStringLiteral("Learning is off. Turn it on in the Daily Cycle window")));

        for (QScrollArea *area : rig.historyContent()->findChildren<QScrollArea *>()) {
            QVERIFY(!area->verticalScrollBar()->isVisible());
            // The list lets the table's card show through: its fill, not the window's colour.
            const QImage page = rig.historyContent()->grab().toImage();
            const QPoint inside = area->mapTo(rig.historyContent(), QPoint(area->width() / 2, area->height() - 20));
            // The second point lies 4 pixels from the page's left edge at the same height, outside
            // the card. The two colours must differ.
            const QPoint outside(4, inside.y());
            // The points are in logical pixels and the image is in device pixels; without the
            // factor the wrong spot would be read on a scaled screen.
            QVERIFY(page.pixelColor(inside * page.devicePixelRatio()) != page.pixelColor(outside * page.devicePixelRatio()));
        }
        QPushButton *reset = rig.resetButton();
        QVERIFY(!reset->isEnabled());
        QCOMPARE(reset->palette().color(QPalette::Disabled, QPalette::ButtonText),
                 QApplication::palette().color(QPalette::Disabled, QPalette::ButtonText));
        // Red belongs to the active colours only. Setting it for the disabled group too would make
        // a button that cannot be used look ready.
        QCOMPARE(reset->palette().color(QPalette::Active, QPalette::ButtonText), LearningColors::red());

        // The header button's text keeps clear of its border.
        QPushButton *settings = child<QPushButton>(&rig.view, "modelSettingsButton");
        // At least 24 pixels must remain beside the text, 12 on each side when it is centred.
        QVERIFY(settings->width() - settings->fontMetrics().horizontalAdvance(settings->text()) >= 24);
    }

    void theTabSwitchesToTheModelSettingsAndBack()
    {
        PageRig rig;
        LearningModelSettingsView *settings = rig.openSettings();
        QVERIFY(settings && settings->isVisible());
        QVERIFY(!rig.historyContent()->isVisible());
        child<QPushButton>(settings, "backButton")->click();
        QVERIFY(rig.historyContent()->isVisible());

        settings = rig.openSettings();
        // Segment 0 is Warmth and segment 1 is Dimming. The two pickers on the page share one
        // choice, so clicking either must move the other and the chart.
        child<SegmentedPicker>(settings, "chartEffectPicker")->segment(1)->click();
        QCOMPARE(child<SegmentedPicker>(settings, "calculationEffectPicker")->selected(), 1);
        QCOMPARE(child<LearningConfidenceChartWidget>(settings, "confidenceChart")->chart().bubbleTitle(), QStringLiteral("Dimming now"));
        child<SegmentedPicker>(settings, "calculationEffectPicker")->segment(0)->click();
        QCOMPARE(child<SegmentedPicker>(settings, "chartEffectPicker")->selected(), 0);
        // Leaves Dimming chosen on purpose. Without it, finding Warmth after reopening would not
        // show that the choice was reset.
        child<SegmentedPicker>(settings, "calculationEffectPicker")->segment(1)->click();
        // Return on the page presses Done; the next opening starts on Warmth again.
        child<QPushButton>(settings, "doneButton")->setFocus();
        QTest::keyClick(settings, Qt::Key_Return);
        QVERIFY(rig.historyContent()->isVisible());
        settings = rig.openSettings();
        QCOMPARE(settings->model().previewEffect(), LearningPreviewEffect::warmth);
        QCOMPARE(child<SegmentedPicker>(settings, "chartEffectPicker")->selected(), 0);
    }

    void editingAThresholdRelabelsTheBands()
    {
        PageRig rig;
        LearningModelSettingsView *settings = rig.openSettings();
        QVERIFY(!child<QPushButton>(settings, "restoreDefaultsButton")->isEnabled());
        QCOMPARE(settings->responseTexts().front(), QStringLiteral("> 0–3 pp"));
        ValidatedLearningNumberStepper *t1 = settings->stepper(&C::firstDifferenceThreshold);
        child<QLineEdit>(t1, "valueField")->setFocus();
        child<QLineEdit>(t1, "valueField")->selectAll();
        // The defaults are 3, 8, 15 and 25 pp. Raising the first to 20 passes the next two, which
        // are pushed up to stay 1 pp apart, to 21 and 22; the fourth is above them already and
        // keeps its 25.
        QTest::keyClicks(child<QLineEdit>(t1, "valueField"), QStringLiteral("20"));
        QTest::keyClick(child<QLineEdit>(t1, "valueField"), Qt::Key_Return);
        QVERIFY(rig.shownSettings() == settings); // Return in a field does not leave the page
        QCOMPARE(settings->stepper(&C::secondDifferenceThreshold)->draft(), QStringLiteral("21"));
        QCOMPARE(settings->stepper(&C::thirdDifferenceThreshold)->draft(), QStringLiteral("22"));
        QCOMPARE(settings->stepper(&C::fourthDifferenceThreshold)->draft(), QStringLiteral("25"));
        QCOMPARE(settings->responseTexts().front(), QStringLiteral("> 0–20 pp"));
        QVERIFY(child<QPushButton>(settings, "restoreDefaultsButton")->isEnabled());
        // A focused stepper keeps its text when the value changes from outside. If the focus
        // stayed in the field, its draft would still read 20 after the restore.
        child<QPushButton>(settings, "restoreDefaultsButton")->setFocus(); // as a click on it moves the focus
        child<QPushButton>(settings, "restoreDefaultsButton")->click();
        QVERIFY(!child<QPushButton>(settings, "restoreDefaultsButton")->isEnabled());
        QCOMPARE(t1->draft(), QStringLiteral("3"));
        // The whole configuration is compared, so the pushed thresholds must be back as well, not
        // just the edited one.
        QCOMPARE(rig.cycle.cycle.learningConfiguration(), C::defaults());
    }

    void latestCalculationFollowsTheExamples()
    {
        PageRig rig;
        LearningModelSettingsView *settings = rig.openSettings();
        QVERIFY(settings->calculationTexts().isEmpty()); // the empty state
        auto e = example(rig.view.model().now().addSecs(-60), 0.62);
        // Replaces the 0.55 from example(), so the correction is 62 - 50 = 12 pp instead of 7.
        e.recommendedWarmth = 0.5;
        rig.cycle.state.setAutomaticWarmthNightStrength(0.5);
        rig.cycle.state.appendLearningExample(e);
        // The page was opened before the example was added, so these texts show that it follows
        // the state without being reopened.
        const QStringList texts = settings->calculationTexts();
        QCOMPARE(texts.mid(0, 3), (QStringList{"50.0%", "62.0%", "+12.0 pp"}));
        // 12 pp lies between the thresholds 8 and 15, whose base rate is 70%.
        QCOMPARE(texts.at(5), QStringLiteral("70%"));
    }
};

// Creates a QApplication, which widgets need; the guiless variant would not do here.
QTEST_MAIN(TestLearningViews)
#include "tst_LearningViews.moc"
