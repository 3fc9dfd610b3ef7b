/*
 * Keeps the identity of the application behind the active X11 window and signals when it changes.
 * The constructor opens the connection, interns the atoms, subscribes to property changes on the
 * root window and reads the first value. After that the socket notifier calls readEvents(), which
 * drains the queue, reads the active window again and has identify() match it against the desktop
 * entries. Everything depends on m_connection: it is null in a Wayland session, without a display
 * and after the connection is lost, and m_current is then empty.
 */
#include "platform/linux/X11FrontmostApplicationProvider.h"

#include "foundation/Logging.h"

#include <QFileInfo>
#include <QSocketNotifier>
#include <QSysInfo>

#include <xcb/xcb.h>

#include <cstdlib>

namespace quenmira {

namespace {

DesktopEntryIndex makeIndex(const X11FrontmostApplicationProvider::Options &options)
{
    return DesktopEntryIndex(options.applicationDirectories.isEmpty()
                                 ? DesktopEntryIndex::defaultApplicationDirectories(options.environment)
                                 : options.applicationDirectories);
}

bool isWaylandSession(const QProcessEnvironment &environment)
{
    // Either variable is enough. DISPLAY is often set in such a session as well, for XWayland, so
    // being able to connect would not tell the two apart.
    return !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty()
        || environment.value(QStringLiteral("XDG_SESSION_TYPE")).compare(u"wayland", Qt::CaseInsensitive) == 0;
}

// A property request whose reply is read later; the reply is freed with the object.
struct PropertyReply
{
    xcb_get_property_reply_t *reply = nullptr;
    PropertyReply(xcb_connection_t *c, xcb_get_property_cookie_t cookie)
    {
        // On failure the reply is null and the error is allocated by xcb for the caller to free.
        // The accessors go through has(), so a failed request reads as an absent property.
        xcb_generic_error_t *error = nullptr;
        reply = xcb_get_property_reply(c, cookie, &error);
        std::free(error); // e.g. BadWindow: the window went away meanwhile
    }
    ~PropertyReply() { std::free(reply); }
    PropertyReply(const PropertyReply &) = delete;
    PropertyReply &operator=(const PropertyReply &) = delete;

    // An absent property still brings a reply, with format 0, and one of another type than
    // requested comes without its value, so a non-null reply alone proves nothing.
    bool has(int format) const { return reply && reply->format == format && xcb_get_property_value_length(reply) > 0; }
    QByteArray bytes() const
    {
        if (!has(8))
            return {};
        return QByteArray(static_cast<const char *>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
    }
    std::optional<std::uint32_t> cardinal() const
    {
        if (!has(32))
            return std::nullopt;
        return *static_cast<const std::uint32_t *>(xcb_get_property_value(reply));
    }
};

xcb_get_property_cookie_t requestProperty(xcb_connection_t *c, std::uint32_t window, std::uint32_t atom,
                                          std::uint32_t type, std::uint32_t longLength = 1024)
{
    // The first 0 leaves the property in place after reading. The length counts 32-bit units: the
    // default 1024 reads at most 4096 bytes, and a longer value is cut there.
    return xcb_get_property(c, 0, window, atom, type, 0, longLength);
}

} // namespace

X11FrontmostApplicationProvider::X11FrontmostApplicationProvider(QObject *parent)
    : X11FrontmostApplicationProvider(Options{}, parent)
{
}

X11FrontmostApplicationProvider::X11FrontmostApplicationProvider(Options options, QObject *parent)
    : FrontmostApplicationProviding(parent)
    , m_entries(makeIndex(options))
{
    if (isWaylandSession(options.environment)) {
        qCInfo(lcLifecycle, "No frontmost application in a Wayland session: excluded applications are inactive");
        return;
    }
    const QByteArray display = options.displayName.toLocal8Bit();
    xcb_connection_t *c = xcb_connect(display.isEmpty() ? nullptr : display.constData(), nullptr);
    if (xcb_connection_has_error(c)) {
        // xcb_connect returns an object even when it fails, and that object has to be released
        // too.
        xcb_disconnect(c);
        qCInfo(lcLifecycle, "No X display to read the frontmost application from: excluded applications are inactive");
        return;
    }
    m_connection = c;
    m_root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;

    const char *names[] = {"_NET_ACTIVE_WINDOW", "_NET_WM_PID", "_GTK_APPLICATION_ID", "UTF8_STRING"};
    std::uint32_t *atoms[] = {&m_activeWindowAtom, &m_pidAtom, &m_gtkApplicationIdAtom, &m_utf8StringAtom};
    xcb_intern_atom_cookie_t cookies[4];
    // All requests go out before the first reply is awaited, so the four atoms cost one round
    // trip. The two arrays above must keep the same order.
    for (int i = 0; i < 4; ++i)
        cookies[i] = xcb_intern_atom(c, 0, std::uint16_t(qstrlen(names[i])), names[i]);
    for (int i = 0; i < 4; ++i) {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(c, cookies[i], nullptr);
        *atoms[i] = reply ? reply->atom : std::uint32_t(XCB_ATOM_NONE);
        std::free(reply);
    }

    // Property changes on the root window tell us when the window manager activates another window.
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // Subscribing comes before the first read of the active window, so a change between the two
    // still arrives as an event.
    xcb_change_window_attributes(c, m_root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);

    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(c), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &X11FrontmostApplicationProvider::readEvents);

