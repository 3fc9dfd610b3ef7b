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

XConnection::XConnection(const QString &display)
    : m_previous(reinterpret_cast<void (*)()>(XSetErrorHandler([](Display *, XErrorEvent *) { return 0; }))),
      m_display(XOpenDisplay(display.toLocal8Bit().constData()))
{
}

XConnection::~XConnection()
{
    if (m_display)
        XCloseDisplay(m_display); // waits for the server's last errors
    XSetErrorHandler(reinterpret_cast<XErrorHandler>(m_previous));
}

unsigned long viewableWindowTitled(const QString &display, const QString &title)
{
    const XConnection connection(display);
    Display *x = connection.display();
    if (!x)
        return 0;
    unsigned long found = 0;
    for (int screen = 0; screen < ScreenCount(x) && !found; ++screen) {
        for (const Window child : childrenOf(x, RootWindow(x, screen))) {
            XWindowAttributes attributes;
            char *name = nullptr;
            if (XGetWindowAttributes(x, child, &attributes) && attributes.map_state == IsViewable
                && XFetchName(x, child, &name) && name) {
                if (QString::fromUtf8(name) == title)
                    found = child;
                XFree(name);
            }
            if (found)
                break;
        }
    }
    return found;
}

QList<unsigned long> longProperty(Display *x, unsigned long window, const char *name, unsigned long type)
{
    QList<unsigned long> values;
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(x, window, XInternAtom(x, name, False), 0, 4096, False, type, &actualType, &format, &count,
                           &after, &data) == Success && data) {
        if (actualType == type && format == 32)
            for (unsigned long i = 0; i < count; ++i)
                values << reinterpret_cast<unsigned long *>(data)[i];
        XFree(data);
    }
    return values;
}

Stacking stackingOf(const QString &display, qint64 pid)
{
    const XConnection connection(display);
    Display *x = connection.display();
    Stacking result;
    if (!x)
        return result;
    auto titleOf = [x](unsigned long window) {
        QString title;
        char *name = nullptr;
        if (XFetchName(x, window, &name) && name) {
            title = QString::fromUtf8(name);
            XFree(name);
        }
        return title;
    };
    const unsigned long root = DefaultRootWindow(x);
    for (unsigned long window : longProperty(x, root, "_NET_CLIENT_LIST_STACKING", XA_WINDOW)) {
        result.all << titleOf(window);
        result.windows.insert(result.all.last(), window);
        if (longProperty(x, window, "_NET_WM_PID", XA_CARDINAL) == QList<unsigned long>{static_cast<unsigned long>(pid)})
            result.titles << titleOf(window);
    }
    const QList<unsigned long> active = longProperty(x, root, "_NET_ACTIVE_WINDOW", XA_WINDOW);
    if (!active.isEmpty() && active.first())
        result.active = titleOf(active.first());
    return result;
}

OtherApplication::OtherApplication(const QString &display, const char *title) : m_connection(display)
{
    Display *d = m_connection.display();
    if (!d)
        return;
    m_window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 300, 200, 0, 0, 0);
    XStoreName(d, m_window, title);
    XMapWindow(d, m_window);
    XFlush(d);
}

bool OtherApplication::isManaged() const
{
    Display *d = m_connection.display();
    return d && longProperty(d, DefaultRootWindow(d), "_NET_CLIENT_LIST", XA_WINDOW).contains(m_window);
}

void OtherApplication::activate()
{
    Display *d = m_connection.display();
    if (!d)
        return;
    XEvent event = clientMessage(m_window, XInternAtom(d, "_NET_ACTIVE_WINDOW", False), {2, CurrentTime});
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(d);
}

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
    return longProperty(x, DefaultRootWindow(x), "_NET_CLIENT_LIST", XA_WINDOW).contains(window);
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

// Icons are windows of other clients, which may go at any moment: the connection ignores errors.
StandInXEmbedTray::StandInXEmbedTray(const QString &display, int iconDepth) : m_x(display)
{
    Display *x = m_x.display();
    if (!x)
        return;
    const Window root = DefaultRootWindow(x);
    // Shown as a panel's part, which the window manager leaves alone.
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = BlackPixel(x, DefaultScreen(x));
    const Window tray = XCreateWindow(x, root, 0, 0, 200, 32, 0, CopyFromParent, InputOutput, CopyFromParent,
                                      CWOverrideRedirect | CWBackPixel, &attributes);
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
    Display *x = m_x.display();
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
    Display *x = m_x.display();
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
    Display *x = m_x.display();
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
