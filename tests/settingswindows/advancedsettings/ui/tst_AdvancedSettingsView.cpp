#include "core/QuenmiraState.h"
#include "dailycycle/CycleOnFakeEngine.h"
#include "settingswindows/advancedsettings/ui/AdvancedSettingsNavigation.h"
#include "settingswindows/advancedsettings/ui/AdvancedSettingsView.h"
#include "widgets/AccessibleValue.h"
#include "widgets/ToggleSwitch.h"

#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <tuple>

using namespace quenmira;
using Section = AdvancedSettingsSection;

Q_DECLARE_METATYPE(quenmira::AdvancedSettingsSection)
Q_DECLARE_METATYPE(quenmira::AdvancedSettingsTabRow)

namespace {

AdvancedSettingsTabButton *tabButton(const AdvancedSettingsView &view, Section section)
{
    for (AdvancedSettingsTabRowWidget *row : view.tabRows())
        for (AdvancedSettingsTabButton *button : row->buttons())
            if (button->section() == section)
                return button;
    return nullptr;
}

// The window's objects over a daily cycle that is on.
AdvancedSettingsObjects objectsOf(test::CycleOnFakeEngine &rig)
{
    AdvancedSettingsObjects objects;
    objects.state = &rig.state;
    objects.dailyCycleController = &rig.cycle;
    return objects;
}

} // namespace

class TestAdvancedSettingsView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void opensAtItsSizeAndCannotShrinkBelowTheMinimum()
    {
        AdvancedSettingsView view({});
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.windowTitle(), QStringLiteral("Advanced Settings"));
        QCOMPARE(view.size(), QSize(820, 640));
        view.resize(500, 400);
        QCOMPARE(view.size(), QSize(760, 560));
        QVERIFY(view.minimumSizeHint().width() <= 760);
    }

    // Every row, with the window at its smallest: the tabs tile the row's track edge to edge at
    // equal widths, the track ends inside the tab column, and every title is shown whole.
    void rowsHoldEveryTabAtEqualWidths()
    {
        AdvancedSettingsView view({});
        view.resize(AdvancedSettingsView::minimumContentSize());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.tabRows().size(), 2);
        const QWidget *navigation = view.findChild<QWidget *>(QStringLiteral("navigation"));
        QCOMPARE(navigation->width(), 760);
        for (AdvancedSettingsTabRowWidget *row : view.tabRows()) {
            QCOMPARE(row->accessibleName(), row->row().accessibilityLabel());
            QList<Section> sections;
            for (AdvancedSettingsTabButton *button : row->buttons()) {
                sections << button->section();
                QCOMPARE(button->height(), 28);
                QCOMPARE(button->accessibleName(), AdvancedSettingsSections::title(button->section()));
                QVERIFY2(button->wholeTitleWidth() <= button->width(), qPrintable(button->text() + QStringLiteral(" is cut")));
            }
            QCOMPARE(sections, row->row().sections);
            verifyTabsTileTheTrack(row, navigation->width());
        }
    }

    // A row given more tabs than today's still fits the smallest window: its tabs get narrower.
    void aRowWithMoreTabsKeepsItsWidth_data()
    {
        QTest::addColumn<AdvancedSettingsTabRow>("row");
        QTest::addColumn<int>("added");
        QTest::newRow("APP, one more") << AdvancedSettingsTabRow::app() << 1;
        QTest::newRow("APP, four more") << AdvancedSettingsTabRow::app() << 4;
        QTest::newRow("SCREEN, one more") << AdvancedSettingsTabRow::screen() << 1;
    }
    void aRowWithMoreTabsKeepsItsWidth()
    {
        QFETCH(AdvancedSettingsTabRow, row);
        QFETCH(int, added);
        const AdvancedSettingsTabRow original = row;
        for (int i = 0; i < added; ++i)
            row.sections << Section::other;
        QButtonGroup group;
        QWidget window;
        const int room = AdvancedSettingsView::minimumContentSize().width();
        window.setFixedWidth(room);
        auto *rowWidget = new AdvancedSettingsTabRowWidget(row, &group, &window);
        rowWidget->setGeometry(0, 0, room, rowWidget->sizeHint().height());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(rowWidget->buttons().size(), original.sections.size() + added);
        QVERIFY(rowWidget->sizeHint().width() <= room);
        verifyTabsTileTheTrack(rowWidget, room);
        QVERIFY(rowWidget->buttons().first()->width() < original.tabWidth(0));
    }

    // At any width, generated from the widest window down to a narrow one: every tab lies inside
    // the window, the rows' captions stand alike (both beside their tracks, or both above), and the
    // tabs tile their track; titles are whole wherever the track has room for them.
    void tabRowsStayInViewAtAnyWidth()
    {
        AdvancedSettingsView view({});
        view.setMinimumSize(1, 1);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        for (int width = 900; width >= 200; width -= 23) {
            view.resize(width, 560);
            QCoreApplication::processEvents();
            const QString at = QStringLiteral(" at %1").arg(width);
            QList<bool> beside;
            for (AdvancedSettingsTabRowWidget *row : view.tabRows()) {
                const QWidget *track = row->buttons().first()->parentWidget();
                beside << (track->y() == 0);
                verifyTabsTileTheTrack(row, width, false);
                for (AdvancedSettingsTabButton *button : row->buttons()) {
                    const QRect shown(button->mapTo(&view, QPoint(0, 0)), button->size());
                    QVERIFY2(view.rect().contains(shown), qPrintable(button->text() + at));
                    if (track->width() >= row->wholeTitlesWidth())
                        QVERIFY2(button->wholeTitleWidth() <= button->width(), qPrintable(button->text() + at));
                }
            }
            QVERIFY2(beside.front() == beside.back(), qPrintable(QStringLiteral("captions differ") + at));
        }
    }

