#include "platform/linux/X11InstanceSelection.h"

#include "foundation/Logging.h"

#include <QSocketNotifier>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace quenmira {

X11InstanceSelection::X11InstanceSelection(const QString &displayName, QObject *parent)
    : QObject(parent), m_requestedName(displayName)
{
}

X11InstanceSelection::~X11InstanceSelection()
{
    delete m_notifier;
    if (m_display)
        XCloseDisplay(m_display); // gives the selections up
}

QString X11InstanceSelection::selectionName(int screen)
{
    return QStringLiteral("_QUENMIRA_S%1").arg(screen);
}

X11InstanceSelection::Outcome X11InstanceSelection::acquire()
{
    if (!m_display) {
        const QByteArray name = m_requestedName.toLocal8Bit();
        m_display = XOpenDisplay(name.isEmpty() ? nullptr : name.constData());
        if (!m_display)
            return Outcome::noDisplay;
        m_displayName = QString::fromLocal8Bit(DisplayString(m_display));
    }
    Display *dpy = m_display;
    const int screens = ScreenCount(dpy);
    if (m_windows.empty()) {
        for (int s = 0; s < screens; ++s) {
            XSetWindowAttributes attributes{};
            attributes.override_redirect = True;
            attributes.event_mask = PropertyChangeMask;
            m_windows.push_back(XCreateWindow(dpy, RootWindow(dpy, s), -1, -1, 1, 1, 0, CopyFromParent, InputOnly,
                                              CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes));
            m_atoms.push_back(XInternAtom(dpy, selectionName(s).toLatin1().constData(), False));
        }
    }

    // A server timestamp for the ownership, as the selection rules ask: a zero-length change of a
    // property of our own window reports one.
    const Atom stamp = XInternAtom(dpy, "_QUENMIRA_TIMESTAMP", False);
    XChangeProperty(dpy, m_windows.front(), stamp, XA_INTEGER, 32, PropModeAppend, nullptr, 0);
    XEvent event;
    XWindowEvent(dpy, m_windows.front(), PropertyChangeMask, &event);
    const Time time = event.xproperty.time;

    XGrabServer(dpy);
    bool free = true;
    for (int s = 0; s < screens && free; ++s)
        free = XGetSelectionOwner(dpy, m_atoms[size_t(s)]) == None;
    if (free)
        for (int s = 0; s < screens; ++s)
            XSetSelectionOwner(dpy, m_atoms[size_t(s)], m_windows[size_t(s)], time);
    XUngrabServer(dpy);
    XSync(dpy, False);
    if (!free)
        return Outcome::ownedByAnother;
    for (int s = 0; s < screens; ++s)
        if (XGetSelectionOwner(dpy, m_atoms[size_t(s)]) != m_windows[size_t(s)])
            return Outcome::ownedByAnother;

    if (!m_notifier) {
        m_notifier = new QSocketNotifier(ConnectionNumber(dpy), QSocketNotifier::Read);
        connect(m_notifier, &QSocketNotifier::activated, this, &X11InstanceSelection::handleEvents);
    }
    return Outcome::acquired;
}

void X11InstanceSelection::handleEvents()
{
    while (XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        if (event.type == SelectionClear) {
            char *name = XGetAtomName(m_display, event.xselectionclear.selection);
            qCCritical(lcLifecycle, "Another program took over the selection %s", name ? name : "?");
            if (name)
                XFree(name);
            Q_EMIT lost();
        } else if (event.type == SelectionRequest) {
            // The selection holds no data: refuse every conversion, so requestors do not wait.
            const XSelectionRequestEvent &request = event.xselectionrequest;
            XEvent reply{};
            reply.xselection.type = SelectionNotify;
            reply.xselection.display = m_display;
            reply.xselection.requestor = request.requestor;
            reply.xselection.selection = request.selection;
            reply.xselection.target = request.target;
            reply.xselection.property = None;
            reply.xselection.time = request.time;
            XSendEvent(m_display, request.requestor, False, NoEventMask, &reply);
            XFlush(m_display);
        }
    }
}

} // namespace quenmira
