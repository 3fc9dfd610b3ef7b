#include "dailycycle/CycleOnFakeEngine.h"
#include "settingswindows/advancedsettings/ResearchArticles.h"
#include "settingswindows/advancedsettings/ui/AdvancedSettingsView.h"
#include "settingswindows/advancedsettings/ui/AutomaticSciencePopover.h"
#include "settingswindows/advancedsettings/ui/AutomaticSettingsView.h"
#include "support/NamedChild.h"
#include "widgets/AccessibleValue.h"
#include "widgets/SettingsControls.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimeEdit>

using namespace quenmira;
using quenmira::testing::child;
using Setting = AutomaticSettingsModel::Setting;

Q_DECLARE_METATYPE(quenmira::AutomaticSettingsModel::Setting)

namespace {

struct Page {
    test::CycleOnFakeEngine rig{ComfortMode::automatic};
    QList<QUrl> opened;
    AutomaticSettingsView view{rig.state, [this](const QUrl &url) { opened << url; }};

    Page()
    {
        view.resize(760, 500);
        view.show();
    }

    LinkButton *restoreButton() const { return child<LinkButton>(&view, "restoreInitialSettingsButton"); }
    AutomaticExplanationPanel *explanationPanel() const
    {
        return child<AutomaticExplanationPanel>(&view, "explanationPanel");
    }
    QLabel *timeNote() const { return child<QLabel>(&view, "timeNoteLabel"); }
};

} // namespace

