// Both kinds of tray host are followed by the desktop's own events, on an X server and a session bus
// of the test's own: an XEmbed tray by the owner of the screen's tray selection, a StatusNotifier
// host through the watcher's name on the bus and its host signals. Every change is told once,
// nothing else is, and the answers are at hand without waiting on the bus or the X server. A
// window is docked into the XEmbed tray as the tray protocol asks.

#include "platform/linux/TrayHost.h"
#include "support/DBusStandIns.h"
#include "support/TestSupport.h"
#include "support/X11Windows.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <optional>

using namespace quenmira;
using namespace quenmira::testing;

namespace {

QString g_busAddress;
QString g_display;

QDBusConnection newConnection(const QString &name)
{
    return QDBusConnection::connectToBus(g_busAddress, name + QUuid::createUuid().toString(QUuid::Id128));
}

// A client of the X server that can own the screen's tray selection, as a panel does.
class TrayOwner
{
public:
    TrayOwner() : m_connection(xcb_connect(nullptr, nullptr)) {}
    ~TrayOwner()
    {
        if (m_connection)
            xcb_disconnect(m_connection);
    }
    bool isConnected() const { return m_connection && !xcb_connection_has_error(m_connection); }

    xcb_window_t newWindow()
    {
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        const xcb_window_t window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        return window;
    }
    // Returns once the server has made the change, so that another client asking next sees it
    // (the server may otherwise serve that client first).
    void own(const char *selection, xcb_window_t window)
    {
        std::free(xcb_request_check(m_connection, xcb_set_selection_owner_checked(m_connection, window, atom(selection),
                                                                                 XCB_CURRENT_TIME)));
    }
    void destroy(xcb_window_t window)
    {
        xcb_destroy_window(m_connection, window);
        xcb_flush(m_connection);
    }
    void disconnect()
    {
        xcb_disconnect(std::exchange(m_connection, nullptr));
    }

private:
    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *reply =
            xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, uint16_t(qstrlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : XCB_NONE;
        std::free(reply);
        return a;
    }

    xcb_connection_t *m_connection;
};

} // namespace