    // The application in front at start; not an activation.
    refreshActiveWindow();
    // Events that arrived while replies were awaited already sit in xcb's queue, where the
    // notifier does not see them. Nobody can be connected to the signal yet, so a change found
    // here shows only in m_current.
    readEvents();
}

X11FrontmostApplicationProvider::~X11FrontmostApplicationProvider()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

void X11FrontmostApplicationProvider::disconnectFromServer()
{
    qCInfo(lcLifecycle, "The X connection for the frontmost application was lost: excluded applications are inactive");
    delete m_notifier;
    m_notifier = nullptr;
    xcb_disconnect(m_connection);
    m_connection = nullptr;
    // The state is cleared before the signal, so a listener that asks isAvailable() or
    // frontmostApplication() sees the final values. With no application in front nothing has
    // changed, and nothing is signalled.
    if (m_current) {
        m_current.reset();
        Q_EMIT applicationActivated(m_current);
    }
}

void X11FrontmostApplicationProvider::readEvents()
{
    // Replies read while identifying a window can leave events queued without the socket becoming
    // readable again, so keep draining until a pass finds no change of the active window.
    while (m_connection) {
        // Changes queued together collapse into one lookup: after three quick switches the flag is
        // set once and only the window active now is identified.
        bool activeWindowChanged = false;
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            // The top bit marks events sent by another client with SendEvent; masking it leaves
            // the plain event type.
            if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
                const auto *notify = reinterpret_cast<xcb_property_notify_event_t *>(event);
                if (notify->window == m_root && notify->atom == m_activeWindowAtom)
                    activeWindowChanged = true;
            }
            std::free(event);
        }
        // A null event means either an empty queue or a broken connection, so the two are told
        // apart here.
        if (xcb_connection_has_error(m_connection)) {
            disconnectFromServer();
            return;
        }
        if (!activeWindowChanged)
            return;

        // Kept for comparison: moving between two windows that resolve to an equal identity is not
        // signalled.
        const std::optional<FrontmostApplicationIdentity> previous = m_current;
        refreshActiveWindow();
        if (m_current != previous)
            Q_EMIT applicationActivated(m_current);
    }
}

void X11FrontmostApplicationProvider::refreshActiveWindow()
{
    if (!m_connection)
        return;
    const PropertyReply active(m_connection, requestProperty(m_connection, m_root, m_activeWindowAtom, XCB_ATOM_WINDOW, 1));
    const std::optional<std::uint32_t> window = active.cardinal();
    // A missing property and the value None both mean that no window is active, which leaves
    // m_current empty.
    m_current = (window && *window != XCB_WINDOW_NONE) ? identify(*window) : std::nullopt;
}

std::optional<FrontmostApplicationIdentity> X11FrontmostApplicationProvider::identify(std::uint32_t window)
{
    xcb_connection_t *c = m_connection;
    // Ask for everything at once: one round trip.
    const auto gtkCookie = requestProperty(c, window, m_gtkApplicationIdAtom, m_utf8StringAtom);
    const auto classCookie = requestProperty(c, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
    const auto pidCookie = requestProperty(c, window, m_pidAtom, XCB_ATOM_CARDINAL, 1);
    // This property may be of type STRING or another text type, so any type is accepted; bytes()
    // still insists on format 8.
    const auto machineCookie = requestProperty(c, window, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_ANY);
    const PropertyReply gtk(c, gtkCookie);
    const PropertyReply wmClass(c, classCookie);
    const PropertyReply pid(c, pidCookie);
    const PropertyReply machine(c, machineCookie);

    FrontmostApplicationIdentity identity;
    const std::optional<std::uint32_t> processId = pid.cardinal();
    // The property is unsigned: a value above 2147483647 would turn negative in the qint32, so it
    // is ignored.
    if (processId && *processId <= std::uint32_t(INT32_MAX))
        identity.processIdentifier = qint32(*processId);

    // WM_CLASS holds two NUL-terminated strings: the instance name, then the class name.
    const QList<QByteArray> classParts = wmClass.bytes().split('\0');
    // "xterm\0XTerm\0" splits into "xterm", "XTerm" and an empty tail. An absent property splits
    // into a single empty part, so both names come out empty.
    const QString instanceName = classParts.size() > 0 ? QString::fromLocal8Bit(classParts.at(0)) : QString();
    const QString className = classParts.size() > 1 ? QString::fromLocal8Bit(classParts.at(1)) : QString();

    std::optional<DesktopEntry> entry = m_entries.entryForId(QString::fromUtf8(gtk.bytes()));
    if (!entry)
        entry = m_entries.entryForWindowClass(instanceName, className);
    if (!entry && identity.processIdentifier > 0) {
        // A pid set by a client on another machine says nothing about our /proc.
        const QByteArray host = machine.bytes();
        // A window that names no machine is taken as local.
        const bool local = host.isEmpty() || QString::fromLocal8Bit(host) == QSysInfo::machineHostName();
        if (local) {
            // The link target is empty when the process has ended or its link may not be read, and
            // the window then stays without an entry.
            const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(identity.processIdentifier)).symLinkTarget();
            if (!exe.isEmpty())
                entry = m_entries.entryForExecutable(exe);
        }
    }

    if (entry) {
        identity.bundleIdentifier = entry->id;
        identity.localizedName = entry->name;
    } else if (!className.isEmpty()) {
        identity.localizedName = className;
    }
    return identity;
}

} // namespace quenmira
