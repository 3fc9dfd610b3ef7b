#include "dailycycle/CycleOnFakeEngine.h"
#include "settingswindows/advancedsettings/ResearchArticles.h"
#include "settingswindows/advancedsettings/ui/AdvancedSettingsNavigation.h"
#include "settingswindows/advancedsettings/ui/AdvancedSettingsView.h"
#include "settingswindows/advancedsettings/ui/AmbientLightSettingsView.h"
#include "settingswindows/advancedsettings/ui/AutomaticExplanationPanel.h"
#include "settingswindows/advancedsettings/ui/AutomaticSciencePopover.h"
#include "settingswindows/advancedsettings/ui/AutomaticSettingsView.h"
#include "settingswindows/advancedsettings/ui/AutomaticTimeField.h"
#include "settingswindows/advancedsettings/ui/WindowObjects.h"
#include "support/NamedChild.h"
#include "widgets/AccessibleValue.h"
#include "widgets/SettingsControls.h"
#include "widgets/ToggleSwitch.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace quenmira;
using quenmira::testing::child;
using Setting = AutomaticSettingsModel::Setting;

Q_DECLARE_METATYPE(quenmira::AutomaticSettingsModel::Setting)
Q_DECLARE_METATYPE(quenmira::AdvancedSettingsSection)

namespace {

enum class WayIn { tab, click, selectAll };

QLineEdit *editOf(AutomaticTimeField *field)
{
    return field->findChild<QLineEdit *>();
}

// Into the field from elsewhere in its window: by Tab, by a click on its text, or by focus and
// Ctrl+A.
void enterField(QWidget *window, AutomaticTimeField *field, WayIn way)
{
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    window->setFocus(Qt::OtherFocusReason);
    QLineEdit *edit = editOf(field);
    switch (way) {
    case WayIn::tab:
        field->setFocus(Qt::TabFocusReason);
        break;
    case WayIn::click:
        QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(edit->width() - 8, edit->height() / 2));
        break;
    case WayIn::selectAll:
        field->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        break;
    }
    QVERIFY(field->hasFocus());
}

// The keys of a script (see savedIsWhatTheFieldShows) pressed in the field.
void pressKeys(AutomaticTimeField *field, const QString &keys)
{
    for (QChar c : keys) {
        switch (c.unicode()) {
        case u'⌫': QTest::keyClick(field, Qt::Key_Backspace); break;
        case u'⌦': QTest::keyClick(field, Qt::Key_Delete); break;
        case u'↖': QTest::keyClick(field, Qt::Key_Home); break;
        case u'↘': QTest::keyClick(field, Qt::Key_End); break;
        case u'←': QTest::keyClick(field, Qt::Key_Left); break;
        case u'→': QTest::keyClick(field, Qt::Key_Right); break;
        case u'⇐': QTest::keyClick(field, Qt::Key_Left, Qt::ShiftModifier); break;
        case u'⇒': QTest::keyClick(field, Qt::Key_Right, Qt::ShiftModifier); break;
        case u'⎘': QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier); break;
        default: QTest::keyClicks(field, QString(c)); break;
        }
    }
}

// Whether the keys change the text, so that an edit begins (a paste may leave it as it was).
bool editsText(const QString &keys)
{
    return std::any_of(keys.cbegin(), keys.cend(),
                       [](QChar c) { return c.isDigit() || c == u':' || c == u'⌫' || c == u'⌦' || c == u'⎘'; });
}

