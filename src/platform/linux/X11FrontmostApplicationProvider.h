#pragma once

#include "dailycycle/FrontmostApplicationProviding.h"
#include "platform/linux/DesktopEntryIndex.h"

#include <QProcessEnvironment>
#include <QStringList>

#include <cstdint>
#include <memory>

class QSocketNotifier;
struct xcb_connection_t;

namespace quenmira {

// The frontmost application of an X11 desktop: the window manager's _NET_ACTIVE_WINDOW on the root
// window, followed through property-change events on a connection of our own (its socket watched on
// the main thread, nothing polled). The active window is mapped to its application's desktop entry
// by _GTK_APPLICATION_ID, then WM_CLASS (StartupWMClass, then the entry's file name), then the
// executable of its _NET_WM_PID against the entries' Exec. The desktop-file ID is the bundle
// identifier and the entry's Name the localized name.
//
// In a Wayland session, or when no X display can be opened, there is no source: no application is
// ever frontmost (so excluded applications never apply), which is logged once.
class X11FrontmostApplicationProvider final : public FrontmostApplicationProviding
{
    Q_OBJECT
public:
    struct Options
    {
        QString displayName;                   // empty: $DISPLAY
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        QStringList applicationDirectories;    // empty: the XDG applications folders of environment
    };

    // Production: $DISPLAY, this process's environment and its XDG applications folders.
    explicit X11FrontmostApplicationProvider(QObject *parent = nullptr);
    explicit X11FrontmostApplicationProvider(Options options, QObject *parent = nullptr);
    ~X11FrontmostApplicationProvider() override;

    std::optional<FrontmostApplicationIdentity> frontmostApplication() const override { return m_current; }

    // Whether an X connection follows the active window.
    bool isAvailable() const { return m_connection != nullptr; }

private:
    void readEvents();
    void refreshActiveWindow();
    std::optional<FrontmostApplicationIdentity> identify(std::uint32_t window);
    void disconnectFromServer();

    xcb_connection_t *m_connection = nullptr;
    std::uint32_t m_root = 0;
    std::uint32_t m_activeWindowAtom = 0;
    std::uint32_t m_pidAtom = 0;
    std::uint32_t m_gtkApplicationIdAtom = 0;
    std::uint32_t m_utf8StringAtom = 0;
    QSocketNotifier *m_notifier = nullptr;
    DesktopEntryIndex m_entries;
    std::optional<FrontmostApplicationIdentity> m_current;
};

} // namespace quenmira