private:
    // The row's tabs side by side from the track's leading edge to its trailing one, as wide as the
    // row says, no two differing by more than a pixel, the track ending within room.
    static void verifyTabsTileTheTrack(const AdvancedSettingsTabRowWidget *row, int room, bool fullWidth = true)
    {
        const QWidget *track = row->buttons().first()->parentWidget();
        if (fullWidth)
            QCOMPARE(track->width(), row->row().tabsWidth);
        QVERIFY2(track->mapTo(row, QPoint(track->width(), 0)).x() <= room,
                 qPrintable(row->row().title + QStringLiteral(" is wider than the window")));
        int x = 0;
        int narrowest = track->width();
        int widest = 0;
        for (const AdvancedSettingsTabButton *button : row->buttons()) {
            QCOMPARE(button->parentWidget(), track);
            QCOMPARE(button->x(), x);
            x += button->width();
            narrowest = std::min(narrowest, button->width());
            widest = std::max(widest, button->width());
        }
        QCOMPARE(x, track->width());
        QVERIFY(widest - narrowest <= 1);
    }

private Q_SLOTS:
    void startsOnAutomaticAndEachPressRebuildsTheNewPage()
    {
        AdvancedSettingsView view({});
        view.show();
        QCOMPARE(view.selection(), Section::automatic);
        QPointer<QWidget> first = view.currentPage();
        QVERIFY(first);
        QSignalSpy changes(&view, &AdvancedSettingsView::selectionChanged);

        // Pressing the selected tab changes nothing, not even the page.
        QTest::mouseClick(tabButton(view, Section::automatic), Qt::LeftButton);
        QCOMPARE(changes.size(), 0);
        QCOMPARE(view.currentPage(), first.data());

        // Another tab, in the other row: the old page is gone, the new one is the only page.
        QTest::mouseClick(tabButton(view, Section::other), Qt::LeftButton);
        QCOMPARE(changes.size(), 1);
        QCOMPARE(view.selection(), Section::other);
        QVERIFY(!first);
        QVERIFY(tabButton(view, Section::other)->isChecked());
        QVERIFY(!tabButton(view, Section::automatic)->isChecked());

        // Back to the first tab: a new page, not the old one kept aside.
        QPointer<QWidget> second = view.currentPage();
        QTest::mouseClick(tabButton(view, Section::automatic), Qt::LeftButton);
        QVERIFY(!second);
        QVERIFY(view.currentPage());
    }

    void everyTabBuildsAPage_data()
    {
        QTest::addColumn<Section>("section");
        for (Section s : AdvancedSettingsSections::all())
            QTest::newRow(qPrintable(AdvancedSettingsSections::title(s))) << s;
    }
    void everyTabBuildsAPage()
    {
        QFETCH(Section, section);
        test::CycleOnFakeEngine rig(ComfortMode::automatic);
        AdvancedSettingsObjects objects;
        objects.state = &rig.state;
        objects.dailyCycleController = &rig.cycle;
        objects.settingsFlow = &rig.flow;
        AdvancedSettingsView view(objects);
        view.show();
        view.select(section);
        QVERIFY(view.currentPage());
        QVERIFY(view.currentPage()->isVisible());
        QVERIFY(view.isAncestorOf(view.currentPage()));
    }

    void tabsReportSelectionAndSeparatorsFollowIt()
    {
        AdvancedSettingsView view({});
        view.show();
        view.select(Section::ambientLight);
        const AdvancedSettingsTabRowWidget *screen = view.tabRows().at(0);
        QList<bool> separators;
        for (AdvancedSettingsTabButton *button : screen->buttons())
            separators << button->showsSeparator();
        QCOMPARE(separators, (QList<bool>{false, true, false, false, true}));

        QAccessibleInterface *selected = QAccessible::queryAccessibleInterface(tabButton(view, Section::ambientLight));
        QAccessibleInterface *other = QAccessible::queryAccessibleInterface(tabButton(view, Section::learning));
        QCOMPARE(selected->text(QAccessible::Value), QStringLiteral("Selected"));
        QCOMPARE(other->text(QAccessible::Value), QStringLiteral("Not selected"));
        QCOMPARE(selected->text(QAccessible::Name), QStringLiteral("Ambient Light"));
        // The accessibility press selects like a click.
        other->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(view.selection(), Section::learning);
        QCOMPARE(other->text(QAccessible::Value), QStringLiteral("Selected"));
        QCOMPARE(selected->text(QAccessible::Value), QStringLiteral("Not selected"));
    }

    // The tabs are one group for the keyboard: Tab reaches the selected tab, the arrow keys move
    // along the tabs, Space selects.
    void tabsAreReachableByKeyboard()
    {
        AdvancedSettingsView view({});
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        AdvancedSettingsTabButton *automatic = tabButton(view, Section::automatic);
        automatic->setFocus(Qt::TabFocusReason);
        QVERIFY(automatic->focusPolicy() & Qt::TabFocus);
        QVERIFY(!(tabButton(view, Section::learning)->focusPolicy() & Qt::TabFocus));
        QTest::keyClick(automatic, Qt::Key_Right);
        QWidget *focused = QApplication::focusWidget();
        QCOMPARE(focused, tabButton(view, Section::learning));
        QTest::keyClick(focused, Qt::Key_Space);
        QCOMPARE(view.selection(), Section::learning);
    }

    // Held below its minimum size (2x on a 1024 x 768 screen leaves 512 x 384, and the window is
    // fitted to its screen) the window scrolls: each header control comes into view as the
    // keyboard reaches it, the On switch and "Quit Quenmira" at its right end included.
    void belowItsMinimumSizeEveryControlStaysReachable()
    {
        test::CycleOnFakeEngine rig(ComfortMode::automatic);
        AdvancedSettingsView view(objectsOf(rig));
        view.addStandaloneControls({[] {}, [] {}, [] {}});
        const QSize screen(512, 384);
        view.setMinimumSize(view.minimumSize().boundedTo(screen));
        view.resize(screen);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.size(), screen);

        auto *first = view.findChild<QPushButton *>(QStringLiteral("dailyCycleButton"));
        QVERIFY(first);
        first->setFocus(Qt::TabFocusReason);
        const QList<QWidget *> header{view.findChild<QPushButton *>(QStringLiteral("aboutButton")), view.onSwitch(),
                                      view.findChild<QPushButton *>(QStringLiteral("quitButton"))};
        for (QWidget *expected : header) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), expected);
            const QRect shown(expected->mapTo(&view, QPoint(0, 0)), expected->size());
            QVERIFY2(view.rect().contains(shown),
                     qPrintable(expected->objectName() + expected->accessibleName() + QStringLiteral(" lies outside")));
        }
    }

    // Without a tray the header carries the tray menu's ways in and out: On, Daily Cycle…, About
    // Quenmira and Quit Quenmira; once a tray takes over they go, and so do their actions.
    void standaloneControlsCarryTheTraysWaysInAndOut()
    {
        test::CycleOnFakeEngine rig(ComfortMode::automatic);
        AdvancedSettingsView view(objectsOf(rig));
        QVERIFY(!view.onSwitch()); // only without a tray
        QVERIFY(!view.hasStandaloneControls());
        int dailyCycles = 0;
        int abouts = 0;
        int quits = 0;
        view.addStandaloneControls({[&] { ++dailyCycles; }, [&] { ++abouts; }, [&] { ++quits; }});
        view.show();
        ToggleSwitch *on = view.onSwitch();
        QVERIFY(on);
        QCOMPARE(on->accessibleName(), QStringLiteral("On"));
        QVERIFY(on->isChecked());

        // Off: stored, and the daily cycle takes the effect away.
        QTest::mouseClick(on, Qt::LeftButton);
        QVERIFY(!rig.state.isEnabled());
        QVERIFY(!rig.cycle.snapshot().isEnabled);
        QCOMPARE(rig.shownLevel(), ComfortLevel{});
        // A change made elsewhere (the tray) shows on the switch.
        rig.state.setEnabled(true);
        QVERIFY(on->isChecked());

        const QList<std::tuple<QString, QString, int *>> buttons{
            {QStringLiteral("dailyCycleButton"), QStringLiteral("Daily Cycle\u2026"), &dailyCycles},
            {QStringLiteral("aboutButton"), QStringLiteral("About Quenmira"), &abouts},
            {QStringLiteral("quitButton"), QStringLiteral("Quit Quenmira"), &quits}};
        for (const auto &[name, text, count] : buttons) {
            auto *button = view.findChild<QPushButton *>(name);
            QVERIFY2(button && button->isVisible(), qPrintable(name));
            QCOMPARE(button->text(), text);
            QTest::mouseClick(button, Qt::LeftButton);
            QCOMPARE(*count, 1);
        }
        QCOMPARE(dailyCycles + abouts + quits, 3); // each button its own action

        view.removeStandaloneControls();
        QVERIFY(!view.hasStandaloneControls());
        QVERIFY(!view.onSwitch());
        for (const auto &[name, text, count] : buttons)
            QVERIFY2(!view.findChild<QPushButton *>(name), qPrintable(name));
        rig.state.setEnabled(false); // reaches nothing that is gone
    }
};

QTEST_MAIN(TestAdvancedSettingsView)
#include "tst_AdvancedSettingsView.moc"
