/*
 * Checks the data behind the Advanced Settings tabs without building a widget: how titles map to
 * sections and back, which sections each row holds, how a row divides its width, and where
 * separators are drawn. Most tests are table-driven. A function ending in _data fills a table, and
 * QtTest runs the test of the same base name once per table row. QFETCH looks a column up by name
 * and type, so both must agree between the two functions.
 */
#include "settingswindows/advancedsettings/ui/AdvancedSettingsSection.h"

#include <QTest>

#include <algorithm>
#include <numeric>

using namespace quenmira;
using Section = AdvancedSettingsSection;

// QtTest stores table cells by meta-type, so the column types are declared here, at global scope
// and ahead of the addColumn and QFETCH calls that use them.
Q_DECLARE_METATYPE(quenmira::AdvancedSettingsSection)
Q_DECLARE_METATYPE(std::optional<quenmira::AdvancedSettingsSection>)
Q_DECLARE_METATYPE(quenmira::AdvancedSettingsTabRow)

class TestAdvancedSettingsSection : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void titlesParseStrictly_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<std::optional<Section>>("expected");
        QTest::newRow("Automatic") << "Automatic" << std::optional(Section::automatic);
        QTest::newRow("Learning") << "Learning" << std::optional(Section::learning);
        QTest::newRow("Ambient Light") << "Ambient Light" << std::optional(Section::ambientLight);
        QTest::newRow("Effect Range") << "Effect Range" << std::optional(Section::effectRange);
        QTest::newRow("Displays") << "Displays" << std::optional(Section::displays);
        QTest::newRow("Diagnostics") << "Diagnostics" << std::optional(Section::diagnostics);
        QTest::newRow("Updates") << "Updates" << std::optional(Section::updates);
        QTest::newRow("Automation") << "Automation" << std::optional(Section::automation);
        QTest::newRow("Other") << "Other" << std::optional(Section::other);
        // From here on the expected value is an empty optional: case must match, an enumerator's
        // name is not a title, and blanks are not trimmed.
        QTest::newRow("lower case") << "ambient light" << std::optional<Section>();
        QTest::newRow("case name, not title") << "ambientLight" << std::optional<Section>();
        QTest::newRow("trailing blank") << "Other " << std::optional<Section>();
        QTest::newRow("empty") << "" << std::optional<Section>();
    }
    void titlesParseStrictly()
    {
        QFETCH(QString, title);
        QFETCH(std::optional<Section>, expected);
        QCOMPARE(AdvancedSettingsSections::fromTitle(title), expected);
        // The way back is checked only for a title that parsed, since an empty optional must not
        // be dereferenced.
        if (expected)
            QCOMPARE(AdvancedSettingsSections::title(*expected), title);
    }

    void everySectionInOneRowInDeclarationOrder()
    {
        const auto &screen = AdvancedSettingsTabRow::screen();
        const auto &app = AdvancedSettingsTabRow::app();
        QCOMPARE(screen.title, QStringLiteral("SCREEN"));
        QCOMPARE(screen.tabsWidth, 650);
        QCOMPARE(screen.accessibilityLabel(), QStringLiteral("Screen settings"));
        QCOMPARE(app.title, QStringLiteral("APP"));
        QCOMPARE(app.tabsWidth, 592);
        QCOMPARE(app.accessibilityLabel(), QStringLiteral("App settings"));
        // Comparing the joined lists checks membership and order at once: a section left out,
        // repeated or moved between the rows would make them differ.
        QCOMPARE(screen.sections + app.sections, AdvancedSettingsSections::all());
        QCOMPARE(screen.sections.size(), 5);
        QCOMPARE(AdvancedSettingsSections::all().size(), 9);
    }

    // A row's tabs split its width equally, to the pixel, whatever their number: adding a tab to a
    // row narrows its tabs and leaves the row, and so the window, as wide as before.
    void tabsShareTheRowWidthEqually_data()
    {
        QTest::addColumn<AdvancedSettingsTabRow>("row");
        const AdvancedSettingsTabRow screen = AdvancedSettingsTabRow::screen();
        const AdvancedSettingsTabRow app = AdvancedSettingsTabRow::app();
        // The row is taken by value, so the rows passed in keep their own tabs. Repeating one
        // section is enough because this test looks only at the number of tabs.
        const auto withMoreTabs = [](AdvancedSettingsTabRow row, int more) {
            while (more-- > 0)
                row.sections << Section::other;
            return row;
        };
        QTest::newRow("SCREEN") << screen;
        QTest::newRow("APP") << app;
        // 592 px over five tabs does not divide evenly: three tabs of 118 and two of 119 make up
        // the sum.
        QTest::newRow("APP and a fifth tab") << withMoreTabs(app, 1);
        QTest::newRow("SCREEN and two more tabs") << withMoreTabs(screen, 2);
        QTest::newRow("one tab") << AdvancedSettingsTabRow{QStringLiteral("ONE"), {Section::learning}, 592};
        // With 2 px for three tabs, one tab must get 0 and the others 1 each.
        QTest::newRow("more tabs than pixels")
            << AdvancedSettingsTabRow{QStringLiteral("TINY"), {Section::automatic, Section::learning, Section::other}, 2};
    }
    void tabsShareTheRowWidthEqually()
    {
        QFETCH(AdvancedSettingsTabRow, row);
        const int count = int(row.sections.size());
        QList<int> widths;
        for (int offset = 0; offset < count; ++offset)
            widths << row.tabWidth(offset);
        // Each table row needs at least one tab: with none, the iterators could not be
        // dereferenced and the division below would be by zero.
        const auto [narrowest, widest] = std::minmax_element(widths.cbegin(), widths.cend());
        QCOMPARE(std::accumulate(widths.cbegin(), widths.cend(), 0), row.tabsWidth);
        QVERIFY2(*widest - *narrowest <= 1, qPrintable(QStringLiteral("widths %1 to %2").arg(*narrowest).arg(*widest)));
        // Integer division rounds down, so 650 px over seven tabs asks for at least 92 each.
        QVERIFY(*narrowest >= row.tabsWidth / count);
        // Offsets just outside the row, on either side, have no width.
        QCOMPARE(row.tabWidth(-1), 0);
        QCOMPARE(row.tabWidth(count), 0);
    }

    // Which tabs of the SCREEN row draw the separator at their leading edge, per selection.
    void separatorsNeverTouchTheSelectedTab_data()
    {
        QTest::addColumn<Section>("selection");
        QTest::addColumn<QList<bool>>("separators");
        // A separator is missing at the row's first tab, at the selected tab and at the tab after
        // it. With the third selected, offsets 0, 2 and 3 have none.
        QTest::newRow("first selected") << Section::automatic << QList<bool>{false, false, true, true, true};
        QTest::newRow("third selected") << Section::ambientLight << QList<bool>{false, true, false, false, true};
        QTest::newRow("last selected") << Section::displays << QList<bool>{false, true, true, true, false};
        // No tab of this row is selected, so only the first goes without.
        QTest::newRow("selection in the other row") << Section::other << QList<bool>{false, true, true, true, true};
    }
    void separatorsNeverTouchTheSelectedTab()
    {
        QFETCH(Section, selection);
        QFETCH(QList<bool>, separators);
        const auto &row = AdvancedSettingsTabRow::screen();
        QList<bool> shown;
        for (int offset = 0; offset < row.sections.size(); ++offset)
            shown << row.showsSeparator(offset, selection);
        QCOMPARE(shown, separators);
        QVERIFY(!row.showsSeparator(-1, selection));
        QVERIFY(!row.showsSeparator(int(row.sections.size()), selection));
    }
};

// No widgets are created, so the test runs on a QCoreApplication and needs no display.
QTEST_GUILESS_MAIN(TestAdvancedSettingsSection)
#include "tst_AdvancedSettingsSection.moc"