class TestTrayHost : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void anXEmbedTrayIsFollowedByItsSelectionOwner_data()
    {
        QTest::addColumn<bool>("atStart");
        QTest::addColumn<QString>("leaving");
        for (const bool atStart : {false, true})
            for (const char *leaving : {"window destroyed", "client gone", "selection given up"})
                QTest::addRow("%s, %s", atStart ? "there at start" : "comes later", leaving) << atStart << QString::fromLatin1(leaving);
    }
    void anXEmbedTrayIsFollowedByItsSelectionOwner()
    {
        QFETCH(bool, atStart);
        QFETCH(QString, leaving);
        TrayOwner panel;
        QVERIFY(panel.isConnected());
        const xcb_window_t first = panel.newWindow();
        if (atStart)
            panel.own("_NET_SYSTEM_TRAY_S0", first);

        TrayHost host;
        QSignalSpy changed(&host, &TrayHost::changed);
        QCOMPARE(host.xembedTray(), atStart ? first : XCB_NONE);
        if (!atStart) {
            panel.own("_NET_SYSTEM_TRAY_S0", first);
            QVERIFY(changed.wait(10000));
            QCOMPARE(changed.size(), 1);
            QCOMPARE(host.xembedTray(), first);
        }
        const qsizetype before = changed.size();

        // Another screen's tray and the clipboard change nothing; the new owner of this tray that
        // follows them is told, once, so its events were let go.
        TrayOwner other;
        QVERIFY(other.isConnected());
        other.own("_NET_SYSTEM_TRAY_S1", other.newWindow());
        other.own("CLIPBOARD", other.newWindow());
        const xcb_window_t second = panel.newWindow();
        panel.own("_NET_SYSTEM_TRAY_S0", second);
        QVERIFY(changed.wait(10000));
        QCOMPARE(changed.size(), before + 1);
        QCOMPARE(host.xembedTray(), second);

        if (leaving == QLatin1String("window destroyed"))
            panel.destroy(second);
        else if (leaving == QLatin1String("client gone"))
            panel.disconnect();
        else
            panel.own("_NET_SYSTEM_TRAY_S0", XCB_NONE);
        QVERIFY(changed.wait(10000));
        QCOMPARE(changed.size(), before + 2);
        QCOMPARE(host.xembedTray(), XCB_NONE);
        // Nothing about a StatusNotifier host is known without the bus.
        QCOMPARE(host.statusNotifierHost(), std::nullopt);
    }

    // A StatusNotifier host counts once the watcher says one is registered: the watcher's name on
    // the bus and its host signals make the host ask again, and nothing else does.
    void aStatusNotifierHostIsFollowedThroughItsWatcher()
    {
        QDBusConnection panel = newConnection(QStringLiteral("panel-"));
        TrayHost host;
        QSignalSpy changed(&host, &TrayHost::changed);
        QCOMPARE(host.statusNotifierHost(), std::nullopt);
        host.followStatusNotifierHost(newConnection(QStringLiteral("host-")));
        // The watcher's first word: none.
        QVERIFY(changed.wait(10000));
        QCOMPARE(host.statusNotifierHost(), std::optional(false));

        for (int round = 0; round < 2; ++round) {
            const qsizetype before = changed.size();
            auto watcher = std::make_unique<StandInStatusNotifierWatcher>(panel);
            QVERIFY(watcher->isRegistered());
            QVERIFY(changed.wait(10000));
            QCOMPARE(changed.size(), before + 1);
            QCOMPARE(host.statusNotifierHost(), std::optional(true));
            watcher.reset();
            QVERIFY(changed.wait(10000));
            QCOMPARE(changed.size(), before + 2);
            QCOMPARE(host.statusNotifierHost(), std::optional(false));
        }

        // A watcher without a host (a panel still starting) is none: one that leaves so changes
        // nothing, and one whose host registers later counts from then on.
        QList<std::optional<bool>> seen;
        connect(&host, &TrayHost::changed, this, [&] { seen.append(host.statusNotifierHost()); });
        for (const bool hostComes : {false, true}) {
            StandInStatusNotifierWatcher watcher(panel, false);
            QVERIFY(watcher.isRegistered());
            QTRY_COMPARE_WITH_TIMEOUT(watcher.hostQuestions, 1, 10000);
            if (hostComes) {
                watcher.registerHost();
                QTRY_COMPARE_WITH_TIMEOUT(seen, QList<std::optional<bool>>{true}, 10000);
            }
        }
    }

    void withoutABusThereIsNoStatusNotifierHost()
    {
        TrayHost host;
        QSignalSpy changed(&host, &TrayHost::changed);
        host.followStatusNotifierHost(QDBusConnection(QStringLiteral("no bus")));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(host.statusNotifierHost(), std::optional(false));
    }

    // A window asks the tray to dock it; the tray's visual says whether icons draw with alpha.
    void aWindowIsDockedIntoTheXEmbedTray_data()
    {
        QTest::addColumn<int>("iconDepth");
        QTest::addColumn<bool>("alpha");
        QTest::newRow("no visual named") << 0 << false;
        QTest::newRow("a visual without alpha") << 24 << false;
        QTest::newRow("a visual with alpha") << 32 << true;
    }
    void aWindowIsDockedIntoTheXEmbedTray()
    {
        QFETCH(int, iconDepth);
        QFETCH(bool, alpha);
        TrayHost host;
        QWindow icon;
        icon.resize(22, 22);
        QVERIFY(!host.dock(&icon)); // no tray yet
        QSignalSpy changed(&host, &TrayHost::changed);
        StandInXEmbedTray tray(g_display, iconDepth);
        QVERIFY(tray.isReady());
        QVERIFY(changed.wait(10000));
        QCOMPARE(host.xembedTray(), tray.window());
        QCOMPARE(host.trayDrawsWithAlpha(), alpha);

        QVERIFY(host.dock(&icon));
        QTRY_COMPARE_WITH_TIMEOUT(tray.dockRequests(), QList<unsigned long>{icon.winId()}, 10000);
        tray.leave();
        QVERIFY(changed.wait(10000));
        QVERIFY(!host.dock(&icon));
        QVERIFY(!host.trayDrawsWithAlpha());
    }
};

int main(int argc, char **argv)
{
    // An X server and a session bus of the test's own, there before the application connects.
    XvfbServer x{{QStringLiteral("800x600x24")}};
    if (!x.isRunning()) {
        qCritical("%s", qPrintable(x.error()));
        return 1;
    }
    PrivateDBus bus(PrivateDBus::Kind::session);
    if (!bus.isRunning()) {
        qCritical("%s", qPrintable(bus.error()));
        return 1;
    }
    g_busAddress = bus.address();
    g_display = x.display();
    qputenv("DISPLAY", x.display().toLocal8Bit());
    qputenv("DBUS_SESSION_BUS_ADDRESS", g_busAddress.toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    TestTrayHost test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_TrayHost.moc"