class TestAutomaticSettingsView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void showsTheStoredProfile()
    {
        Page page;
        QCOMPARE(page.view.timePicker(Setting::wakeTime)->time(), QTime(7, 0));
        QCOMPARE(page.view.timePicker(Setting::bedtime)->time(), QTime(23, 0));
        QCOMPARE(page.view.stepper(Setting::transitionDuration)->text(), QStringLiteral("3 hours"));
        QCOMPARE(page.view.stepper(Setting::warmth)->text(), QStringLiteral("55%"));
        QCOMPARE(page.view.stepper(Setting::dimming)->text(), QStringLiteral("10%"));
        QVERIFY(!page.restoreButton()->isEnabled());
        QVERIFY(page.view.row(Setting::transitionDuration)->isSelected());
        QVERIFY(page.explanationPanel()->explanationText().startsWith(QStringLiteral("Starting at 19:00")));
        // A change made elsewhere shows at once.
        page.rig.state.setAutomaticWarmthNightStrength(0.3);
        QCOMPARE(page.view.stepper(Setting::warmth)->text(), QStringLiteral("30%"));
        QVERIFY(page.restoreButton()->isEnabled());
    }

    void stepperClicksStepStopAtTheEndsAndSelectTheirRow()
    {
        Page page;
        LabeledStepper *duration = page.view.stepper(Setting::transitionDuration);
        duration->stepBy(-1);
        QCOMPARE(page.rig.state.comfortSettings().automaticRampUpDurationMinutes, 165);
        QCOMPARE(duration->text(), QStringLiteral("2 h 45 min"));
        duration->stepBy(1);
        duration->stepBy(1); // already at the top: nothing
        QCOMPARE(page.rig.state.comfortSettings().automaticRampUpDurationMinutes, 180);

        LabeledStepper *dimming = page.view.stepper(Setting::dimming);
        QTest::keyClick(dimming, Qt::Key_Up);
        QCOMPARE(page.rig.state.comfortSettings().automaticDimmingNightStrength, 0.15);
        QCOMPARE(dimming->text(), QStringLiteral("15%"));
        QVERIFY(page.view.row(Setting::dimming)->isSelected());
        QVERIFY(!page.view.row(Setting::transitionDuration)->isSelected());
        QCOMPARE(page.explanationPanel()->titleText(), QStringLiteral("Dimming at night"));
        // Typing cannot replace the label.
        QVERIFY(dimming->findChild<QLineEdit *>()->isReadOnly());
    }

    void refusedTimeGoesBackToTheStoredOne()
    {
        Page page;
        QTimeEdit *wake = page.view.timePicker(Setting::wakeTime);
        wake->setTime(QTime(4, 0)); // 300 minutes after a 23:00 bedtime
        QCOMPARE(page.rig.state.comfortSettings().automaticWakeTimeMinutes, 420);
        QCOMPARE(wake->time(), QTime(7, 0));
        QVERIFY(page.view.row(Setting::wakeTime)->isSelected());
        // It says why, under the times, until the next change.
        QVERIFY(page.timeNote()->isVisible());
        QVERIFY(page.timeNote()->text().startsWith(QStringLiteral("Wake time 04:00 was not saved: ")));
        wake->setTime(QTime(7, 30));
        QCOMPARE(page.rig.state.comfortSettings().automaticWakeTimeMinutes, 450);
        QVERIFY(!page.timeNote()->isVisible());
    }

    // A time typed over the whole field (Ctrl+A, then the digits, with or without the separator)
    // lands when Return commits it.
    void timeTypedOverTheWholeFieldLands_data()
    {
        QTest::addColumn<Setting>("setting");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("minutes");
        QTest::newRow("evening start, 21:00") << Setting::eveningStart << "21:00" << 21 * 60;
        QTest::newRow("evening start, 2130") << Setting::eveningStart << "2130" << 21 * 60 + 30;
        QTest::newRow("bedtime, 22:45") << Setting::bedtime << "22:45" << 22 * 60 + 45;
        QTest::newRow("wake time, 6:45") << Setting::wakeTime << "6:45" << 6 * 60 + 45;
    }
    void timeTypedOverTheWholeFieldLands()
    {
        QFETCH(Setting, setting);
        QFETCH(QString, typed);
        QFETCH(int, minutes);
        Page page;
        QTimeEdit *picker = page.view.timePicker(setting);
        page.view.activateWindow();
        picker->setFocus();
        QTest::keyClick(picker, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(picker->findChild<QLineEdit *>()->selectedText(), picker->text());
        QTest::keyClicks(picker, typed);
        QTest::keyClick(picker, Qt::Key_Return);
        QCOMPARE(picker->time(), QTime(minutes / 60, minutes % 60));
        QCOMPARE(page.view.model().minutes(setting), minutes); // what the store holds
        QVERIFY(!page.timeNote()->isVisible());
    }

    // A digit that makes no time (a 5 after the 2 of an hour) is not dropped unseen: the note under
    // the times says why, and nothing is stored.
    void digitThatMakesNoTimeIsExplained()
    {
        Page page;
        QTimeEdit *bedtime = page.view.timePicker(Setting::bedtime);
        page.view.activateWindow();
        bedtime->setFocus();
        QTest::keyClick(bedtime, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(bedtime, QStringLiteral("25"));
        QVERIFY(page.timeNote()->isVisible());
        QCOMPARE(page.timeNote()->text(),
                 QStringLiteral("Bedtime: \u201c5\u201d does not fit there; a time runs from %1 to %2.")
                     .arg(AutomaticSettingsModel::clockText(0), AutomaticSettingsModel::clockText(1439)));
        QCOMPARE(page.view.model().minutes(Setting::bedtime), 23 * 60);
    }

    // A time typed anew over the whole field is saved only as typed: when the focus leaves, one that
    // reads as no time leaves the stored time in the field, and the note says why.
    void typedTimeIsSavedOnlyAsTyped_data()
    {
        QTest::addColumn<Setting>("setting");
        QTest::addColumn<int>("storedBefore");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("saved");
        QTest::addColumn<QString>("note"); // empty: none
        QTest::newRow("21:99") << Setting::eveningStart << 19 * 60 << "21:99" << 19 * 60
                               << "Evening starts \u201c21:99\u201d was not saved: minutes run from 00 to 59.";
        QTest::newRow("20:77") << Setting::eveningStart << 19 * 60 << "20:77" << 19 * 60
                               << "Evening starts \u201c20:77\u201d was not saved: minutes run from 00 to 59.";
        QTest::newRow("25") << Setting::bedtime << 23 * 60 << "25" << 23 * 60
                            << "Bedtime \u201c25\u201d was not saved: hours run from 00 to 23.";
        QTest::newRow("a lone 7 over 06:45") << Setting::wakeTime << 6 * 60 + 45 << "7" << 7 * 60 << "";
        QTest::newRow("2130") << Setting::eveningStart << 19 * 60 << "2130" << 21 * 60 + 30 << "";
        QTest::newRow("6:45") << Setting::wakeTime << 7 * 60 << "6:45" << 6 * 60 + 45 << "";
    }
    void typedTimeIsSavedOnlyAsTyped()
    {
        QFETCH(Setting, setting);
        QFETCH(int, storedBefore);
        QFETCH(QString, typed);
        QFETCH(int, saved);
        QFETCH(QString, note);
        Page page;
        page.view.model().setTime(setting, storedBefore);
        QCOMPARE(page.view.model().minutes(setting), storedBefore);
        QTimeEdit *picker = page.view.timePicker(setting);
        page.view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&page.view));
        picker->setFocus(Qt::TabFocusReason);
        QTest::keyClick(picker, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(picker, typed);
        QTest::keyClick(picker, Qt::Key_Tab); // the focus leaves
        QVERIFY(!picker->hasFocus());
        QCOMPARE(page.view.model().minutes(setting), saved);
        const QTime time(saved / 60, saved % 60);
        QCOMPARE(picker->time(), time);
        QCOMPARE(picker->text(), time.toString(picker->displayFormat()));
        QCOMPARE(page.timeNote()->isVisible(), !note.isEmpty());
        if (!note.isEmpty())
            QCOMPARE(page.timeNote()->text(), note);
    }

    // The same for the hour alone, as Tab selects it: a refused digit keeps what was stored.
    void sectionEditWithARefusedDigitSavesNothing()
    {
        Page page;
        QTimeEdit *cutoff = page.view.timePicker(Setting::morningCutoff);
        page.view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&page.view));
        cutoff->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(cutoff, QStringLiteral("25"));
        page.view.stepper(Setting::warmth)->setFocus(Qt::TabFocusReason);
        QCOMPARE(page.view.model().minutes(Setting::morningCutoff), 6 * 60);
        QCOMPARE(cutoff->time(), QTime(6, 0));
        QCOMPARE(page.timeNote()->text(),
                 QStringLiteral("Effects off by was not saved: \u201c5\u201d does not fit there; a time runs from %1 to %2.")
                     .arg(AutomaticSettingsModel::clockText(0), AutomaticSettingsModel::clockText(1439)));
    }

    void clickOnARowSelectsItOnly()
    {
        Page page;
        AutomaticSettingRow *bedtime = page.view.row(Setting::bedtime);
        QSignalSpy stored(&page.rig.state, &QuenmiraState::comfortSettingsChanged);
        QTest::mouseClick(bedtime, Qt::LeftButton, {}, QPoint(20, bedtime->height() / 2));
        QVERIFY(bedtime->isSelected());
        QCOMPARE(page.explanationPanel()->titleText(), QStringLiteral("Bedtime"));
        QCOMPARE(stored.size(), 0);
    }

    void restoreButtonBringsBackTheInitialProfile()
    {
        Page page;
        page.view.stepper(Setting::warmth)->stepBy(2);
        QVERIFY(page.restoreButton()->isEnabled());
        QTest::mouseClick(page.restoreButton(), Qt::LeftButton);
        QCOMPARE(page.rig.state.comfortSettings().automaticWarmthNightStrength, 0.55);
        QCOMPARE(page.view.stepper(Setting::warmth)->text(), QStringLiteral("55%"));
        QVERIFY(!page.restoreButton()->isEnabled());
        QCOMPARE(page.restoreButton()->accessibleDescription(),
                 QStringLiteral("Restores the research-informed Automatic profile"));
    }

    void popoverOpensCollapsedAndToggles()
    {
        Page page;
        QVERIFY(!page.view.model().isSciencePresented());
        auto *science = child<QAbstractButton>(&page.view, "scienceButton");
        QCOMPARE(science->accessibleName(), QStringLiteral("Science behind Automatic settings"));
        QTest::mouseClick(science, Qt::LeftButton);
        AutomaticSciencePopover *popover = child<AutomaticSciencePopover>(&page.view, "sciencePopover");
        QVERIFY(popover);
        QVERIFY(popover->isVisible());
        QVERIFY(popover->windowFlags() & Qt::Popup);
        QVERIFY(page.view.model().isSciencePresented());
        QVERIFY(!popover->showsResearch());
        auto *disclosure = child<DisclosureButton>(popover, "researchDisclosure");
        // The research links, shown only while expanded.
        const QList<QLabel *> links = popover->findChildren<QLabel *>(QStringLiteral("researchLink"));
        QAccessibleInterface *row = QAccessible::queryAccessibleInterface(disclosure);
        QCOMPARE(row->text(QAccessible::Value), QStringLiteral("Collapsed"));
        for (QLabel *link : links)
            QVERIFY(!link->isVisible());

        QTest::mouseClick(disclosure, Qt::LeftButton);
        QVERIFY(popover->showsResearch());
        QCOMPARE(row->text(QAccessible::Value), QStringLiteral("Expanded"));
        QCOMPARE(links.size(), 4);
        for (QLabel *link : links) {
            QVERIFY(link->isVisible());
            QCOMPARE(link->accessibleDescription(), QStringLiteral("Opens the research article in your browser"));
        }
        // A link opens through the injected opener.
        Q_EMIT links.at(2)->linkActivated(automaticResearchArticles().at(2).url.toString());
        QCOMPARE(page.opened, QList<QUrl>{QUrl(QStringLiteral("https://pmc.ncbi.nlm.nih.gov/articles/PMC3047226/"))});
        QTest::keyClick(disclosure, Qt::Key_Space);
        QCOMPARE(row->text(QAccessible::Value), QStringLiteral("Collapsed"));

        // Closed expanded, it opens collapsed again.
        QTest::mouseClick(disclosure, Qt::LeftButton);
        popover->close();
        QVERIFY(!page.view.model().isSciencePresented());
        page.view.toggleSciencePopover();
        AutomaticSciencePopover *reopened = child<AutomaticSciencePopover>(&page.view, "sciencePopover");
        QVERIFY(reopened);
        QVERIFY(!reopened->showsResearch());
        // The button closes an open popover.
        page.view.toggleSciencePopover();
        QVERIFY(!page.view.model().isSciencePresented());
    }

    void researchArticlesAreWellFormedWebAddresses()
    {
        const QStringList subjects{QStringLiteral("Melatonin offset and wake time, 2024"),
                                   QStringLiteral("Melatonin onset and sleep timing, 2003"),
                                   QStringLiteral("Evening room light and melatonin, 2011"),
                                   QStringLiteral("Biological dawn and dusk, 2001")};
        QCOMPARE(automaticResearchArticles().size(), subjects.size());
        for (int i = 0; i < subjects.size(); ++i) {
            const ResearchArticle &article = automaticResearchArticles().at(i);
            QVERIFY(article.label.endsWith(QStringLiteral(" et al. \u00b7 ") + subjects.at(i)));
            QVERIFY(article.url.isValid());
            QCOMPARE(article.url.scheme(), QStringLiteral("https"));
        }
    }

    void theWindowShowsThisPageFirst()
    {
        test::CycleOnFakeEngine rig(ComfortMode::automatic);
        AdvancedSettingsObjects objects;
        objects.state = &rig.state;
        objects.dailyCycleController = &rig.cycle;
        AdvancedSettingsView window(objects);
        QVERIFY(qobject_cast<AutomaticSettingsView *>(window.currentPage()));
        // Back on the tab after another one: the selection starts over.
        auto *page = qobject_cast<AutomaticSettingsView *>(window.currentPage());
        page->model().select(Setting::bedtime);
        window.select(AdvancedSettingsSection::other);
        window.select(AdvancedSettingsSection::automatic);
        page = qobject_cast<AutomaticSettingsView *>(window.currentPage());
        QCOMPARE(page->model().selectedSetting(), Setting::transitionDuration);
    }
};

QTEST_MAIN(TestAutomaticSettingsView)
#include "tst_AutomaticSettingsView.moc"
