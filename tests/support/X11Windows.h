#pragma once

#include "support/TestSupport.h"

#include <QHash>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

struct _XDisplay; // Xlib's Display

namespace quenmira::testing {

// A connection to the X server on which errors are ignored: a window may be destroyed between
// listing it and asking about it, and Xlib's default handler would end the test there.
class XConnection
{
public:
    explicit XConnection(const QString &display);
    ~XConnection();
    XConnection(const XConnection &) = delete;
    XConnection &operator=(const XConnection &) = delete;

    _XDisplay *display() const { return m_display; }

private:
    void (*m_previous)(); // the error handler before, as Xlib's XErrorHandler
    _XDisplay *m_display;
};

// The viewable top-level window of the X server with this title, or 0.
unsigned long viewableWindowTitled(const QString &display, const QString &title);

// A window property of 32-bit items (windows, cardinals), empty when absent.
QList<unsigned long> longProperty(_XDisplay *x, unsigned long window, const char *name, unsigned long type);

// The titles of the managed windows as the window manager stacks them, bottom first
// (_NET_CLIENT_LIST_STACKING): every window's and a process's own; and the title of the window it
// made active.
struct Stacking {
    QStringList all;
    QStringList titles;
    QString active;
    QHash<QString, unsigned long> windows; // title → client window
};
Stacking stackingOf(const QString &display, qint64 pid);

// Another application's window with this title, mapped at once; activate() makes it the active
// window as a pager does (source 2), which the window manager heeds once it manages the window.
class OtherApplication
{
public:
    OtherApplication(const QString &display, const char *title);
    bool isManaged() const;
    void activate();

private:
    XConnection m_connection;
    unsigned long m_window = 0;
};

// Asks the window on the X display to close, as a window manager's close button does
// (WM_DELETE_WINDOW). False when the display cannot be opened or the event not sent.
bool requestClose(const QString &display, unsigned long window);

// openbox on the X display that env's DISPLAY names, stopped with the object (and with the test
// process). It counts as ready
// once it manages a probe window of its own: it says it is the window manager before it handles
// maps, and a window mapped in between can stay unmanaged for good.
class Openbox
{
public:
    explicit Openbox(const QProcessEnvironment &env, int timeoutMs = kStepTimeoutMs);
    ~Openbox();
    Openbox(const Openbox &) = delete;
    Openbox &operator=(const Openbox &) = delete;

    bool isReady() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }

private:
    ChildProcess m_process;
    QString m_error;
};

// Stands in for a panel's XEmbed tray on an X display: it owns the screen's tray selection with a
// shown window of its own that the window manager leaves alone (and says so to the screen, as
// MANAGER), names a visual for its icons when
// given a depth, and takes in every window that asks to dock as the XEmbed protocol says: into its
// window, told XEMBED_EMBEDDED_NOTIFY, mapped. Its events are handled whenever it is asked
// something. It quits as a panel does, giving its icons back to the screen first, with leave() or
// the object.
class StandInXEmbedTray
{
public:
    // iconDepth: the depth of the visual named for the icons (32: with alpha), 0 to name none.
    explicit StandInXEmbedTray(const QString &display, int iconDepth = 0);
    ~StandInXEmbedTray();
    StandInXEmbedTray(const StandInXEmbedTray &) = delete;
    StandInXEmbedTray &operator=(const StandInXEmbedTray &) = delete;

    bool isReady() const { return m_window != 0; }
    unsigned long window() const { return m_window; }
    // Every window that asked to dock, in order.
    QList<unsigned long> dockRequests();
    // The windows shown in the tray now.
    QList<unsigned long> icons();
    void leave();

private:
    void handleEvents();

    XConnection m_x;
    unsigned long m_window = 0;
    QList<unsigned long> m_requests;
};

} // namespace quenmira::testing
