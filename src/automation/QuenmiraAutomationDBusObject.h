#pragma once

#include "automation/QuenmiraAutomationService.h"

#include <QDBusContext>
#include <QObject>
#include <QPointer>
#include <QString>

namespace quenmira {

// The automation intents as the D-Bus object /app/quenmira/Quenmira (interface
// app.quenmira.Quenmira.Automation, adaptor generated from its introspection file). Each method
// calls one operation of the automation service on the main thread and returns; a refusal becomes
// a named error carrying its text, and so does a call after the service is gone. A value outside an
// enumeration is refused as InvalidArgs quoting at most a short prefix of it. No token, no access
// switch: any process of the user's session may call it.
class QuenmiraAutomationDBusObject : public QObject, protected QDBusContext
{
    Q_OBJECT
public:
    static QString serviceName() { return QStringLiteral("app.quenmira.Quenmira"); }
    static QString objectPath() { return QStringLiteral("/app/quenmira/Quenmira"); }
    static QString interfaceName() { return QStringLiteral("app.quenmira.Quenmira.Automation"); }
    // The D-Bus error name of a refusal.
    static QString errorName(const QuenmiraAutomationError &error);

    // service: watched, not owned; the object outlives it without harm.
    explicit QuenmiraAutomationDBusObject(QuenmiraAutomationService *service, QObject *parent = nullptr);

    // Puts the object and its adaptor on the connection and takes the bus name; false (and why)
    // when either fails, e.g. another Quenmira holds the name.
    bool registerOn(QDBusConnection connection, QString *why);

public Q_SLOTS:
    QString GetStatus();
    void SetPower(const QString &power);
    void SetMode(const QString &mode);
    void SetLevel(const QString &effect, double percent);
    void AdjustLevel(const QString &effect, double percentagePoints);
    void Pause(qlonglong minutes);
    void Resume();
    void OpenAdvancedSettings();

Q_SIGNALS:
    // A caller asked for the Advanced Settings window; emitted on the turn after its answer.
    void advancedSettingsRequested();

private:
    QuenmiraAutomationService *serviceOrRefuse();
    void refuse(const QuenmiraAutomationError &error);
    void refuseValue(const QString &argument, const QString &value, const QString &allowed);
    void finish(const QuenmiraAutomationOutcome &outcome);

    QPointer<QuenmiraAutomationService> m_service;
};

} // namespace quenmira
