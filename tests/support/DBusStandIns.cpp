#include "support/DBusStandIns.h"

#include <QDBusConnectionInterface>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFile>

namespace quenmira::testing {

// Writes a bus configuration into the temporary folder, starts the daemon with it and reads back
// the address. Nothing is thrown: a step that fails leaves its reason in m_error, and the early
// returns leave no address to connect to.
PrivateDBus::PrivateDBus(Kind kind)
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) {
        m_error = file.errorString();
        return;
    }
    file.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                              " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                              "<busconfig>\n"
                              "  <type>%1</type>\n"
                              "  <listen>unix:dir=%2</listen>\n"
                              "  <auth>EXTERNAL</auth>\n"
                              "  <policy context=\"default\">\n"
                              "    <allow user=\"*\"/>\n"
                              "    <allow own=\"*\"/>\n"
                              "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                              "    <allow eavesdrop=\"true\"/>\n"
                              "  </policy>\n"
                              "</busconfig>\n")
                   .arg(kind == Kind::system ? QStringLiteral("system") : QStringLiteral("session"), m_dir.path())
                   .toUtf8());
    // Closing flushes the text to disk, which must happen before the daemon reads it.
    file.close();
    // The daemon's error output goes to the test's own, while standard output stays readable here
    // for the address.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // With --nofork the daemon remains this QProcess's child, so the destructor can stop it;
    // --print-address=1 writes the address to standard output.
    m_process.start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--config-file=") + config, QStringLiteral("--print-address=1"), QStringLiteral("--nofork")});
    if (!m_process.waitForStarted(kStepTimeoutMs)) {
        m_error = QStringLiteral("dbus-daemon did not start: ") + m_process.errorString();
        return;
    }
    // Test setup: the daemon prints its address once it listens.
    QByteArray out;
    // The address may come in pieces, so reading goes on until the line is complete. A timeout or
    // the daemon's exit ends the loop as well, and an empty result is then reported as an error.
    while (!out.contains('\n') && m_process.waitForReadyRead(kStepTimeoutMs))
        out += m_process.readAllStandardOutput();
    m_address = QString::fromUtf8(out).trimmed();
    if (m_address.isEmpty())
        m_error = QStringLiteral("dbus-daemon printed no address");
}

// Asks the daemon to quit and kills it if it is still running after the timeout. The last wait
// reaps it after a kill, so that QProcess is not destroyed with a running child.
PrivateDBus::~PrivateDBus()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(kStepTimeoutMs))
            m_process.kill();
        m_process.waitForFinished(kStepTimeoutMs);
    }
}

// The name is Qt's key for the connection, not a bus name. A name already in use returns the
// existing connection, so two separate peers need two names.
QDBusConnection PrivateDBus::connect(const QString &name) const
{
    return QDBusConnection::connectToBus(m_address, name);
}

