#include "support/X11Windows.h"

#include <QDeadlineTimer>
#include <QTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace quenmira::testing {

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

} // namespace quenmira::testing
