#pragma once

#include <QDBusConnection>
#include <QObject>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

class QDBusPendingCallWatcher;

namespace quenmira {

// Whether a tray shows Quenmira's icon, asked without ever waiting on the session bus: Qt's
// QSystemTrayIcon::isSystemTrayAvailable() opens a bus connection of its own and makes synchronous
// calls each time, which stall the event loop for 25 s per call on a bus that hangs.
//
// Qt picks how it shows the icon once, at the first question about the tray: as a
// StatusNotifierItem when a StatusNotifier host was there, else in an XEmbed tray. An XEmbed tray
// is one that owns the screen's tray selection (asked of the X server); a StatusNotifierWatcher,
// which counts only when Qt shows a StatusNotifierItem, is followed through the bus daemon's
// NameOwnerChanged signals, and asked, with a short timeout, while that is not known.
class TrayHost : public QObject
{
    Q_OBJECT
public:
    // How long an answer from the bus daemon is waited for.
    static constexpr std::chrono::milliseconds answerTimeout{1000};

    explicit TrayHost(QDBusConnection bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);
    ~TrayHost() override;

    // Calls answer once, now or on a later turn, with whether a tray shows the icon, or with
    // std::nullopt when the bus daemon did not say in time whether a StatusNotifierWatcher is there.
    void ask(std::function<void(std::optional<bool>)> answer);

private:
    void askTheBus();

    QDBusConnection m_bus;
    std::optional<bool> m_watcherOnBus;
    QDBusPendingCallWatcher *m_pending = nullptr;
    std::vector<std::function<void(std::optional<bool>)>> m_waiting;
    bool m_statusNotifierItem = false;
};

} // namespace quenmira
