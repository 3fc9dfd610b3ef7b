/*
 * Turns a menu exported over com.canonical.dbusmenu into a DBusMenuNode tree and sends it clicks
 * and other events. The single calls go through callAndWait(), which hands failures back as an
 * error message, so each caller judges success by the reply's type. Nodes are copies taken when
 * layout() ran, so a changed menu needs another layout() before find() or outline() sees the
 * change.
 */
#include "support/DBusMenuClient.h"
#include "support/TestSupport.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <algorithm>

namespace quenmira::testing {

namespace {

const QString kInterface = QStringLiteral("com.canonical.dbusmenu");

// Spins a local event loop until the call is answered. The call's own timeout also finishes it,
// with an error reply, so the loop ends even when the other process stays silent.
QDBusMessage callAndWait(const QDBusConnection &connection, const QDBusMessage &call)
{
    QDBusPendingCall pending = connection.asyncCall(call, kStepTimeoutMs);
    QDBusPendingCallWatcher watcher(pending);
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
    // A call that has already finished must not enter the loop to wait for an answer.
    if (!watcher.isFinished())
        loop.exec();
    return pending.reply();
}

} // namespace

// Each child arrives wrapped in a variant whose content is still marshalled, so it is taken out as
// a QDBusArgument and read by this same operator, down to the leaves.
const QDBusArgument &operator>>(const QDBusArgument &arg, DBusMenuNode &node)
{
    arg.beginStructure();
    arg >> node.id >> node.properties;
    arg.beginArray();
    node.children.clear();
    while (!arg.atEnd()) {
        QDBusVariant child;
        arg >> child;
        DBusMenuNode childNode;
        child.variant().value<QDBusArgument>() >> childNode;
        node.children << childNode;
    }
    arg.endArray();
    arg.endStructure();
    return arg;
}

// The node itself is tested before its children. The result is a copy of the whole subtree.
std::optional<DBusMenuNode> DBusMenuNode::find(const QString &text) const
{
    if (label() == text)
        return *this;
    for (const DBusMenuNode &child : children)
        if (auto found = child.find(text))
            return found;
    return std::nullopt;
}

// The node it is called on gets no line itself, and a hidden child hides its whole subtree. A
// disabled toggle "A" in state 1 with a child "B" gives "[x] A (disabled)" and "  B".
QStringList DBusMenuNode::outline(const QString &indent) const
{
    QStringList out;
    for (const DBusMenuNode &child : children) {
        if (!child.isVisible())
            continue;
        QString line;
        if (child.isSeparator()) {
            line = QStringLiteral("---");
        } else {
            if (child.toggleState() >= 0)
                line = child.toggleState() == 1 ? QStringLiteral("[x] ") : QStringLiteral("[ ] ");
            line += child.label();
            if (!child.isEnabled())
                line += QStringLiteral(" (disabled)");
        }
        out << indent + line;
        out += child.outline(indent + QStringLiteral("  "));
    }
    return out;
}

DBusMenuClient::DBusMenuClient(QDBusConnection connection, QString service, QString path)
    : m_connection(std::move(connection)), m_service(std::move(service)), m_path(std::move(path))
{
}

std::optional<DBusMenuNode> DBusMenuClient::layout(QString *error)
{
    QDBusMessage call = QDBusMessage::createMethodCall(m_service, m_path, kInterface, QStringLiteral("GetLayout"));
    // Parent 0 is the root, depth -1 asks for all levels, and the empty list asks for all
    // properties.
    call << 0 << -1 << QStringList();
    const QDBusMessage reply = callAndWait(m_connection, call);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2) {
        if (error)
            *error = reply.errorMessage();
        return std::nullopt;
    }
    DBusMenuNode root;
    // Argument 0 is the layout's revision; the tree follows it.
    reply.arguments().at(1).value<QDBusArgument>() >> root;
    return root;
}

// True means only that the call was answered; the menu's own answer, whether it needs an update,
// is dropped.
bool DBusMenuClient::aboutToShow(int id)
{
    QDBusMessage call = QDBusMessage::createMethodCall(m_service, m_path, kInterface, QStringLiteral("AboutToShow"));
    call << id;
    return callAndWait(m_connection, call).type() == QDBusMessage::ReplyMessage;
}

bool DBusMenuClient::event(int id, const QString &eventId)
{
    return callAndWait(m_connection, eventCall(id, eventId)).type() == QDBusMessage::ReplyMessage;
}

bool DBusMenuClient::events(int id, const QString &eventId, int times)
{
    // Twenty at a time: the round trips overlap, and the menu's process never holds more than a
    // few waiting messages (a memory test counts what it holds).
    constexpr int inFlight = 20;
    const QDBusMessage call = eventCall(id, eventId);
    // Each batch must be answered before the next starts: 50 events go out as 20, 20 and 10. With
    // zero times nothing is sent and the result is true.
    for (int sent = 0; sent < times;) {
        QList<QDBusPendingCall> pending;
        for (; sent < times && pending.size() < inFlight; ++sent)
            pending << m_connection.asyncCall(call, kStepTimeoutMs);
        // The event loop runs meanwhile: the menu's process may be waiting on this one.
        const auto answered = [&] {
            return std::all_of(pending.cbegin(), pending.cend(), [](const QDBusPendingCall &p) { return p.isFinished(); });
        };
        // Error replies count as finished too, so the reply types are checked after the wait.
        if (!QTest::qWaitFor(answered, kStepTimeoutMs)
            || !std::all_of(pending.cbegin(), pending.cend(),
                            [](const QDBusPendingCall &p) { return p.reply().type() == QDBusMessage::ReplyMessage; }))
            return false;
    }
    return true;
}

QDBusMessage DBusMenuClient::eventCall(int id, const QString &eventId) const
{
    QDBusMessage call = QDBusMessage::createMethodCall(m_service, m_path, kInterface, QStringLiteral("Event"));
    // The types must match the method's signature isvu, hence the wrapped variant for the data and
    // the unsigned zero for the timestamp.
    call << id << eventId << QVariant::fromValue(QDBusVariant(QVariant(0))) << 0u;
    return call;
}

} // namespace quenmira::testing