// What an edit that ended with shown in the field must leave: the stored time is that text read as
// a time (or the schedule's refusal of it, or the latest "Effects off by", said in the note), or it
// is unchanged and the note names the text. An edit that never began stores nothing. Empty when the
// outcome keeps that rule, else what it broke.
QString breach(Setting setting, int before, bool edited, const QString &shown, int after, const QString &note)
{
    const QString title = AutomaticSettingsModel::title(setting);
    const AutomaticSettingsModel::TypedTime read = AutomaticSettingsModel::readTypedTime(shown);
    if (!edited && shown == AutomaticSettingsModel::clockText(before))
        return after == before ? QString() : QStringLiteral("stored without an edit");
    if (read.minutes) {
        const QString named = title + u' ' + AutomaticSettingsModel::clockText(*read.minutes);
        const bool landed = after == *read.minutes && note.isEmpty();
        const bool refused = after == before && note.startsWith(named + QStringLiteral(" was not saved: "));
        const bool clamped = setting == Setting::morningCutoff && after == 720
            && note == named + QStringLiteral(" was saved as 12:00, the latest it can be.");
        return landed || refused || clamped ? QString() : QStringLiteral("a time, neither saved nor told");
    }
    if (after != before)
        return QStringLiteral("no time, yet stored");
    const QString told = title + QStringLiteral(" \u201c") + shown + QStringLiteral("\u201d was not saved: ") + read.problem;
    return note == told ? QString() : QStringLiteral("no time, not told");
}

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

    QLineEdit *edit(AutomaticTimeField *field) const { return editOf(field); }
    QString shown(AutomaticTimeField *field) const { return edit(field)->text(); }

    // The window active and the field focused by Tab.
    void focus(AutomaticTimeField *field)
    {
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        field->setFocus(Qt::TabFocusReason);
    }

    void enter(AutomaticTimeField *field, WayIn way) { enterField(&view, field, way); }
    static void press(AutomaticTimeField *field, const QString &keys) { pressKeys(field, keys); }
};

// The whole Advanced Settings window on the Automatic tab, with what every tab's page needs.
struct Window {
    test::CycleOnFakeEngine rig{ComfortMode::automatic};
    AdvancedSettingsView view{test::windowObjects(rig)};

    Window()
    {
        view.show();
        view.activateWindow();
    }

    AutomaticSettingsView *page() const { return qobject_cast<AutomaticSettingsView *>(view.currentPage()); }
    // The note under the times, as the page shows it: empty when hidden.
    QString note() const
    {
        const QLabel *label = page() ? child<QLabel>(page(), "timeNoteLabel") : nullptr;
        return label && label->isVisible() ? label->text() : QString();
    }
    AdvancedSettingsTabButton *tab(AdvancedSettingsSection section) const
    {
        for (AdvancedSettingsTabRowWidget *row : view.tabRows())
            for (AdvancedSettingsTabButton *button : row->buttons())
                if (button->section() == section)
                    return button;
        return nullptr;
    }
};

} // namespace

