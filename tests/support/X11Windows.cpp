#include "support/X11Windows.h"

#include <QDeadlineTimer>
#include <QTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace quenmira::testing {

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
        Window root = 0, parent = 0;
        Window *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(x, RootWindow(x, screen), &root, &parent, &children, &count))
            continue;
        for (unsigned int i = 0; i < count && !found; ++i) {
            XWindowAttributes attributes;
            char *name = nullptr;
            if (XGetWindowAttributes(x, children[i], &attributes) && attributes.map_state == IsViewable
                && XFetchName(x, children[i], &name) && name) {
                if (QString::fromUtf8(name) == title)
                    found = children[i];
                XFree(name);
            }
        }
        if (children)
            XFree(children);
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
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = m_window;
    event.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(d);
}

bool requestClose(const QString &display, unsigned long window)
{
    Display *x = XOpenDisplay(display.toLocal8Bit().constData());
    if (!x)
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(x, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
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

} // namespace quenmira::testing
