/*
 * Follows logind over the system bus and passes sleep and session changes on to the workspace
 * notification center. Sleep needs one subscription to the manager. The session takes a chain of
 * asynchronous steps: find its path, subscribe to its property changes, then read Active once.
 * Every value of Active, read or signalled, goes through setActive(), which compares it with the
 * last one and posts only real changes.
 */
#include "platform/linux/LogindWatcher.h"

#include "core/NotificationCenters.h"
#include "foundation/Logging.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <unistd.h>

namespace quenmira {

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kManagerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

} // namespace

LogindWatcher::LogindWatcher(WorkspaceNotificationCenter &center, QDBusConnection connection, QObject *parent)
    : QObject(parent), m_center(center), m_connection(std::move(connection))
{
    // Without a bus nothing is subscribed or asked, so neither sessionFound nor sessionUnavailable
    // is emitted.
    if (!m_connection.isConnected()) {
        qCInfo(lcLifecycle, "Sleep and session changes are not followed: no system bus (%s)",
               qPrintable(m_connection.lastError().message()));
        return;
    }
    // Independent of the session search: sleep and wake are still posted when no session is found.
    m_connection.connect(kService, kManagerPath, kManagerInterface, QStringLiteral("PrepareForSleep"), this,
                         SLOT(prepareForSleep(bool)));
    findSession();
}

LogindWatcher::~LogindWatcher() = default;

void LogindWatcher::prepareForSleep(bool start)
{
    // logind sends this signal twice per sleep, with true before it and false after waking.
    if (start)
        Q_EMIT m_center.willSleep();
    else
        Q_EMIT m_center.didWake();
}

void LogindWatcher::findSession()
{
    // The session named by the environment, else the one this process belongs to.
    const QString sessionId = qEnvironmentVariable("XDG_SESSION_ID");
    // A variable that is set but empty counts as unset.
    const bool byPid = sessionId.isEmpty();
    QDBusMessage call = byPid ? QDBusMessage::createMethodCall(kService, kManagerPath, kManagerInterface,
                                                               QStringLiteral("GetSessionByPID"))
                              : QDBusMessage::createMethodCall(kService, kManagerPath, kManagerInterface,
                                                               QStringLiteral("GetSession"));
    // The argument type must match the method: GetSessionByPID takes an unsigned 32-bit number,
    // GetSession a string.
    if (byPid)
        call << quint32(::getpid());
    else
        call << sessionId;
    // Asked asynchronously, so construction does not wait for logind. As a child of this object
    // the watcher goes with it, and no reply reaches a destroyed one.
    auto *watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, byPid](QDBusPendingCallWatcher *w) {
        sessionPathFound(w, byPid);
    });
}

// Handles the reply to either look-up. byPid tells which one it was, and so whether a fallback is
// left.
void LogindWatcher::sessionPathFound(QDBusPendingCallWatcher *call, bool byPid)
{
    call->deleteLater();
    QDBusPendingReply<QDBusObjectPath> reply = *call;
    if (reply.isError()) {
        if (!byPid) {
            // A stale XDG_SESSION_ID: fall back to the session of this process.
            auto message = QDBusMessage::createMethodCall(kService, kManagerPath, kManagerInterface,
                                                          QStringLiteral("GetSessionByPID"));
            message << quint32(::getpid());
            auto *watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(message), this);
            // Passing true limits the fallback to one attempt: if this look-up fails as well, the
            // search is given up.
            connect(watcher, &QDBusPendingCallWatcher::finished, this,
                    [this](QDBusPendingCallWatcher *w) { sessionPathFound(w, true); });
            return;
        }
        giveUp(reply.error().message());
        return;
    }
    m_sessionPath = reply.value().path();
    // Subscribed before the value is read; in the other order a change between the read and the
    // subscription would be lost.
    m_connection.connect(kService, m_sessionPath, kPropertiesInterface, QStringLiteral("PropertiesChanged"), this,
                         SLOT(sessionPropertiesChanged(QString, QVariantMap, QStringList)));
    readActive();
}

void LogindWatcher::readActive()
{
    auto message = QDBusMessage::createMethodCall(kService, m_sessionPath, kPropertiesInterface, QStringLiteral("Get"));
    message << kSessionInterface << QStringLiteral("Active");
    auto *watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        QDBusPendingReply<QDBusVariant> reply = *w;
        if (reply.isError()) {
            // A failure counts only while no value is known. Once there is one, a failed re-read
            // keeps the last state.
            if (!m_sessionActive)
                giveUp(reply.error().message());
            return;
        }
        const bool first = !m_sessionActive.has_value();
        setActive(reply.value().variant().toBool());
        if (first)
            Q_EMIT sessionFound(m_sessionPath);
    });
}

void LogindWatcher::sessionPropertiesChanged(const QString &interface, const QVariantMap &changed,
                                             const QStringList &invalidated)
{
    // PropertiesChanged is emitted for any interface of the session object, so the others are
    // filtered out.
    if (interface != kSessionInterface)
        return;
    // The signal either carries the new value or merely names the property as invalidated; in the
    // second case it has to be fetched.
    if (const auto it = changed.constFind(QStringLiteral("Active")); it != changed.constEnd())
        setActive(it->toBool());
    else if (invalidated.contains(QStringLiteral("Active")))
        readActive();
}

// Ends only the session part; the subscription to sleep stays in place.
void LogindWatcher::giveUp(const QString &reason)
{
    qCInfo(lcLifecycle, "Session changes are not followed: %s", qPrintable(reason));
    Q_EMIT sessionUnavailable(reason);
}

void LogindWatcher::setActive(bool active)
{
    // The old value is kept for the comparison. The sequence true, true, false posts nothing for
    // the first two and sessionDidResignActive for the third.
    const std::optional<bool> previous = m_sessionActive;
    m_sessionActive = active;
    // The first value only seeds the state; afterwards each change is posted once.
    if (!previous || *previous == active)
        return;
    if (active)
        Q_EMIT m_center.sessionDidBecomeActive();
    else
        Q_EMIT m_center.sessionDidResignActive();
}

} // namespace quenmira
