#pragma once

#include <QAbstractNativeEventFilter>
#include <QDBusConnection>
#include <QObject>

#include <chrono>
#include <cstdint>
#include <optional>

class QDBusPendingCallWatcher;
class QWindow;

namespace quenmira {

// The desktop's two kinds of tray host, followed by their own events, without ever waiting on the
// session bus: an XEmbed tray is the window that owns the screen's tray selection, followed through
// XFixes selection events on Qt's own X connection (its owner is asked once, at construction); a
// StatusNotifier host is one registered with the StatusNotifierWatcher, followed once the session
// bus answered through the watcher's name on the bus and its host signals, and asked (without
// waiting) when either moves. changed() says when either changed; nothing is asked otherwise.
//
// It also docks a window into the XEmbed tray, as its icon.
class TrayHost : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    // How long an answer from the StatusNotifierWatcher is waited for (nothing waits meanwhile; a
    // busy machine may take seconds to answer).
    static constexpr std::chrono::milliseconds answerTimeout{5000};

    // Starts following the XEmbed tray on the X connection of the running QGuiApplication (none
    // under a platform without one). The StatusNotifier host is not known until followStatusNotifierHost().
    explicit TrayHost(QObject *parent = nullptr);
    ~TrayHost() override;

    // Starts following the StatusNotifier host on bus, once the bus answered. Without a connected
    // bus there is none.
    void followStatusNotifierHost(QDBusConnection bus);

    // The window of the XEmbed tray, 0 while there is none.
    std::uint32_t xembedTray() const { return m_xembedTray; }
    // Whether a StatusNotifier host is registered; std::nullopt until the watcher was first asked
    // (a question not answered in time leaves the last answer standing, and counts as none when
    // there is none yet).
    std::optional<bool> statusNotifierHost() const { return m_statusNotifierHost; }

    // Asks the XEmbed tray to take window in as an icon; false when there is no tray to ask.
    bool dock(QWindow *window) const;
    // Whether the XEmbed tray draws its icons in a visual with an alpha channel; otherwise an icon
    // shows the tray's own background behind it (see useTrayBackground()).
    bool trayDrawsWithAlpha() const;
    // Lets window show its parent's background wherever it draws nothing of its own.
    void useTrayBackground(QWindow *window) const;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

Q_SIGNALS:
    // The XEmbed tray came, went or was replaced, or the StatusNotifier host came or went (or was
    // first known): the icon may belong elsewhere.
    void changed();

private Q_SLOTS:
    void askWatcher();

private:
    void followTraySelection();
    void setStatusNotifierHost(std::optional<bool> host);

    QDBusConnection m_bus{QString()};
    QDBusPendingCallWatcher *m_pending = nullptr;
    bool m_askAgain = false;
    std::optional<bool> m_statusNotifierHost;

    // The screen's tray selection, XCB_NONE while it is not followed.
    std::uint32_t m_traySelection = 0;
    // The response type of XFixes selection events on Qt's connection.
    std::uint8_t m_selectionNotify = 0;
    std::uint32_t m_xembedTray = 0;
};

} // namespace quenmira
