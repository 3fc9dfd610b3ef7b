#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace quenmira::testing {

// One node of a com.canonical.dbusmenu layout: (ia{sv}av).
struct DBusMenuNode {
    int id = 0;
    QVariantMap properties;
    QList<DBusMenuNode> children;

    QString label() const { return properties.value(QStringLiteral("label")).toString(); }
    bool isSeparator() const { return properties.value(QStringLiteral("type")).toString() == QLatin1String("separator"); }
    bool isEnabled() const { return properties.value(QStringLiteral("enabled"), true).toBool(); }
    bool isVisible() const { return properties.value(QStringLiteral("visible"), true).toBool(); }
    // -1 when the item is not a toggle.
    int toggleState() const
    {
        return properties.contains(QStringLiteral("toggle-type")) ? properties.value(QStringLiteral("toggle-state")).toInt() : -1;
    }
    // The first node (depth first) with this label.
    std::optional<DBusMenuNode> find(const QString &text) const;
    // One line per visible item, as the tests compare them: "---" for separators, "[x] "/"[ ] " before
    // toggles, " (disabled)" after disabled items, children indented by two spaces.
    QStringList outline(const QString &indent = {}) const;
};

const QDBusArgument &operator>>(const QDBusArgument &arg, DBusMenuNode &node);

// Reads and drives a menu exported over com.canonical.dbusmenu, asynchronously (the exporting
// process may be waiting on this one). Each call runs the event loop until the reply or timeout.
class DBusMenuClient
{
public:
    DBusMenuClient(QDBusConnection connection, QString service, QString path);

    std::optional<DBusMenuNode> layout(QString *error = nullptr);
    bool aboutToShow(int id);
    bool event(int id, const QString &eventId);
    // The same event `times` times, a few sent before the first is answered (the menu takes them
    // in order); true when every one was answered.
    bool events(int id, const QString &eventId, int times);

private:
    QDBusMessage eventCall(int id, const QString &eventId) const;

    QDBusConnection m_connection;
    QString m_service;
    QString m_path;
};

} // namespace quenmira::testing