namespace {

const QString kLogind = QStringLiteral("org.freedesktop.login1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSession = QStringLiteral("org.freedesktop.login1.Session");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

} // namespace

StandInLogind::StandInLogind(QDBusConnection connection) : m_connection(std::move(connection))
{
    // SubPath delivers calls for paths below the manager here too. The object comes before the
    // name, so a client that sees the service appear already finds it answering.
    m_registered = m_connection.registerVirtualObject(kManagerPath, this, QDBusConnection::SubPath)
                   && m_connection.registerService(kLogind);
}

StandInLogind::~StandInLogind()
{
    m_connection.unregisterService(kLogind);
    m_connection.unregisterObject(kManagerPath, QDBusConnection::UnregisterTree);
}

// In logind's protocol true announces the coming sleep and false the return from it.
void StandInLogind::sendPrepareForSleep(bool start)
{
    QDBusMessage signal = QDBusMessage::createSignal(kManagerPath, kManager, QStringLiteral("PrepareForSleep"));
    signal << start;
    m_connection.send(signal);
}

void StandInLogind::setSessionActive(bool active)
{
    // The state changes before the signal leaves, so a client that reacts by reading the property
    // gets the new value.
    m_active = active;
    QDBusMessage signal = QDBusMessage::createSignal(sessionPath(), kProperties, QStringLiteral("PropertiesChanged"));
    signal << kSession << QVariantMap{{QStringLiteral("Active"), active}} << QStringList();
    m_connection.send(signal);
}

// Names Active as invalidated without giving its value, so a client has to fetch it with Get,
// which answers with the unchanged m_active.
void StandInLogind::invalidateSessionActive()
{
    QDBusMessage signal = QDBusMessage::createSignal(sessionPath(), kProperties, QStringLiteral("PropertiesChanged"));
    signal << kSession << QVariantMap() << QStringList{QStringLiteral("Active")};
    m_connection.send(signal);
}

QString StandInLogind::introspect(const QString &) const
{
    return {};
}

// Returning false leaves the message to Qt; true means it has been answered here. Calls are
// matched by path, interface and member together.
bool StandInLogind::handleMessage(const QDBusMessage &message, const QDBusConnection &connection)
{
    // Introspection is answered by Qt from introspect().
    if (message.type() != QDBusMessage::MethodCallMessage
        || message.interface() == QLatin1String("org.freedesktop.DBus.Introspectable"))
        return false;
    // Recorded before the call is matched, so refused calls appear in the list as well, for
    // example "org.freedesktop.login1.Manager.GetSession".
    calls << message.interface() + QLatin1Char('.') + message.member();
    // Both lookups lead to the one session, whatever process or session ID was asked for.
    if (message.path() == kManagerPath && message.interface() == kManager
        && (message.member() == QLatin1String("GetSessionByPID") || message.member() == QLatin1String("GetSession"))) {
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(sessionPath()))));
        return true;
    }
    // Get carries the interface and then the property name. value(1) gives an invalid variant when
    // the argument is absent, so a short call falls through to the error below.
    if (message.path() == sessionPath() && message.interface() == kProperties && message.member() == QLatin1String("Get")
        && message.arguments().value(1).toString() == QLatin1String("Active")) {
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(m_active))));
        return true;
    }
    // An explicit error lets the caller go on at once instead of waiting for its timeout.
    connection.send(message.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("not stood in for")));
    return true;
}

namespace {

const QString kNotificationsService = QStringLiteral("org.freedesktop.Notifications");
const QString kNotificationsPath = QStringLiteral("/org/freedesktop/Notifications");

} // namespace

StandInNotifications::StandInNotifications(QDBusConnection connection) : m_connection(std::move(connection))
{
    // Registered without SubPath, so only this exact path is handled.
    m_registered = m_connection.registerVirtualObject(kNotificationsPath, this)
                   && m_connection.registerService(kNotificationsService);
}

StandInNotifications::~StandInNotifications()
{
    m_connection.unregisterService(kNotificationsService);
    m_connection.unregisterObject(kNotificationsPath);
}

QString StandInNotifications::introspect(const QString &) const
{
    // Lists the eight input arguments of Notify and the returned ID, for clients that look up a
    // method's signature before calling it.
    return QStringLiteral("<interface name=\"org.freedesktop.Notifications\"><method name=\"Notify\">"
                          "<arg type=\"s\" direction=\"in\"/><arg type=\"u\" direction=\"in\"/>"
                          "<arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
                          "<arg type=\"s\" direction=\"in\"/><arg type=\"as\" direction=\"in\"/>"
                          "<arg type=\"a{sv}\" direction=\"in\"/><arg type=\"i\" direction=\"in\"/>"
                          "<arg type=\"u\" direction=\"out\"/></method></interface>");
}

bool StandInNotifications::handleMessage(const QDBusMessage &message, const QDBusConnection &connection)
{
    if (message.type() != QDBusMessage::MethodCallMessage
        || message.interface() == QLatin1String("org.freedesktop.DBus.Introspectable"))
        return false;
    if (message.member() != QLatin1String("Notify")) {
        connection.send(message.createErrorReply(QDBusError::UnknownMethod, message.member()));
        return true;
    }
    // The summary is the fourth argument of Notify, after the application name, the replaced ID
    // and the icon.
    summaries << message.arguments().value(3).toString();
    // The ID is the length of the list after adding: the first notification gets 1, the second 2.
    // The ID to replace is ignored, so a replacement is recorded as another entry.
    connection.send(message.createReply(QVariant::fromValue(uint(summaries.size()))));
    return true;
}

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");

} // namespace

StandInStatusNotifierWatcher::StandInStatusNotifierWatcher(QDBusConnection connection, bool hostRegistered)
    : m_connection(std::move(connection)), m_hostRegistered(hostRegistered)
{
    m_registered = m_connection.registerVirtualObject(kWatcherPath, this) && m_connection.registerService(kWatcherService);
}

