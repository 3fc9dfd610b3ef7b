#pragma once

#include "support/TestSupport.h"

#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <memory>

namespace quenmira::testing {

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
// shown window of its own (and says so to the screen, as MANAGER), names a visual for its icons when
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

    struct Connection;
    std::unique_ptr<Connection> m_x;
    unsigned long m_window = 0;
    QList<unsigned long> m_requests;
};

} // namespace quenmira::testing
