/*
 * Turns calls on the session bus into calls on the automation service, and its refusals into D-Bus
 * error replies. A slot with a textual choice checks that argument first, then asks
 * serviceOrRefuse() for the service, and hands a returned outcome to finish(). Errors go out
 * through refuse() or refuseValue(), which answer the call being handled, so they must run within
 * the slot that received it. registerOn() has to succeed before a caller can reach the object
 * under its bus name.
 */
#include "automation/QuenmiraAutomationDBusObject.h"

#include "automation_adaptor.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>

namespace quenmira {

namespace {

// A caller's value as an error quotes it: in quotation marks, at most its first 64 UTF-16 units
// (never half a character) and an ellipsis after a cut, so that refusing a huge argument costs as
// little as refusing a short one and the reply stays short.
QString quotedPrefix(QStringView value)
{
    constexpr qsizetype limit = 64;
    if (value.size() <= limit)
        return QStringLiteral("\"%1\"").arg(value);
    // A character outside the basic plane takes two units. When the 64th unit, at index 63, is the
    // first half of such a pair, the cut moves back to 63 units and drops the pair whole.
    const qsizetype cut = value.at(limit - 1).isHighSurrogate() ? limit - 1 : limit;
    return QStringLiteral("\"%1\u2026\"").arg(value.first(cut));
}

} // namespace

QString QuenmiraAutomationDBusObject::errorName(const QuenmiraAutomationError &error)
{
    const QString prefix = QStringLiteral("app.quenmira.Quenmira.Error.");
    switch (error.kind) {
    case QuenmiraAutomationError::Kind::effectsSuppressed: return prefix + QStringLiteral("EffectsSuppressed");
    case QuenmiraAutomationError::Kind::missingParameter: return prefix + QStringLiteral("MissingParameter");
    case QuenmiraAutomationError::Kind::invalidValue: return prefix + QStringLiteral("InvalidValue");
    case QuenmiraAutomationError::Kind::unavailable: return prefix + QStringLiteral("Unavailable");
    case QuenmiraAutomationError::Kind::learningUnavailable: return prefix + QStringLiteral("LearningUnavailable");
    }
    // Reached when kind holds none of the enumerators. The switch has no default, so a compiler
    // can warn about a new kind without a case.
    return prefix + QStringLiteral("Failed");
}

QuenmiraAutomationDBusObject::QuenmiraAutomationDBusObject(QuenmiraAutomationService *service, QObject *parent)
    : QObject(parent)
    , m_service(service)
{
    // QtDBus finds adaptors among an object's children, so the adaptor needs this object as its
    // parent, which also deletes it.
    new AutomationAdaptor(this);
}

// The reason is written through the pointer on each failure, so it must not be null; on success it
// is left untouched.
bool QuenmiraAutomationDBusObject::registerOn(QDBusConnection connection, QString *why)
{
    if (!connection.isConnected()) {
        *why = QStringLiteral("there is no session bus");
        return false;
    }
    // The object goes up before the name is taken, so a client that sees the name appear already
    // finds the object there.
    if (!connection.registerObject(objectPath(), this, QDBusConnection::ExportAdaptors)) {
        *why = QStringLiteral("the object path %1 is taken").arg(objectPath());
        return false;
    }
    if (!connection.registerService(serviceName())) {
        *why = connection.lastError().isValid() ? connection.lastError().message()
                                                : QStringLiteral("the name %1 is taken, by another Quenmira on this bus (one "
                                                                 "on another display of this user); quenmiractl reaches "
                                                                 "this one from its own display")
                                                      .arg(serviceName());
        // Undoes the first step, so that a later attempt does not find the path taken by this one.
        connection.unregisterObject(objectPath());
        return false;
    }
    return true;
}

// Returns null after sending the error, so a slot that gets null has nothing left to report and
// just returns.
QuenmiraAutomationService *QuenmiraAutomationDBusObject::serviceOrRefuse()
{
    QuenmiraAutomationService *service = m_service.data();
    if (!service)
        refuse(QuenmiraAutomationError::unavailable());
    return service;
}

void QuenmiraAutomationDBusObject::refuse(const QuenmiraAutomationError &error)
{
    // When a slot is called directly from C++ there is no message to answer. During a D-Bus call
    // the error replaces the normal reply, so the empty text GetStatus() then returns is not sent.
    if (calledFromDBus())
        sendErrorReply(errorName(error), error.description());
}

void QuenmiraAutomationDBusObject::refuseValue(const QString &argument, const QString &value, const QString &allowed)
{
    if (calledFromDBus())
        sendErrorReply(QDBusError::InvalidArgs,
                       QStringLiteral("%1 is not a valid %2: use %3.").arg(quotedPrefix(value), argument, allowed));
}

void QuenmiraAutomationDBusObject::finish(const QuenmiraAutomationOutcome &outcome)
{
    if (const auto *error = std::get_if<QuenmiraAutomationError>(&outcome))
        refuse(*error);
}

QString QuenmiraAutomationDBusObject::GetStatus()
{
    if (QuenmiraAutomationService *service = serviceOrRefuse())
        return service->status().spokenSummary();
    return {};
}

void QuenmiraAutomationDBusObject::SetPower(const QString &power)
{
    // Comes before the service lookup, so a bad word is reported as InvalidArgs even when the
    // service is gone. The match is exact: "On" is refused.
    if (power != QLatin1String("on") && power != QLatin1String("off"))
        return refuseValue(QStringLiteral("power"), power, QStringLiteral("\"on\" or \"off\""));
    if (QuenmiraAutomationService *service = serviceOrRefuse())
        service->setEnabled(power == QLatin1String("on"));
}

void QuenmiraAutomationDBusObject::SetMode(const QString &mode)
{
    const std::optional<ComfortMode> value = comfortModeFromRawString(mode);
    if (!value)
        return refuseValue(QStringLiteral("mode"), mode, QStringLiteral("\"automatic\" or \"manual\""));
    if (QuenmiraAutomationService *service = serviceOrRefuse())
        service->setMode(*value);
}

void QuenmiraAutomationDBusObject::SetLevel(const QString &effect, double percent)
{
    const std::optional<QuenmiraAutomationEffect> value = automationEffectFromRawString(effect);
    if (!value)
        return refuseValue(QStringLiteral("effect"), effect, QStringLiteral("\"warmth\" or \"dimming\""));
    // The number is passed on as received; a refusal comes back in the outcome, which finish()
    // turns into the error reply.
    if (QuenmiraAutomationService *service = serviceOrRefuse())
        finish(service->setLevel(*value, percent));
}

void QuenmiraAutomationDBusObject::AdjustLevel(const QString &effect, double percentagePoints)
{
    const std::optional<QuenmiraAutomationEffect> value = automationEffectFromRawString(effect);
    if (!value)
        return refuseValue(QStringLiteral("effect"), effect, QStringLiteral("\"warmth\" or \"dimming\""));
    if (QuenmiraAutomationService *service = serviceOrRefuse())
        finish(service->adjustLevel(*value, percentagePoints));
}

void QuenmiraAutomationDBusObject::Pause(qlonglong minutes)
{
    if (QuenmiraAutomationService *service = serviceOrRefuse())
        finish(service->pause(minutes));
}

void QuenmiraAutomationDBusObject::Resume()
{
    if (QuenmiraAutomationService *service = serviceOrRefuse())
        service->resume();
}

// Needs no service, so the window can be asked for even when the service is gone.
void QuenmiraAutomationDBusObject::OpenAdvancedSettings()
{
    // The caller is answered first: building the window can take longer than it waits.
    QMetaObject::invokeMethod(this, &QuenmiraAutomationDBusObject::advancedSettingsRequested, Qt::QueuedConnection);
}

} // namespace quenmira