StandInStatusNotifierWatcher::~StandInStatusNotifierWatcher()
{
    m_connection.unregisterService(kWatcherService);
    m_connection.unregisterObject(kWatcherPath);
}

// Plays a tray host that appears late: the state is set first, so a client that asks again on the
// signal is told true.
void StandInStatusNotifierWatcher::registerHost()
{
    m_hostRegistered = true;
    m_connection.send(QDBusMessage::createSignal(kWatcherPath, kWatcherService, QStringLiteral("StatusNotifierHostRegistered")));
}

QString StandInStatusNotifierWatcher::introspect(const QString &) const
{
    return QStringLiteral("<interface name=\"org.kde.StatusNotifierWatcher\">"
                          "<method name=\"RegisterStatusNotifierItem\"><arg name=\"service\" type=\"s\" direction=\"in\"/></method>"
                          "<method name=\"RegisterStatusNotifierHost\"><arg name=\"service\" type=\"s\" direction=\"in\"/></method>"
                          "<property name=\"RegisteredStatusNotifierItems\" type=\"as\" access=\"read\"/>"
                          "<property name=\"IsStatusNotifierHostRegistered\" type=\"b\" access=\"read\"/>"
                          "<property name=\"ProtocolVersion\" type=\"i\" access=\"read\"/>"
                          "<signal name=\"StatusNotifierItemRegistered\"><arg type=\"s\"/></signal>"
                          "<signal name=\"StatusNotifierItemUnregistered\"><arg type=\"s\"/></signal>"
                          "<signal name=\"StatusNotifierHostRegistered\"/>"
                          "</interface>");
}

// Handles property reads first, then the two registration methods, and refuses the rest with an
// error.
bool StandInStatusNotifierWatcher::handleMessage(const QDBusMessage &message, const QDBusConnection &connection)
{
    // Introspection is answered by Qt from introspect().
    if (message.type() != QDBusMessage::MethodCallMessage
        || message.interface() == QLatin1String("org.freedesktop.DBus.Introspectable"))
        return false;
    const QString member = message.member();
    if (message.interface() == kProperties && (member == QLatin1String("Get") || member == QLatin1String("GetAll"))) {
        // GetAll includes the host property, so it counts as asking for it.
        const bool asksHost = member == QLatin1String("GetAll")
                              || message.arguments().value(1).toString() == QLatin1String("IsStatusNotifierHostRegistered");
        // Answers queued in hostAnswers are used up one per question about the host, and after
        // them m_hostRegistered applies. With false and true queued, the first question gets
        // false, the second true and the third the real state. A Get for another property takes
        // nothing from the queue.
        const bool host = asksHost && !hostAnswers.isEmpty() ? hostAnswers.takeFirst() : m_hostRegistered;
        const QVariantMap all{{QStringLiteral("RegisteredStatusNotifierItems"), items},
                              {QStringLiteral("IsStatusNotifierHostRegistered"), host},
                              {QStringLiteral("ProtocolVersion"), 0}};
        if (member == QLatin1String("GetAll")) {
            ++hostQuestions;
            connection.send(message.createReply(all));
        } else {
            const QString name = message.arguments().value(1).toString();
            // The comparison adds 1 for the host property and 0 for others, so hostQuestions
            // counts questions about the host alone.
            hostQuestions += name == QLatin1String("IsStatusNotifierHostRegistered");
            if (!all.contains(name))
                connection.send(message.createErrorReply(QDBusError::UnknownProperty, name));
            else
                connection.send(message.createReply(QVariant::fromValue(QDBusVariant(all.value(name)))));
        }
        return true;
    }
    if (member == QLatin1String("RegisterStatusNotifierItem")) {
        QString service = message.arguments().value(0).toString();
        // An item may register with an object path instead of a service name. It is then listed
        // under its sender's unique bus name: "/StatusNotifierItem" sent by ":1.5" is stored as
        // ":1.5".
        if (service.startsWith(QLatin1Char('/')))
            service = message.service();
        items << service;
        connection.send(message.createReply());
        // Emitted after the list is updated and the reply sent, so a slot connected directly sees
        // the item in the list.
        Q_EMIT itemRegistered(service);
        return true;
    }
    // Accepted, but without effect on the host state, which the test controls through the
    // constructor, registerHost() and hostAnswers.
    if (member == QLatin1String("RegisterStatusNotifierHost")) {
        connection.send(message.createReply());
        return true;
    }
    connection.send(message.createErrorReply(QDBusError::UnknownMethod, member));
    return true;
}

