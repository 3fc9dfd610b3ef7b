// Both kinds of tray are followed by the desktop's own events, on an X server and a session bus of
// the test's own: an XEmbed tray by the owner of the screen's tray selection, a StatusNotifier
// watcher by its name on the bus. Every change is told once, nothing else is, and every question
// is answered at once, from what the events said, without waiting on the bus or the X server.

#include "platform/linux/TrayHost.h"
#include "support/DBusStandIns.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <optional>

using namespace quenmira;
using namespace quenmira::testing;

namespace {

QString g_busAddress;

QDBusConnection newConnection(const QString &name)
{
    return QDBusConnection::connectToBus(g_busAddress, name + QUuid::createUuid().toString(QUuid::Id128));
}

// The answer, when it came before ask() returned.
std::optional<std::optional<bool>> askNow(TrayHost &host)
{
    std::optional<std::optional<bool>> answer;
    host.ask([&answer](std::optional<bool> a) { answer = a; });
    return answer;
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
    void own(const char *selection, xcb_window_t window)
    {
        xcb_set_selection_owner(m_connection, window, atom(selection), XCB_CURRENT_TIME);
        xcb_flush(m_connection);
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

        // No bus: only the X server has anything to say.
        TrayHost host(QDBusConnection(QStringLiteral("no bus")));
        QSignalSpy changed(&host, &TrayHost::changed);
        QCOMPARE(askNow(host), std::optional(std::optional(atStart)));
        if (!atStart) {
            panel.own("_NET_SYSTEM_TRAY_S0", first);
            QVERIFY(changed.wait(10000));
            QCOMPARE(changed.size(), 1);
            QCOMPARE(askNow(host), std::optional(std::optional(true)));
        }
        const qsizetype before = changed.size();

        // Another screen's tray, the clipboard and a new owner of this tray change nothing asked
        // about; the events that follow them show that they came in and were let go.
        TrayOwner other;
        QVERIFY(other.isConnected());
        other.own("_NET_SYSTEM_TRAY_S1", other.newWindow());
        other.own("CLIPBOARD", other.newWindow());
        const xcb_window_t second = panel.newWindow();
        panel.own("_NET_SYSTEM_TRAY_S0", second);

        if (leaving == QLatin1String("window destroyed"))
            panel.destroy(second);
        else if (leaving == QLatin1String("client gone"))
            panel.disconnect();
        else
            panel.own("_NET_SYSTEM_TRAY_S0", XCB_NONE);
        QVERIFY(changed.wait(10000));
        QCOMPARE(changed.size(), before + 1);
        QCOMPARE(askNow(host), std::optional(std::optional(false)));
    }

    // The watcher counts when Qt shows the icon as a StatusNotifierItem: a stand-in for Qt's item
    // exporter sits where Qt puts it. The bus is asked once, at start; after that its daemon's
    // signals tell.
    void aStatusNotifierWatcherIsFollowedByItsNameOwner()
    {
        const QString itemConnection =
            QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(QCoreApplication::applicationPid());
        QDBusConnection exporter = QDBusConnection::connectToBus(g_busAddress, itemConnection);
        QObject item;
        QVERIFY(exporter.registerObject(QStringLiteral("/StatusNotifierItem"), &item));
        auto unexport = qScopeGuard([&] {
            exporter.unregisterObject(QStringLiteral("/StatusNotifierItem"));
            QDBusConnection::disconnectFromBus(itemConnection);
        });
        QDBusConnection panel = newConnection(QStringLiteral("panel-"));

        TrayHost host(newConnection(QStringLiteral("host-")));
        QSignalSpy changed(&host, &TrayHost::changed);
        // The bus daemon's first word: no watcher.
        QVERIFY(changed.wait(10000));
        QCOMPARE(askNow(host), std::optional(std::optional(false)));

        for (int round = 0; round < 2; ++round) {
            auto watcher = std::make_unique<StandInStatusNotifierWatcher>(panel);
            QVERIFY(watcher->isRegistered());
            QVERIFY(changed.wait(10000));
            QCOMPARE(changed.size(), 2 + 2 * round);
            QCOMPARE(askNow(host), std::optional(std::optional(true)));
            watcher.reset();
            QVERIFY(changed.wait(10000));
            QCOMPARE(changed.size(), 3 + 2 * round);
            QCOMPARE(askNow(host), std::optional(std::optional(false)));
        }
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
    qputenv("DISPLAY", x.display().toLocal8Bit());
    qputenv("DBUS_SESSION_BUS_ADDRESS", g_busAddress.toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    TestTrayHost test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_TrayHost.moc"