class TestAutomaticSettingsView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QLocale::setDefault(QLocale::c()); // 24-hour times
    }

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

    // A step (Up, Down, the wheel once focused) moves the hour or the minutes under the caret and
    // lands at once; one the schedule refuses puts the stored time back and says why.
    void stepsLandAtOnceOrSayWhy()
    {
        Page page;
        AutomaticTimeField *bedtime = page.view.timePicker(Setting::bedtime);
        page.focus(bedtime); // the whole time selected: the hour steps
        QTest::keyClick(bedtime, Qt::Key_Up);
        QCOMPARE(page.view.model().minutes(Setting::bedtime), 0);
        QCOMPARE(page.shown(bedtime), QStringLiteral("00:00"));
        QCOMPARE(page.edit(bedtime)->selectedText(), QStringLiteral("00"));
        page.edit(bedtime)->setCursorPosition(4);
        QTest::keyClick(bedtime, Qt::Key_Down); // the minutes wrap within the hour
        QCOMPARE(page.view.model().minutes(Setting::bedtime), 59);
        QCOMPARE(page.edit(bedtime)->selectedText(), QStringLiteral("59"));
        page.edit(bedtime)->setCursorPosition(0);
        QTest::keyClick(bedtime, Qt::Key_Up); // 01:59 leaves too short a night
        QCOMPARE(page.view.model().minutes(Setting::bedtime), 59);
        QCOMPARE(page.shown(bedtime), QStringLiteral("00:59"));
        QVERIFY(page.timeNote()->isVisible());
        QVERIFY(page.timeNote()->text().startsWith(QStringLiteral("Bedtime 01:59 was not saved: ")));

        // A step goes on from a time being typed, and from nothing else: text that is no time ends
        // the edit as refused instead of stepping.
        QTest::keyClick(bedtime, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(bedtime, QStringLiteral("2215"));
        QTest::keyClick(bedtime, Qt::Key_Home);
        QTest::keyClick(bedtime, Qt::Key_Up);
        QCOMPARE(page.view.model().minutes(Setting::bedtime), 23 * 60 + 15);
        QCOMPARE(page.shown(bedtime), QStringLiteral("23:15"));
        QTest::keyClick(bedtime, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(bedtime, QStringLiteral("22:1"));
        QTest::keyClick(bedtime, Qt::Key_Up);
        QCOMPARE(page.view.model().minutes(Setting::bedtime), 23 * 60 + 15);
        QCOMPARE(page.shown(bedtime), QStringLiteral("23:15"));
        QCOMPARE(page.timeNote()->text(), QStringLiteral("Bedtime \u201c22:1\u201d was not saved: type the hour and "
                                                         "the minutes, as in 21:30 or 2130."));
    }

    // What is saved is the text the field shows when the edit ends, and nothing else: a time there
    // is saved as shown (or refused by the schedule, saying so); anything else puts the stored time
    // back and the note names the text. Every way into the field (Tab, a click, Ctrl+A) selects
    // the whole time; the edit ends with Return or when the focus leaves.
    // Keys: "⌫" Backspace, "⌦" Delete, "↖" Home, "↘" End, "←" "→" the arrows, "⇐" "⇒" Shift with
    // them, "⎘" paste of the clipboard; any other character is typed.
    void savedIsWhatTheFieldShows_data()
    {
        QTest::addColumn<Setting>("setting");
        QTest::addColumn<int>("storedBefore");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("shown"); // when the edit ends
        QTest::addColumn<int>("saved");
        QTest::addColumn<QString>("note");  // the note, or its start; empty: none

        const QString shape = QStringLiteral("type the hour and the minutes, as in 21:30 or 2130.");
        const QString minutes = QStringLiteral("minutes run from 00 to 59.");
        const QString hours = QStringLiteral("hours run from 00 to 23.");
        const auto noTime = [](const QString &title, const QString &shown, const QString &why) {
            return title + QStringLiteral(" \u201c") + shown + QStringLiteral("\u201d was not saved: ") + why;
        };
        const Setting off = Setting::morningCutoff;
        const Setting evening = Setting::eveningStart;
        const Setting bed = Setting::bedtime;
        const Setting wake = Setting::wakeTime;
        const QString none;
        // Backspace, Delete and Home change the text; the text is what counts.
        QTest::newRow("1050⌫") << off << 360 << "1050⌫" << none << "105" << 65 << none;
        QTest::newRow("1130⌫") << off << 360 << "1130⌫" << none << "113" << 73 << none;
        QTest::newRow("10:50⌫") << off << 360 << "10:50⌫" << none << "10:5" << 360
                                << noTime(QStringLiteral("Effects off by"), QStringLiteral("10:5"), shape);
        QTest::newRow("2030↖⌦") << evening << 1140 << "2030↖⌦" << none << "030" << 1140
                               << "Evening starts 00:30 was not saved: ";
        QTest::newRow("2130⌫") << evening << 1140 << "2130⌫" << none << "213" << 1140
                              << "Evening starts 02:13 was not saved: ";
        QTest::newRow("2345⌫") << bed << 1380 << "2345⌫" << none << "234" << 1380 << "Bedtime 02:34 was not saved: ";
        QTest::newRow("2130⌫⌫⌫⌫⌫2200") << bed << 1380 << "2130⌫⌫⌫⌫⌫2200" << none << "2200" << 1320 << none;
        QTest::newRow("21:30⌫⌫45") << evening << 1140 << "21:30⌫⌫45" << none << "21:45" << 21 * 60 + 45 << none;
        QTest::newRow("21:30, 20 typed over the hour")
            << evening << 1140 << "21:30↖⇒⇒20" << none << "20:30" << 20 * 60 + 30 << none;
        QTest::newRow("21:30, minutes fixed with ← and ⌦")
            << evening << 1140 << "21:39←⌦5" << none << "21:35" << 21 * 60 + 35 << none;
        QTest::newRow("end, then more digits") << evening << 1140 << "21:3↖↘0" << none << "21:30" << 21 * 60 + 30 << none;
        // No time at all.
        QTest::newRow("21:99") << evening << 1140 << "21:99" << none << "21:99" << 1140
                               << noTime(QStringLiteral("Evening starts"), QStringLiteral("21:99"), minutes);
        QTest::newRow("21:60") << evening << 1140 << "21:60" << none << "21:60" << 1140
                               << noTime(QStringLiteral("Evening starts"), QStringLiteral("21:60"), minutes);
        QTest::newRow("2599") << bed << 1380 << "2599" << none << "2599" << 1380
                              << noTime(QStringLiteral("Bedtime"), QStringLiteral("2599"), hours);
        QTest::newRow("25") << bed << 1380 << "25" << none << "25" << 1380
                            << noTime(QStringLiteral("Bedtime"), QStringLiteral("25"), hours);
        QTest::newRow("emptied") << wake << 420 << "⌫" << none << "" << 420
                                 << noTime(QStringLiteral("Wake time"), QString(), shape);
        // Times as typed.
        QTest::newRow("6:45") << wake << 420 << "6:45" << none << "6:45" << 6 * 60 + 45 << none;
        QTest::newRow("a lone 7") << wake << 6 * 60 + 45 << "7" << none << "7" << 7 * 60 << none;
        QTest::newRow("2130") << evening << 1140 << "2130" << none << "2130" << 21 * 60 + 30 << none;
        // A paste is typed input like any other.
        QTest::newRow("paste of a time") << evening << 1140 << "⎘" << "20:15" << "20:15" << 20 * 60 + 15 << none;
        QTest::newRow("paste of no time") << evening << 1140 << "⎘" << "soon" << "soon" << 1140
                                          << noTime(QStringLiteral("Evening starts"), QStringLiteral("soon"), shape);
        QTest::newRow("paste inside a time") << evening << 1140 << "21:30←←⎘" << "4" << "21:430" << 1140
                                             << noTime(QStringLiteral("Evening starts"), QStringLiteral("21:430"), shape);
    }
    void savedIsWhatTheFieldShows()
    {
        QFETCH(Setting, setting);
        QFETCH(int, storedBefore);
        QFETCH(QString, keys);
        QFETCH(QString, clipboard);
        QFETCH(QString, shown);
        QFETCH(int, saved);
        QFETCH(QString, note);
        for (const WayIn way : {WayIn::tab, WayIn::click, WayIn::selectAll}) {
            for (const bool byReturn : {false, true}) {
                const QString run = QStringLiteral("way in %1, %2").arg(int(way)).arg(byReturn ? "Return" : "Tab");
                Page page;
                page.view.model().setTime(setting, storedBefore);
                QCOMPARE(page.view.model().minutes(setting), storedBefore);
                AutomaticTimeField *picker = page.view.timePicker(setting);
                page.enter(picker, way);
                QVERIFY2(page.edit(picker)->selectedText() == page.shown(picker), qPrintable(run));
                QGuiApplication::clipboard()->setText(clipboard);
                page.press(picker, keys);
                QVERIFY2(page.shown(picker) == shown, qPrintable(run + QStringLiteral(": ") + page.shown(picker)));
                QCOMPARE(page.view.model().minutes(setting), storedBefore); // nothing lands while typing
                QTest::keyClick(picker, byReturn ? Qt::Key_Return : Qt::Key_Tab);
                QVERIFY2(picker->hasFocus() == byReturn, qPrintable(run));
                QVERIFY2(page.view.model().minutes(setting) == saved, qPrintable(run));
                QCOMPARE(picker->time(), QTime(saved / 60, saved % 60));
                QCOMPARE(page.shown(picker), AutomaticSettingsModel::clockText(saved));
                QVERIFY2(page.timeNote()->isVisible() == !note.isEmpty(), qPrintable(run));
                QVERIFY2(page.timeNote()->text().startsWith(note), qPrintable(run + QStringLiteral(": ") + page.timeNote()->text()));
                if (byReturn)
                    QVERIFY(page.view.row(setting)->isSelected());
            }
        }
    }

    // Many generated key sequences, from a printed seed: when the focus leaves, the stored time is
    // the field's last shown text read as a time (or the schedule's refusal of it, said in the
    // note), or it is unchanged and the note names that text.
    void generatedEditsSaveWhatTheFieldShows()
    {
        const quint32 seed = 20240501;
        qInfo("seed %u", seed);
        QRandomGenerator random(seed);
        Page page;
        const QList<Setting> times{Setting::wakeTime, Setting::eveningStart, Setting::bedtime, Setting::morningCutoff};
        const QStringList pastes{QStringLiteral("21:30"), QStringLiteral("7"), QStringLiteral("later"),
                                 QStringLiteral("12:3"), QStringLiteral("0645"), QStringLiteral(" 9:05 "),
                                 QStringLiteral("1:2:3"), QString()};
        const QString keyChoices = QStringLiteral("0123456789012345:⌫⌦↖↘←→⇐⇒⎘");
        for (int round = 0; round < 400; ++round) {
            const Setting setting = times.at(random.bounded(int(times.size())));
            AutomaticTimeField *picker = page.view.timePicker(setting);
            const int before = page.view.model().minutes(setting);
            page.enter(picker, WayIn(random.bounded(3)));
            QString keys;
            for (int n = 1 + random.bounded(9); n > 0; --n)
                keys += keyChoices.at(random.bounded(int(keyChoices.size())));
            QGuiApplication::clipboard()->setText(pastes.at(random.bounded(int(pastes.size()))));
            const QString context = QStringLiteral("round %1, %2 at %3: %4")
                                        .arg(round)
                                        .arg(AutomaticSettingsModel::title(setting), AutomaticSettingsModel::clockText(before), keys);
            page.press(picker, keys);
            const QString shown = page.shown(picker);
            if (random.bounded(2))
                QTest::keyClick(picker, Qt::Key_Return);
            else
                QTest::keyClick(picker, Qt::Key_Tab);
            const int after = page.view.model().minutes(setting);
            const QString note = page.timeNote()->isVisible() ? page.timeNote()->text() : QString();
            const QString why = context + QStringLiteral(" → shown \u201c%1\u201d, stored %2, note \u201c%3\u201d")
                                              .arg(shown, AutomaticSettingsModel::clockText(after), note);
            const QString broken = breach(setting, before, editsText(keys), shown, after, note);
            QVERIFY2(broken.isEmpty(), qPrintable(why + QStringLiteral(": ") + broken));
            // The field shows the stored time again.
            QVERIFY2(page.shown(picker) == AutomaticSettingsModel::clockText(after), qPrintable(why));
            picker->clearFocus();
        }
    }

    // A note belongs to the edit it explains: it goes when the next edit begins, when another
    // control changes a setting, or when the tab changes; selecting a row keeps it.
    void noteGoesWithTheNextEditOrChange_data()
    {
        QTest::addColumn<int>("action");
        QTest::newRow("another field's edit begins") << 0;
        QTest::newRow("the same field's edit begins") << 1;
        QTest::newRow("another field stepped") << 2;
        QTest::newRow("a stepper changed") << 3;
        QTest::newRow("restore initial settings") << 4;
    }
    void noteGoesWithTheNextEditOrChange()
    {
        QFETCH(int, action);
        Page page;
        page.view.stepper(Setting::warmth)->stepBy(1); // so that restoring changes something
        AutomaticTimeField *evening = page.view.timePicker(Setting::eveningStart);
        page.enter(evening, WayIn::tab);
        page.press(evening, QStringLiteral("23:30"));
        QTest::keyClick(evening, Qt::Key_Return);
        QVERIFY(page.timeNote()->isVisible());
        QVERIFY(page.timeNote()->text().startsWith(QStringLiteral("Evening starts 23:30 was not saved: ")));
        page.view.model().select(Setting::dimming);
        QVERIFY(page.timeNote()->isVisible());
        AutomaticTimeField *cutoff = page.view.timePicker(Setting::morningCutoff);
        switch (action) {
        case 0:
            page.enter(cutoff, WayIn::click);
            QVERIFY(page.timeNote()->isVisible()); // entering is no edit yet
            page.press(cutoff, QStringLiteral("5"));
            break;
        case 1:
            page.press(evening, QStringLiteral("2"));
            break;
        case 2:
            page.enter(cutoff, WayIn::tab);
            QTest::keyClick(cutoff, Qt::Key_Down);
            break;
        case 3:
            page.view.stepper(Setting::dimming)->stepBy(1);
            break;
        case 4:
            QTest::mouseClick(page.restoreButton(), Qt::LeftButton);
            break;
        }
        QVERIFY(!page.timeNote()->isVisible());
        QCOMPARE(page.view.model().timeNote(), QString());
    }

    // Generated edits through the real field, each ended by a change of tab (a click on another
    // tab, or the window selecting one while the field has the focus), then back on the Automatic
    // tab: the time is saved as the field showed it when the edit ended, or the note says why, there
    // on the tab the user comes back to.
    void editsEndedByATabChangeAreTold_data()
    {
        QTest::addColumn<Setting>("setting");
        QTest::addColumn<int>("wayIn");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<AdvancedSettingsSection>("tab");
        QTest::addColumn<bool>("byClick");
        const quint32 seed = 20260617;
        qInfo("seed %u", seed);
        QRandomGenerator random(seed);
        const QList<Setting> times{Setting::wakeTime, Setting::eveningStart, Setting::bedtime, Setting::morningCutoff};
        const QStringList pastes{QStringLiteral("21:30"), QStringLiteral("7"), QStringLiteral("later"),
                                 QStringLiteral("12:3"), QStringLiteral("0645"), QString()};
        const QString keyChoices = QStringLiteral("0123456789012345:⌫⌦↖↘←→⇐⇒⎘");
        QList<AdvancedSettingsSection> others = AdvancedSettingsSections::all();
        others.removeAll(AdvancedSettingsSection::automatic);
        for (int row = 0; row < 48; ++row) {
            QString keys;
            for (int n = 1 + random.bounded(7); n > 0; --n)
                keys += keyChoices.at(random.bounded(int(keyChoices.size())));
            const Setting setting = times.at(random.bounded(int(times.size())));
            const int wayIn = random.bounded(3);
            const QString clipboard = pastes.at(random.bounded(int(pastes.size())));
            const AdvancedSettingsSection tab = others.at(random.bounded(int(others.size())));
            const bool byClick = random.bounded(4) != 0;
            QTest::addRow("%d: %s %s, then %s %s", row, qPrintable(AutomaticSettingsModel::title(setting)),
                          qPrintable(keys), byClick ? "a click on" : "the window selects",
                          qPrintable(AdvancedSettingsSections::title(tab)))
                << setting << wayIn << keys << clipboard << tab << byClick;
        }
    }
    void editsEndedByATabChangeAreTold()
    {
        QFETCH(Setting, setting);
        QFETCH(int, wayIn);
        QFETCH(QString, keys);
        QFETCH(QString, clipboard);
        QFETCH(AdvancedSettingsSection, tab);
        QFETCH(bool, byClick);
        Window window;
        AutomaticTimeField *field = window.page()->timePicker(setting);
        const int before = window.page()->model().minutes(setting);
        enterField(&window.view, field, WayIn(wayIn));
        QGuiApplication::clipboard()->setText(clipboard);
        pressKeys(field, keys);
        const QString shown = editOf(field)->text();
        if (byClick)
            QTest::mouseClick(window.tab(tab), Qt::LeftButton);
        else
            window.view.select(tab);
        QCOMPARE(window.view.selection(), tab);
        QTest::mouseClick(window.tab(AdvancedSettingsSection::automatic), Qt::LeftButton);
        QVERIFY(window.page());

        const int after = window.page()->model().minutes(setting);
        const QString why = QStringLiteral("shown \u201c%1\u201d, stored %2, note \u201c%3\u201d")
                                .arg(shown, AutomaticSettingsModel::clockText(after), window.note());
        const QString broken = breach(setting, before, editsText(keys), shown, after, window.note());
        QVERIFY2(broken.isEmpty(), qPrintable(why + QStringLiteral(": ") + broken));
        QCOMPARE(editOf(window.page()->timePicker(setting))->text(), AutomaticSettingsModel::clockText(after));
    }

    // A note stays with its edit when the tab changes and goes with the next change of a setting,
    // made anywhere: the window's own On switch, the tray's, another tab's control.
    void noteStaysAcrossTabsUntilASettingChanges_data()
    {
        QTest::addColumn<int>("change");
        QTest::newRow("the header's On switch") << 0;
        QTest::newRow("the tray's On") << 1;
        QTest::newRow("another tab's switch") << 2;
    }
    void noteStaysAcrossTabsUntilASettingChanges()
    {
        QFETCH(int, change);
        Window window;
        window.view.addStandaloneControls({[] {}, [] {}, [] {}});
        AutomaticTimeField *bedtime = window.page()->timePicker(Setting::bedtime);
        enterField(&window.view, bedtime, WayIn::tab);
        pressKeys(bedtime, QStringLiteral("21:99"));
        QTest::keyClick(bedtime, Qt::Key_Return);
        const QString note = window.note();
        QVERIFY(note.startsWith(QStringLiteral("Bedtime \u201c21:99\u201d was not saved: ")));
        QTest::mouseClick(window.tab(AdvancedSettingsSection::other), Qt::LeftButton);
        QTest::mouseClick(window.tab(AdvancedSettingsSection::automatic), Qt::LeftButton);
        QCOMPARE(window.note(), note);

        switch (change) {
        case 0:
            QTest::mouseClick(window.view.onSwitch(), Qt::LeftButton);
            QVERIFY(!window.rig.state.isEnabled());
            break;
        case 1:
            window.rig.state.setEnabled(false);
            QVERIFY(!window.view.onSwitch()->isChecked());
            break;
        case 2:
            QTest::mouseClick(window.tab(AdvancedSettingsSection::ambientLight), Qt::LeftButton);
            QTest::mouseClick(qobject_cast<AmbientLightSettingsView *>(window.view.currentPage())->enabledSwitch(),
                              Qt::LeftButton);
            QTest::mouseClick(window.tab(AdvancedSettingsSection::automatic), Qt::LeftButton);
            break;
        }
        QCOMPARE(window.note(), QString());
        QCOMPARE(window.page()->model().timeNote(), QString());
    }

    // A press outside the field, dragged into it over a part of the time, selects what it went
    // over, as in a field that has the focus: typing replaces that part only.
    void dragFromElsewhereSelectsWhatItGoesOver_data()
    {
        QTest::addColumn<int>("from");      // caret positions in "23:30"
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("saved");
        QTest::newRow("over the hour") << 0 << 2 << "23" << "22" << 22 * 60 + 30;
        QTest::newRow("over the minutes, leftwards") << 5 << 3 << "30" << "15" << 23 * 60 + 15;
    }
    void dragFromElsewhereSelectsWhatItGoesOver()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, selected);
        QFETCH(QString, typed);
        QFETCH(int, saved);
        Page page;
        page.view.model().setTime(Setting::bedtime, 23 * 60 + 30);
        AutomaticTimeField *bedtime = page.view.timePicker(Setting::bedtime);
        QLineEdit *edit = page.edit(bedtime);
        QCOMPARE(edit->text(), QStringLiteral("23:30"));
        page.enter(page.view.timePicker(Setting::wakeTime), WayIn::tab);
        // Where the caret goes for each position: the middle of the points that place it there.
        const auto at = [edit](int position) {
            QList<int> xs;
            for (int x = 0; x < edit->width(); ++x)
                if (edit->cursorPositionAt(QPoint(x, edit->height() / 2)) == position)
                    xs << x;
            return QPoint(xs.isEmpty() ? -1 : (xs.front() + xs.back()) / 2, edit->height() / 2);
        };
        QVERIFY(at(from).x() >= 0 && at(to).x() >= 0);
        QTest::mousePress(edit, Qt::LeftButton, {}, at(from));
        QVERIFY(bedtime->hasFocus());
        QTest::mouseMove(edit, (at(from) + at(to)) / 2);
        QTest::mouseMove(edit, at(to));
        QTest::mouseRelease(edit, Qt::LeftButton, {}, at(to));
        QCOMPARE(edit->selectedText(), selected);
        QTest::keyClicks(bedtime, typed);
        QTest::keyClick(bedtime, Qt::Key_Tab);
        QCOMPARE(page.view.model().minutes(Setting::bedtime), saved);
        QCOMPARE(page.view.model().timeNote(), QString());
    }

    // The field's context menu (to paste, say) leaves the edit going: what it pastes joins the
    // text, and the edit ends when the user ends it.
    void aMenuFromTheFieldKeepsTheEditGoing()
    {
        Page page;
        AutomaticTimeField *bedtime = page.view.timePicker(Setting::bedtime);
        page.enter(bedtime, WayIn::tab);
        page.press(bedtime, QStringLiteral("22:1"));
        QGuiApplication::clipboard()->setText(QStringLiteral("5"));
        bool checked = false;
        QTimer::singleShot(0, &page.view, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            QVERIFY(menu);
            const auto closed = qScopeGuard([menu] { menu->close(); }); // also when a check fails
            // Shown as the window system shows it (some make it the active window).
            QVERIFY(QTest::qWaitForWindowExposed(menu));
            QCoreApplication::processEvents();
            // Open, the menu has ended nothing.
            QVERIFY(bedtime->isEditing());
            QCOMPARE(page.shown(bedtime), QStringLiteral("22:1"));
            QCOMPARE(page.view.model().timeNote(), QString());
            for (QAction *action : menu->actions())
                if (action->text().remove(u'&').startsWith(QStringLiteral("Paste")))
                    menu->setActiveAction(action);
            QVERIFY(menu->activeAction());
            QTest::keyClick(menu, Qt::Key_Return);
            checked = true;
        });
        QContextMenuEvent open(QContextMenuEvent::Mouse, QPoint(8, bedtime->height() / 2),
                               bedtime->mapToGlobal(QPoint(8, bedtime->height() / 2)));
        QApplication::sendEvent(bedtime, &open);
        QVERIFY(checked);
        // The window active again, as it stays where menus take no activation.
        page.view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&page.view));
        QVERIFY(bedtime->hasFocus());
        QCOMPARE(page.shown(bedtime), QStringLiteral("22:15"));
        QCOMPARE(page.view.model().minutes(Setting::bedtime), 23 * 60); // not yet
        QTest::keyClick(bedtime, Qt::Key_Return);
        QCOMPARE(page.view.model().minutes(Setting::bedtime), 22 * 60 + 15);
        QCOMPARE(page.view.model().timeNote(), QString());
    }

    // In a 12-hour locale the note writes its times as the fields do.
    void noteWritesTimesAsTheFieldsDo_data()
    {
        QTest::addColumn<Setting>("setting");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("note"); // %1, %2…: the times below, as the field writes them
        QTest::addColumn<QList<int>>("times");
        QTest::newRow("a night too short")
            << Setting::bedtime << "2:30 am"
            << "Bedtime %1 was not saved: from bedtime (%1) to wake time (%2) is 4 h 30 min; it must be 5 h 30 min "
               "to 12 hours."
            << QList<int>{150, 420};
        QTest::newRow("an evening start after bedtime")
            << Setting::eveningStart << "11:30 pm"
            << "Evening starts %1 was not saved: the evening start (%1) must come after the wake time (%2) and "
               "before bedtime (%3)."
            << QList<int>{1410, 420, 1380};
        QTest::newRow("effects off by after noon")
            << Setting::morningCutoff << "1:30 pm" << "Effects off by %1 was saved as %2, the latest it can be."
            << QList<int>{810, 720};
        QTest::newRow("no time") << Setting::wakeTime << "7:3"
                                 << "Wake time \u201c7:3\u201d was not saved: type the hour and the minutes, as in %1 "
                                    "or 2130."
                                 << QList<int>{1290};
    }
    void noteWritesTimesAsTheFieldsDo()
    {
        QFETCH(Setting, setting);
        QFETCH(QString, typed);
        QFETCH(QString, note);
        QFETCH(QList<int>, times);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        const auto restore = qScopeGuard([] { QLocale::setDefault(QLocale::c()); });
        Page page;
        AutomaticTimeField *field = page.view.timePicker(setting);
        QVERIFY(field->displayFormat().contains(u'A', Qt::CaseInsensitive)); // a 12-hour field
        for (int m : std::as_const(times))
            note = note.arg(field->textOf(QTime(m / 60, m % 60)));
        page.enter(field, WayIn::tab);
        page.press(field, typed);
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(page.timeNote()->text(), note);
    }

    // The field keeps a spin box's look and keyboard: named, reachable with Tab, and the text it
    // shows is what assistive technology reads.
    void fieldIsNamedAndReadable()
    {
        Page page;
        AutomaticTimeField *wake = page.view.timePicker(Setting::wakeTime);
        QCOMPARE(wake->accessibleName(), QStringLiteral("Wake time"));
        QCOMPARE(wake->focusPolicy(), Qt::StrongFocus);
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(wake);
        QCOMPARE(accessible->role(), QAccessible::SpinBox);
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Wake time"));
        QCOMPARE(accessible->text(QAccessible::Value), QStringLiteral("07:00"));
        QVERIFY(wake->width() >= 92);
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