namespace {

const QString kGeoClue = QStringLiteral("org.freedesktop.GeoClue2");
const QString kGeoCluePath = QStringLiteral("/org/freedesktop/GeoClue2");
const QString kGeoClueManagerPath = QStringLiteral("/org/freedesktop/GeoClue2/Manager");
const QString kGeoClueManager = QStringLiteral("org.freedesktop.GeoClue2.Manager");
const QString kGeoClueClient = QStringLiteral("org.freedesktop.GeoClue2.Client");
const QString kGeoClueLocation = QStringLiteral("org.freedesktop.GeoClue2.Location");

} // namespace

StandInGeoClue::StandInGeoClue(QDBusConnection connection) : m_connection(std::move(connection))
{
    // One object serves the manager, client and location paths, which all lie below this one;
    // handleMessage() tells them apart by path.
    m_registered = m_connection.registerVirtualObject(kGeoCluePath, this, QDBusConnection::SubPath)
                   && m_connection.registerService(kGeoClue);
}

StandInGeoClue::~StandInGeoClue()
{
    m_connection.unregisterService(kGeoClue);
    m_connection.unregisterObject(kGeoCluePath, QDBusConnection::UnregisterTree);
}

// Numbers are not reused, so the path of a deleted client never comes to mean a new one.
QString StandInGeoClue::newClient()
{
    const QString path = kGeoCluePath + QStringLiteral("/Client/") + QString::number(m_nextClient++);
    m_clients << path;
    return path;
}

// Reaches the clients that are started at this moment. Each gets a location object of its own,
// even though the fix is the same.
void StandInGeoClue::announce(const Fix &fix)
{
    for (const QString &client : std::as_const(m_started))
        announceTo(client, fix);
}

void StandInGeoClue::announceTo(const QString &client, const Fix &fix)
{
    const QString location = kGeoCluePath + QStringLiteral("/Location/") + QString::number(m_nextLocation++);
    // Stored before the signal is sent, because the client answers it by reading the properties of
    // the new path. Earlier fixes stay readable under their own paths.
    m_fixes.insert(location, fix);
    // The signal carries the old and the new location; "/" stands for no earlier one, as on a
    // client's first fix.
    const QString old = m_location.value(client, QStringLiteral("/"));
    m_location.insert(client, location);
    QDBusMessage signal = QDBusMessage::createSignal(client, kGeoClueClient, QStringLiteral("LocationUpdated"));
    signal << QVariant::fromValue(QDBusObjectPath(old)) << QVariant::fromValue(QDBusObjectPath(location));
    m_connection.send(signal);
}

QString StandInGeoClue::introspect(const QString &) const
{
    return {};
}

