/*
 * Claims one X selection per screen for this process and reports when another client takes one
 * away. The first acquire() opens the display and creates an owner window for each screen; it then
 * checks and claims the selections, and on success a notifier feeds handleEvents(). ownerUserId()
 * serves the other outcome by reading the user ID stored on the owner's window. m_windows and
 * m_atoms run in parallel, indexed by screen, and are kept with the connection after a failed
 * claim, so a later attempt reuses them.
 */
#include "platform/linux/X11InstanceSelection.h"

#include "foundation/Logging.h"

#include <QSocketNotifier>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <unistd.h>

namespace quenmira {

namespace {

const char *const userPropertyName = "_QUENMIRA_USER";

// An Xlib error handler is a plain function for the whole process and gets no context of ours, so
// it reports through this flag.
bool propertyReadFailed = false;

int recordFailure(Display *, XErrorEvent *)
{
    propertyReadFailed = true;
    return 0;
}

} // namespace

X11InstanceSelection::X11InstanceSelection(const QString &displayName, QObject *parent)
    : QObject(parent), m_requestedName(displayName)
{
}

X11InstanceSelection::~X11InstanceSelection()
{
    // The notifier has no parent, and it watches the connection's descriptor, so it is deleted
    // here before the connection closes.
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
            // The wait for a timestamp below depends on this mask: without it no property event
            // would arrive and XWindowEvent would block forever.
            attributes.event_mask = PropertyChangeMask;
            m_windows.push_back(XCreateWindow(dpy, RootWindow(dpy, s), -1, -1, 1, 1, 0, CopyFromParent, InputOnly,
                                              CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes));
            m_atoms.push_back(XInternAtom(dpy, selectionName(s).toLatin1().constData(), False));
            // Whose copy this is, for a copy of another user that finds the display taken.
            const unsigned long user = ::getuid();
            // Xlib expects format-32 data as an array of long, which is 8 bytes on 64-bit Linux,
            // so the value must be an unsigned long and not a 32-bit integer.
            XChangeProperty(dpy, m_windows.back(), XInternAtom(dpy, userPropertyName, False), XA_CARDINAL, 32,
                            PropModeReplace, reinterpret_cast<const unsigned char *>(&user), 1);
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
    // All or nothing: if one of two screens is taken, the free one is left unclaimed as well.
    if (free)
        for (int s = 0; s < screens; ++s)
            XSetSelectionOwner(dpy, m_atoms[size_t(s)], m_windows[size_t(s)], time);
    XUngrabServer(dpy);
    // The ungrab may still sit in the output buffer, and other clients are held up until the
    // server gets it.
    XSync(dpy, False);
    if (!free)
        return Outcome::ownedByAnother;
    // XSetSelectionOwner reports no failure, and the server ignores a request whose timestamp does
    // not fit, so ownership is read back before success is reported.
    for (int s = 0; s < screens; ++s)
        if (XGetSelectionOwner(dpy, m_atoms[size_t(s)]) != m_windows[size_t(s)])
            return Outcome::ownedByAnother;

    if (!m_notifier) {
        m_notifier = new QSocketNotifier(ConnectionNumber(dpy), QSocketNotifier::Read);
        connect(m_notifier, &QSocketNotifier::activated, this, &X11InstanceSelection::handleEvents);
    }
    return Outcome::acquired;
}

std::optional<unsigned int> X11InstanceSelection::ownerUserId() const
{
    if (!m_display || m_atoms.empty())
        return std::nullopt;
    // Only the first screen's selection is asked about, so an owner of just another screen's
    // selection gives nothing.
    const Window owner = XGetSelectionOwner(m_display, m_atoms.front());
    if (owner == None)
        return std::nullopt;
    // The owner may go away meanwhile: its error is caught here, not taken for a fatal one.
    XSync(m_display, False);
    // The sync above delivers errors of earlier requests to the previous handler; the one after
    // the read collects its own errors before that handler is put back.
    propertyReadFailed = false;
    const auto previous = XSetErrorHandler(recordFailure);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char *data = nullptr;
    const int status = XGetWindowProperty(m_display, owner, XInternAtom(m_display, userPropertyName, False), 0, 1, False,
                                          XA_CARDINAL, &type, &format, &count, &remaining, &data);
    XSync(m_display, False);
    XSetErrorHandler(previous);
    std::optional<unsigned int> user;
    if (status == Success && !propertyReadFailed && type == XA_CARDINAL && format == 32 && count == 1 && data)
        user = static_cast<unsigned int>(*reinterpret_cast<const unsigned long *>(data));
    // Xlib can allocate the buffer even when the property is empty or of another type, so freeing
    // it does not depend on the checks above.
    if (data)
        XFree(data);
    return user;
}

void X11InstanceSelection::handleEvents()
{
    // The queue is emptied completely, because the notifier does not report events that Xlib has
    // already read from the socket.
    while (XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        if (event.type == SelectionClear) {
            char *name = XGetAtomName(m_display, event.xselectionclear.selection);
            qCCritical(lcLifecycle, "Another program took over the selection %s", name ? name : "?");
            if (name)
                XFree(name);
            // Emitted for each selection lost, so a takeover of two screens signals twice.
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
            // None as the property is how a SelectionNotify tells the requestor that the
            // conversion was refused.
            reply.xselection.property = None;
            reply.xselection.time = request.time;
            XSendEvent(m_display, request.requestor, False, NoEventMask, &reply);
            XFlush(m_display);
        }
    }
}

} // namespace quenmira
