// The icon takes the kind of tray host that is there: a StatusNotifier host before an XEmbed tray
// (a panel with both shows those), the XEmbed tray when the icon cannot be a StatusNotifierItem,
// and nothing is decided while the bus has not said whether a StatusNotifier host is there.

#include "app/TrayIconKind.h"

#include <QTest>

using namespace quenmira;

Q_DECLARE_METATYPE(std::optional<bool>)
Q_DECLARE_METATYPE(std::optional<TrayIconKind>)

class TestTrayIconKind : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void kindFollowsTheHosts_data()
    {
        QTest::addColumn<std::optional<bool>>("statusNotifierHost");
        QTest::addColumn<bool>("xembedTray");
        QTest::addColumn<bool>("statusNotifierItems");
        QTest::addColumn<std::optional<TrayIconKind>>("kind");
        const std::optional<bool> unknown;
        const auto sni = std::optional(TrayIconKind::statusNotifierItem);
        const auto xembed = std::optional(TrayIconKind::xembed);
        const auto none = std::optional(TrayIconKind::none);
        QTest::newRow("StatusNotifier host") << std::optional(true) << false << true << sni;
        QTest::newRow("both: the StatusNotifier host") << std::optional(true) << true << true << sni;
        QTest::newRow("XEmbed tray") << std::optional(false) << true << true << xembed;
        QTest::newRow("neither") << std::optional(false) << false << true << none;
        QTest::newRow("bus not answered, XEmbed tray") << unknown << true << true << std::optional<TrayIconKind>();
        QTest::newRow("bus not answered, no XEmbed tray") << unknown << false << true << std::optional<TrayIconKind>();
        QTest::newRow("no StatusNotifierItems, both") << std::optional(true) << true << false << xembed;
        QTest::newRow("no StatusNotifierItems, StatusNotifier host only") << std::optional(true) << false << false << none;
        QTest::newRow("no StatusNotifierItems, bus not answered") << unknown << true << false << xembed;
    }
    void kindFollowsTheHosts()
    {
        QFETCH(std::optional<bool>, statusNotifierHost);
        QFETCH(bool, xembedTray);
        QFETCH(bool, statusNotifierItems);
        QFETCH(std::optional<TrayIconKind>, kind);
        QCOMPARE(chooseTrayIconKind({statusNotifierHost, xembedTray ? 0x400006u : 0u}, statusNotifierItems), kind);
    }
};

QTEST_GUILESS_MAIN(TestTrayIconKind)
#include "tst_TrayIconKind.moc"