bool StandInGeoClue::handleMessage(const QDBusMessage &message, const QDBusConnection &connection)
{
    // Introspection is answered by Qt from introspect().
    if (message.type() != QDBusMessage::MethodCallMessage
        || message.interface() == QLatin1String("org.freedesktop.DBus.Introspectable"))
        return false;
    const QString path = message.path();
    const QString member = message.member();
    const QList<QVariant> args = message.arguments();
    // Both helpers return true, so a branch can answer and report the message as handled in a
    // single return statement.
    auto reply = [&](const QVariantList &values = {}) {
        QDBusMessage r = message.createReply(values);
        connection.send(r);
        return true;
    };
    auto error = [&](const QString &name, const QString &text) {
        connection.send(message.createErrorReply(name, text));
        return true;
    };

    if (message.interface() == kProperties) {
        // Property calls are recorded with what they concern: the property for Get and Set, as in
        // "Set DesktopId", and the interface for GetAll, which names no property.
        calls << member + QLatin1Char(' ') + (member == QLatin1String("Set") || member == QLatin1String("Get")
                                                  ? args.value(1).toString()
                                                  : args.value(0).toString());
        // Properties can be set only on a client that exists, so a path that was never handed out
        // or has been deleted ends in the UnknownObject error below.
        if (member == QLatin1String("Set") && m_clients.contains(path) && args.value(0).toString() == kGeoClueClient) {
            const QString name = args.value(1).toString();
            const QVariant value = args.value(2).value<QDBusVariant>().variant();
            // GeoClue takes each property only with its declared type.
            if (name == QLatin1String("DesktopId") && value.metaType() == QMetaType::fromType<QString>()) {
                desktopId = value.toString();
                return reply();
            }
            // The type is compared exactly, with no conversion: a level sent as a signed int is
            // refused with InvalidArgs.
            if (name == QLatin1String("RequestedAccuracyLevel") && value.metaType() == QMetaType::fromType<quint32>()) {
                requestedAccuracy = value.value<quint32>();
                return reply();
            }
            return error(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"), QStringLiteral("no such property or wrong type"));
        }
        if (member == QLatin1String("Get") && path == kGeoClueManagerPath
            && args.value(1).toString() == QLatin1String("AvailableAccuracyLevel"))
            return reply({QVariant::fromValue(QDBusVariant(quint32(8)))});
        // Only paths announced earlier are known here.
        if (member == QLatin1String("GetAll") && m_fixes.contains(path) && args.value(0).toString() == kGeoClueLocation) {
            const Fix fix = m_fixes.value(path);
            // The timestamp is a structure of two unsigned 64-bit numbers, seconds and
            // microseconds, and has to be marshalled by hand. It is the same for each fix, so
            // tests cannot tell fixes apart by it.
            QDBusArgument timestamp;
            timestamp.beginStructure();
            timestamp << quint64(1700000000) << quint64(0);
            timestamp.endStructure();
            return reply({QVariantMap{{QStringLiteral("Latitude"), fix.latitude},
                                      {QStringLiteral("Longitude"), fix.longitude},
                                      {QStringLiteral("Accuracy"), fix.accuracy},
                                      {QStringLiteral("Altitude"), -1.7976931348623157e308},
                                      {QStringLiteral("Description"), QString()},
                                      {QStringLiteral("Timestamp"), QVariant::fromValue(timestamp)}}});
        }
        return error(QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"), path);
    }

    // Calls outside the properties interface are recorded by member name alone.
    calls << member;
    if (path == kGeoClueManagerPath && message.interface() == kGeoClueManager) {
        if (member == QLatin1String("GetClient")) {
            QString client = m_clientOf.value(message.service());
            // A sender gets the same client on each GetClient until that client is deleted.
            // m_clientOf still holds the old path then, so the path is checked against m_clients
            // before it is reused.
            if (!m_clients.contains(client)) {
                client = newClient();
                m_clientOf.insert(message.service(), client);
            }
            return reply({QVariant::fromValue(QDBusObjectPath(client))});
        }
        // Makes a new client each time and does not remember it for the sender, so a later
        // GetClient will not return it.
        if (member == QLatin1String("CreateClient"))
            return reply({QVariant::fromValue(QDBusObjectPath(newClient()))});
        if (member == QLatin1String("DeleteClient")) {
            const QString client = args.value(0).value<QDBusObjectPath>().path();
            // Deleting the same client twice, or an unknown one, is refused.
            if (!m_clients.removeOne(client))
                return error(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"), QStringLiteral("no such client"));
            // Without this, announce() would go on signalling a client that no longer exists.
            m_started.removeOne(client);
            return reply();
        }
    }
    if (m_clients.contains(path) && message.interface() == kGeoClueClient) {
        if (member == QLatin1String("Start")) {
            // A test sets startError to a D-Bus error name to have Start refused; the client then
            // stays out of m_started.
            if (!startError.isEmpty())
                return error(startError, QStringLiteral("refused by the stand-in"));
            // A repeated Start must not list the client twice, or announce() would send it each
            // fix twice.
            if (!m_started.contains(path))
                m_started << path;
            // The reply goes out before the fixes, so the client has its answer to Start before
            // the first LocationUpdated. The fixes follow in list order, and again on each further
            // Start.
            reply();
            for (const Fix &fix : std::as_const(fixesAtStart))
                announceTo(path, fix);
            return true;
        }
        // The client itself remains and can be started again. Stopping one that is not running
        // succeeds too.
        if (member == QLatin1String("Stop")) {
            m_started.removeOne(path);
            return reply();
        }
    }
    // Also reached by a known method on the wrong path or interface, such as Start on a deleted
    // client.
    return error(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), member);
}

} // namespace quenmira::testing
