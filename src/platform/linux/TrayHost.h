#pragma once

#include <QAbstractNativeEventFilter>
#include <QDBusConnection>
#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QDBusPendingCallWatcher;

namespace quenmira {

// Whether a tray shows Quenmira's icon, followed by the desktop's own events and answered from
// what they said, without ever waiting on the session bus or the X server: Qt's
// QSystemTrayIcon::isSystemTrayAvailable() opens a bus connection of its own and makes synchronous
// calls each time, which stall the event loop for 25 s per call on a bus that hangs.
//
// Qt picks how it shows the icon once, at the first question about the tray: as a
// StatusNotifierItem when a StatusNotifier host was there, else in an XEmbed tray. An XEmbed tray
// is one that owns the screen's tray selection, followed through XFixes selection events on Qt's
// own X connection; a StatusNotifierWatcher, which counts only when Qt shows a StatusNotifierItem,
// is followed through the bus daemon's NameOwnerChanged signals, and asked once, with a short
// timeout, while that is not known. changed() says when either moved; nothing is asked otherwise.
class TrayHost : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    // How long an answer from the bus daemon is waited for.
    static constexpr std::chrono::milliseconds answerTimeout{1000};

    // Starts following both kinds of tray: on the X connection of the running QGuiApplication (none
    // under a platform without one) and on bus.
    explicit TrayHost(QDBusConnection bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);
    ~TrayHost() override;

    // Calls answer once, now or on a later turn, with whether a tray shows the icon, or with
    // std::nullopt when the bus daemon did not say in time whether a StatusNotifierWatcher is there.
    void ask(std::function<void(std::optional<bool>)> answer);

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

Q_SIGNALS:
    // An XEmbed tray came or went, or the StatusNotifierWatcher did (or the bus first said whether
    // it is there): ask() may answer otherwise than before.
    void changed();

private:
    void followTraySelection();
    void askTheBus();

    QDBusConnection m_bus;
    std::optional<bool> m_watcherOnBus;
    QDBusPendingCallWatcher *m_pending = nullptr;
    std::vector<std::function<void(std::optional<bool>)>> m_waiting;
    bool m_statusNotifierItem = false;

    // The screen's tray selection, XCB_NONE while it is not followed.
    uint32_t m_traySelection = 0;
    // The response type of XFixes selection events on Qt's connection.
    uint8_t m_selectionNotify = 0;
    bool m_xembedTray = false;
};

} // namespace quenmira
