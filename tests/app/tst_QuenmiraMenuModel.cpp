/*
 * Checks how a plain set of inputs becomes the tree of menu items, with no controllers or event
 * loop involved. The tree is flattened to one text line per item, children after their parent, so
 * a test can compare content, order and position as string lists. Other tests call the label
 * functions directly with numbers at their rounding and format limits, and the last one walks the
 * tree itself to collect its actions.
 */
#include "app/QuenmiraMenuModel.h"

#include <QTest>

using namespace quenmira;

namespace {

// One line per item: "[x] On" / "[ ] On" for toggles, "· text" for display-only lines,
// "---" for separators, "> Pause" for the submenu (its items indented), "(disabled)" suffix for
// disabled actions, the shortcut in braces.
void render(const std::vector<QuenmiraMenuItem> &items, QStringList &out, const QString &indent = {})
{
    for (const QuenmiraMenuItem &item : items) {
        QString text;
        switch (item.kind) {
        case QuenmiraMenuItem::Kind::toggle:
            text = (item.checked ? QStringLiteral("[x] ") : QStringLiteral("[ ] ")) + item.text;
            break;
        case QuenmiraMenuItem::Kind::line:
            // When this check fails, QVERIFY leaves only this render() call. The test is marked as
            // failed, but its caller goes on with a shortened list.
            QVERIFY(!item.enabled && !item.action);
            text = QStringLiteral("\u00b7 ") + item.text;
            break;
        case QuenmiraMenuItem::Kind::separator:
            text = QStringLiteral("---");
            break;
        case QuenmiraMenuItem::Kind::submenu:
            text = QStringLiteral("> ") + item.text;
            break;
        case QuenmiraMenuItem::Kind::action:
            // Only actions get the suffix; the enabled state of a toggle or submenu does not show
            // in the text.
            text = item.text + (item.enabled ? QString() : QStringLiteral(" (disabled)"));
            if (!item.shortcut.isEmpty())
                text += QStringLiteral(" {") + item.shortcut + QLatin1Char('}');
            break;
        }
        out << indent + text;
        // Children follow their parent with two more spaces per level, which is why entries of the
        // Pause submenu begin with two spaces in the expected lists. An item without children adds
        // nothing here, and that ends the recursion.
        render(item.children, out, indent + QStringLiteral("  "));
    }
}

QStringList rendered(const QuenmiraMenuInputs &in)
{
    QStringList out;
    render(buildQuenmiraMenu(in), out);
    return out;
}

// The six lines that close the menu in every state tested here, so the tests append them or
// compare against them instead of repeating them.
const QStringList kTail{QStringLiteral("---"), QStringLiteral("Daily Cycle\u2026 {Ctrl+,}"), QStringLiteral("Advanced Settings\u2026"),
                        QStringLiteral("About Quenmira\u2026"), QStringLiteral("---"), QStringLiteral("Quit Quenmira {Ctrl+Q}")};

// Inputs for a menu that is switched on. The levels are chosen to give "Dimming 40% · Warmth 55%";
// pause, lux and login state keep their defaults for a test to change.
QuenmiraMenuInputs on()
{
    QuenmiraMenuInputs in;
    in.isEnabled = true;
    in.statusLine = QStringLiteral("Manual \u00b7 Night");
    in.currentStrength = 0.4;
    in.currentWarmth = 0.55;
    return in;
}

} // namespace

class TestQuenmiraMenuModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void offShowsNoStatusGroupAndDisabledPauses()
    {
        // Default inputs are switched off with no pause in force, hence the unchecked first line.
        QuenmiraMenuInputs in;
        in.statusLine = QStringLiteral("Comfort adjustment is off");
        // Lux and a status line are both given, yet neither may appear in the expected list while
        // the switch is off.
        in.ambientLux = 50;
        QCOMPARE(rendered(in), QStringList({QStringLiteral("[ ] On"), QStringLiteral("---"), QStringLiteral("> Pause"),
                                            QStringLiteral("  For 10 Minutes (disabled)"), QStringLiteral("  For 30 Minutes (disabled)"),
                                            QStringLiteral("  Until App Switch (disabled)"), QStringLiteral("---"),
                                            QStringLiteral("[ ] Launch at Login")})
                                   + kTail);
    }

    void offWithAPauseInForceOffersAnEnabledResume()
    {
        QuenmiraMenuInputs in;
        in.pauseInForce = true;
        const QStringList menu = rendered(in);
        // Skips the switch and its separator, then takes six lines from the Pause header on.
        // Resume carries no "(disabled)" suffix although the switch is off, while the three pause
        // lengths do.
        QCOMPARE(menu.mid(2, 6), QStringList({QStringLiteral("> Pause"), QStringLiteral("  Resume Effects"), QStringLiteral("  ---"),
                                              QStringLiteral("  For 10 Minutes (disabled)"), QStringLiteral("  For 30 Minutes (disabled)"),
                                              QStringLiteral("  Until App Switch (disabled)")}));
    }

    void onShowsStatusAndLevelLinesAndTheAmbientLineWhenLuxIsKnown()
    {
        QuenmiraMenuInputs in = on();
        QCOMPARE(rendered(in), QStringList({QStringLiteral("[x] On"), QStringLiteral("\u00b7 Manual \u00b7 Night"),
                                            QStringLiteral("\u00b7 Dimming 40% \u00b7 Warmth 55%"), QStringLiteral("---"),
                                            QStringLiteral("> Pause"), QStringLiteral("  For 10 Minutes"), QStringLiteral("  For 30 Minutes"),
                                            QStringLiteral("  Until App Switch"), QStringLiteral("---"),
                                            QStringLiteral("[ ] Launch at Login")})
                                   + kTail);
        in.ambientLux = 9.54;
        // Index 3 follows the switch, status and level lines. Without a lux value the separator
        // stood there, as in the list above.
        QCOMPARE(rendered(in).at(3), QStringLiteral("\u00b7 Ambient light 9.5 lux"));
    }

    void ambientLightLabelSwitchesFormatAtTen_data()
    {
        QTest::addColumn<double>("lux");
        QTest::addColumn<QString>("label");
        QTest::newRow("9.54") << 9.54 << QStringLiteral("Ambient light 9.5 lux");
        QTest::newRow("0") << 0.0 << QStringLiteral("Ambient light 0.0 lux");
        // The format depends on the unrounded value: 9.96 is below 10, so it keeps one decimal and
        // reads 10.0, while an exact 10 reads 10.
        QTest::newRow("9.96 rounds up but keeps one decimal") << 9.96 << QStringLiteral("Ambient light 10.0 lux");
        QTest::newRow("exactly 10") << 10.0 << QStringLiteral("Ambient light 10 lux");
        QTest::newRow("10.2") << 10.2 << QStringLiteral("Ambient light 10 lux");
        // 1234.5 has an exact binary form and so is a true tie, which goes to the even 1234 and
        // not to 1235.
        QTest::newRow("1234.5 rounds half to even as printf") << 1234.5 << QStringLiteral("Ambient light 1234 lux");
    }

    void ambientLightLabelSwitchesFormatAtTen()
    {
        QFETCH(double, lux);
        QFETCH(QString, label);
        QCOMPARE(ambientLightLabel(lux), label);
    }

    void levelLabelRoundsToWholePercent_data()
    {
        QTest::addColumn<double>("strength");
        QTest::addColumn<double>("warmth");
        QTest::addColumn<QString>("label");
        QTest::newRow("0.4 0.55") << 0.4 << 0.55 << QStringLiteral("Dimming 40% \u00b7 Warmth 55%");
        QTest::newRow("zero") << 0.0 << 0.0 << QStringLiteral("Dimming 0% \u00b7 Warmth 0%");
        // 12.3 goes down to 12 and 99.6 goes up to 100, so a full 100% can show before the level
        // reaches 1.
        QTest::newRow("fade midway") << 0.123 << 0.996 << QStringLiteral("Dimming 12% \u00b7 Warmth 100%");
    }

    void levelLabelRoundsToWholePercent()
    {
        QFETCH(double, strength);
        QFETCH(double, warmth);
        QFETCH(QString, label);
        QCOMPARE(currentLevelLabel(strength, warmth), label);
    }

    void launchAtLoginItemsFollowTheStatus_data()
    {
        QTest::addColumn<LaunchAtLoginStatus>("status");
        QTest::addColumn<std::optional<QString>>("error");
        QTest::addColumn<QStringList>("items");
        // Each row lists only the lines from the login toggle up to the fixed tail.
        QTest::newRow("enabled") << LaunchAtLoginStatus::enabled << std::optional<QString>()
                                 << QStringList{QStringLiteral("[x] Launch at Login")};
        // Waiting for approval counts as unchecked and adds an action below the toggle.
        QTest::newRow("requiresApproval") << LaunchAtLoginStatus::requiresApproval << std::optional<QString>()
                                          << QStringList{QStringLiteral("[ ] Launch at Login"), QStringLiteral("Allow Launch at Login\u2026")};
        // The error appears as a display-only line, which render() checks to be disabled and
        // without an action.
        QTest::newRow("unavailable with error")
            << LaunchAtLoginStatus::unavailable << std::optional<QString>(QStringLiteral("Could not write x"))
            << QStringList{QStringLiteral("[ ] Launch at Login"), QStringLiteral("\u00b7 Could not write x")};
    }

    void launchAtLoginItemsFollowTheStatus()
    {
        QFETCH(LaunchAtLoginStatus, status);
        QFETCH(std::optional<QString>, error);
        QFETCH(QStringList, items);
        QuenmiraMenuInputs in = on();
        in.launchAtLoginStatus = status;
        in.launchAtLoginError = error;
        const QStringList menu = rendered(in);
        // The pattern has to match a whole line. Its leading part accepts either check state, and
        // the bracket keeps "Allow Launch at Login…" from matching.
        const qsizetype start = menu.indexOf(QRegularExpression(QStringLiteral(".*\\] Launch at Login")));
        QCOMPARE(menu.mid(start, items.size()), items);
        // Everything after the expected items must be the tail, so an extra line in between fails
        // the test.
        QCOMPARE(menu.mid(start + items.size()), kTail);
    }

    void labelFollowsTheSwitchOnly()
    {
        QCOMPARE(QuenmiraMenuBarLabel::forEnabled(true),
                 (QuenmiraMenuBarLabel{QStringLiteral("MenuBarIconOn"), 1.0, QStringLiteral("Quenmira")}));
        // Off differs from on in both the image and the opacity, 0.62 against 1.0.
        QCOMPARE(QuenmiraMenuBarLabel::forEnabled(false),
                 (QuenmiraMenuBarLabel{QStringLiteral("MenuBarIconOff"), 0.62, QStringLiteral("Quenmira")}));
    }

    void everyActionIsReachable()
    {
        // A pause in force brings in the resume item and requiresApproval brings in the allow
        // item. Without these two states only nine of the eleven actions would be in the menu.
        QuenmiraMenuInputs in = on();
        in.pauseInForce = true;
        in.launchAtLoginStatus = LaunchAtLoginStatus::requiresApproval;
        QList<QuenmiraMenuAction> actions;
        // The lambda calls itself through this variable, which needs a named type; it could not be
        // declared with auto.
        std::function<void(const std::vector<QuenmiraMenuItem> &)> collect = [&](const auto &items) {
            for (const auto &item : items) {
                // Separators, display lines and the Pause header carry no action, but the header
                // still has children to visit.
                if (item.action)
                    actions << *item.action;
                collect(item.children);
            }
        };
        collect(buildQuenmiraMenu(in));
        using A = QuenmiraMenuAction;
        // The list is in menu order, with the submenu's actions where the submenu stands. A
        // missing, repeated or moved action therefore fails the comparison.
        QCOMPARE(actions, (QList<A>{A::toggleOn, A::resumeEffects, A::pauseFor10Minutes, A::pauseFor30Minutes,
                                    A::pauseUntilApplicationSwitch, A::toggleLaunchAtLogin, A::allowLaunchAtLogin,
                                    A::showDailyCycle, A::showAdvancedSettings, A::showAbout, A::quit}));
    }
};

QTEST_GUILESS_MAIN(TestQuenmiraMenuModel)
#include "tst_QuenmiraMenuModel.moc"
