#include "support/X11Windows.h"

#include <QDeadlineTimer>
#include <QTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <initializer_list>
#include <utility>

namespace quenmira::testing {

namespace {

// A client message of 32-bit values to window.
XEvent clientMessage(Window window, Atom type, std::initializer_list<long> values)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    int i = 0;
    for (const long value : values)
        event.xclient.data.l[i++] = value;
    return event;
}

} // namespace

bool requestClose(const QString &display, unsigned long window)
{
    Display *x = XOpenDisplay(display.toLocal8Bit().constData());
    if (!x)
        return false;
    XEvent event = clientMessage(window, XInternAtom(x, "WM_PROTOCOLS", False),
                                 {long(XInternAtom(x, "WM_DELETE_WINDOW", False)), CurrentTime});
    const Status sent = XSendEvent(x, window, False, NoEventMask, &event);
    XFlush(x);
    XCloseDisplay(x);
    return sent != 0;
}

namespace {

// Whether the window manager lists the window among the windows it manages.
bool isManaged(Display *x, Window window)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(x, DefaultRootWindow(x), XInternAtom(x, "_NET_CLIENT_LIST", False), 0, 4096, False,
                           XA_WINDOW, &type, &format, &count, &after, &data)
            != Success
        || !data)
        return false;
    bool found = false;
    if (type == XA_WINDOW && format == 32) {
        const auto *windows = reinterpret_cast<const unsigned long *>(data);
        for (unsigned long i = 0; i < count && !found; ++i)
            found = windows[i] == window;
    }
    XFree(data);
    return found;
}

} // namespace

Openbox::Openbox(const QProcessEnvironment &env, int timeoutMs)
{
    m_process.setProcessEnvironment(env);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    if (!m_process.waitForStarted(kStepTimeoutMs)) {
        m_error = QStringLiteral("openbox did not start: ") + m_process.errorString();
        return;
    }
    const QString displayName = env.value(QStringLiteral("DISPLAY"));
    Display *x = XOpenDisplay(displayName.toLocal8Bit().constData());
    if (!x) {
        m_error = QStringLiteral("no connection to %1").arg(displayName);
        return;
    }
    // A probe that was mapped too early is never managed: a new one is mapped every second.
    const QDeadlineTimer deadline(timeoutMs);
    bool managed = false;
    while (!managed && !deadline.hasExpired()) {
        const Window probe = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 10, 10, 0, 0, 0);
        XMapWindow(x, probe);
        XFlush(x);
        managed = QTest::qWaitFor([&] { return isManaged(x, probe); }, 1000);
        XDestroyWindow(x, probe);
        XFlush(x);
    }
    XCloseDisplay(x);
    if (!managed)
        m_error = QStringLiteral("openbox did not take the display %1").arg(displayName);
}

Openbox::~Openbox()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(kStepTimeoutMs))
        m_process.kill();
    m_process.waitForFinished(kStepTimeoutMs);
}

struct StandInXEmbedTray::Connection {
    Display *x = nullptr;
    ~Connection()
    {
        if (x)
            XCloseDisplay(x);
    }
};

namespace {

// Icons are windows of other clients, which may go at any moment: their errors are expected.
int ignoreErrors(Display *, XErrorEvent *)
{
    return 0;
}

// The children of a window, bottom first.
QList<Window> childrenOf(Display *x, Window window)
{
    QList<Window> windows;
    Window root = 0;
    Window parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(x, window, &root, &parent, &children, &count))
        return windows;
    for (unsigned int i = 0; i < count; ++i)
        windows.append(children[i]);
    if (children)
        XFree(children);
    return windows;
}

} // namespace

StandInXEmbedTray::StandInXEmbedTray(const QString &display, int iconDepth) : m_x(std::make_unique<Connection>())
{
    m_x->x = XOpenDisplay(display.toLocal8Bit().constData());
    if (!m_x->x)
        return;
    XSetErrorHandler(ignoreErrors);
    Display *x = m_x->x;
    const Window root = DefaultRootWindow(x);
    const Window tray = XCreateSimpleWindow(x, root, 0, 0, 200, 32, 0, 0, 0);
    XMapWindow(x, tray);
    if (iconDepth) {
        XVisualInfo visual{};
        if (XMatchVisualInfo(x, DefaultScreen(x), iconDepth, TrueColor, &visual)) {
            const long id = long(visual.visualid);
            XChangeProperty(x, tray, XInternAtom(x, "_NET_SYSTEM_TRAY_VISUAL", False), XA_VISUALID, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char *>(&id), 1);
        }
    }
    const Atom selection = XInternAtom(x, "_NET_SYSTEM_TRAY_S0", False);
    XSetSelectionOwner(x, selection, tray, CurrentTime);
    XEvent manager = clientMessage(root, XInternAtom(x, "MANAGER", False), {CurrentTime, long(selection), long(tray)});
    XSendEvent(x, root, False, StructureNotifyMask, &manager);
    XSync(x, False);
    m_window = tray;
}

StandInXEmbedTray::~StandInXEmbedTray()
{
    leave();
}

void StandInXEmbedTray::handleEvents()
{
    Display *x = m_x->x;
    if (!x || !m_window)
        return;
    const Atom opcode = XInternAtom(x, "_NET_SYSTEM_TRAY_OPCODE", False);
    while (XPending(x)) {
        XEvent event;
        XNextEvent(x, &event);
        if (event.type != ClientMessage || event.xclient.message_type != opcode || event.xclient.data.l[1] != 0)
            continue; // SYSTEM_TRAY_REQUEST_DOCK only
        const auto icon = Window(event.xclient.data.l[2]);
        m_requests.append(icon);
        XReparentWindow(x, icon, m_window, 0, 0);
        // XEMBED_EMBEDDED_NOTIFY (0), from this tray, protocol version 0.
        XEvent embedded = clientMessage(icon, XInternAtom(x, "_XEMBED", False), {CurrentTime, 0, 0, long(m_window), 0});
        XSendEvent(x, icon, False, NoEventMask, &embedded);
        XMapWindow(x, icon);
    }
    XSync(x, False);
}

QList<unsigned long> StandInXEmbedTray::dockRequests()
{
    handleEvents();
    return m_requests;
}

QList<unsigned long> StandInXEmbedTray::icons()
{
    handleEvents();
    QList<unsigned long> shown;
    Display *x = m_x->x;
    if (!x || !m_window)
        return shown;
    for (const Window child : childrenOf(x, m_window)) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(x, child, &attributes) && attributes.map_state == IsViewable)
            shown.append(child);
    }
    return shown;
}

void StandInXEmbedTray::leave()
{
    Display *x = m_x->x;
    if (!x || !m_window)
        return;
    handleEvents();
    // As a panel that quits: its icons go back to the screen, unmapped, and its window goes.
    for (const Window child : childrenOf(x, m_window)) {
        XUnmapWindow(x, child);
        XReparentWindow(x, child, DefaultRootWindow(x), 0, 0);
    }
    XDestroyWindow(x, std::exchange(m_window, 0));
    XSync(x, False);
}

} // namespace quenmira::testing
