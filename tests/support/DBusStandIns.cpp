#include "support/DBusStandIns.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFile>

namespace quenmira::testing {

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
    file.close();
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--config-file=") + config, QStringLiteral("--print-address=1"), QStringLiteral("--nofork")});
    if (!m_process.waitForStarted(5000)) {
        m_error = QStringLiteral("dbus-daemon did not start: ") + m_process.errorString();
        return;
    }
    // Test setup: the daemon prints its address once it listens.
    QByteArray out;
    while (!out.contains('\n') && m_process.waitForReadyRead(5000))
        out += m_process.readAllStandardOutput();
    m_address = QString::fromUtf8(out).trimmed();
    if (m_address.isEmpty())
        m_error = QStringLiteral("dbus-daemon printed no address");
}

PrivateDBus::~PrivateDBus()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(3000);
    }
}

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
    m_registered = m_connection.registerVirtualObject(kManagerPath, this, QDBusConnection::SubPath)
                   && m_connection.registerService(kLogind);
}

StandInLogind::~StandInLogind()
{
    m_connection.unregisterService(kLogind);
    m_connection.unregisterObject(kManagerPath, QDBusConnection::UnregisterTree);
}

void StandInLogind::sendPrepareForSleep(bool start)
{
    QDBusMessage signal = QDBusMessage::createSignal(kManagerPath, kManager, QStringLiteral("PrepareForSleep"));
    signal << start;
    m_connection.send(signal);
}

void StandInLogind::setSessionActive(bool active)
{
    m_active = active;
    QDBusMessage signal = QDBusMessage::createSignal(sessionPath(), kProperties, QStringLiteral("PropertiesChanged"));
    signal << kSession << QVariantMap{{QStringLiteral("Active"), active}} << QStringList();
    m_connection.send(signal);
}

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

bool StandInLogind::handleMessage(const QDBusMessage &message, const QDBusConnection &connection)
{
    // Introspection is answered by Qt from introspect().
    if (message.type() != QDBusMessage::MethodCallMessage
        || message.interface() == QLatin1String("org.freedesktop.DBus.Introspectable"))
        return false;
    calls << message.interface() + QLatin1Char('.') + message.member();
    if (message.path() == kManagerPath && message.interface() == kManager
        && (message.member() == QLatin1String("GetSessionByPID") || message.member() == QLatin1String("GetSession"))) {
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(sessionPath()))));
        return true;
    }
    if (message.path() == sessionPath() && message.interface() == kProperties && message.member() == QLatin1String("Get")
        && message.arguments().value(1).toString() == QLatin1String("Active")) {
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(m_active))));
        return true;
    }
    connection.send(message.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("not stood in for")));
    return true;
}

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");

} // namespace

StandInStatusNotifierWatcher::StandInStatusNotifierWatcher(QDBusConnection connection) : m_connection(std::move(connection))
{
    m_registered = m_connection.registerVirtualObject(kWatcherPath, this) && m_connection.registerService(kWatcherService);
}

StandInStatusNotifierWatcher::~StandInStatusNotifierWatcher()
{
    m_connection.unregisterService(kWatcherService);
    m_connection.unregisterObject(kWatcherPath);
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

bool StandInStatusNotifierWatcher::handleMessage(const QDBusMessage &message, const QDBusConnection &connection)
{
    // Introspection is answered by Qt from introspect().
    if (message.type() != QDBusMessage::MethodCallMessage
        || message.interface() == QLatin1String("org.freedesktop.DBus.Introspectable"))
        return false;
    const QString member = message.member();
    if (message.interface() == kProperties && (member == QLatin1String("Get") || member == QLatin1String("GetAll"))) {
        const QVariantMap all{{QStringLiteral("RegisteredStatusNotifierItems"), items},
                              {QStringLiteral("IsStatusNotifierHostRegistered"), true},
                              {QStringLiteral("ProtocolVersion"), 0}};
        if (member == QLatin1String("GetAll")) {
            connection.send(message.createReply(all));
        } else {
            const QString name = message.arguments().value(1).toString();
            if (!all.contains(name))
                connection.send(message.createErrorReply(QDBusError::UnknownProperty, name));
            else
                connection.send(message.createReply(QVariant::fromValue(QDBusVariant(all.value(name)))));
        }
        return true;
    }
    if (member == QLatin1String("RegisterStatusNotifierItem")) {
        QString service = message.arguments().value(0).toString();
        if (service.startsWith(QLatin1Char('/')))
            service = message.service();
        items << service;
        connection.send(message.createReply());
        Q_EMIT itemRegistered(service);
        return true;
    }
    if (member == QLatin1String("RegisterStatusNotifierHost")) {
        connection.send(message.createReply());
        return true;
    }
    connection.send(message.createErrorReply(QDBusError::UnknownMethod, member));
    return true;
}

} // namespace quenmira::testing
