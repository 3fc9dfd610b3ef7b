/*
 * Builds and reads the reply to an automation command, as JSON for programs and as sentences for
 * people. Decoding is all or nothing: a required field that is missing or has the wrong type, or a
 * broken nested status, rejects the whole reply. Encoding leaves out optional fields without a
 * value, which decoding accepts as absent. text() adds the suppression reason to a successful
 * reply, while spokenSummary() does not mention suppression.
 */
#include "automation/QuenmiraAutomationResponse.h"

#include "automation/QuenmiraAutomationRequest.h"
#include "foundation/Json.h"

#include <QJsonDocument>

#include <cmath>

namespace quenmira {

namespace {

// A whole value without a decimal point, anything else with one decimal, in every locale.
QString formatted(double value)
{
    // For example, 40.0 gives "40" and 12.5 gives "12.5". A value within rounding distance of a
    // whole one but not equal to it keeps its decimal: 42.04 gives "42.0".
    if (value == std::round(value))
        return QString::number(static_cast<qint64>(std::round(value)));
    return QString::asprintf("%.1f", value);
}

// Treats a missing field and one of the wrong type alike, unlike readOptionalString(), which fails
// only on the wrong type.
template <typename T>
bool readRequired(const json::Field<T> &field, T *out)
{
    if (!field.present())
        return false;
    *out = field.value;
    return true;
}

bool readOptionalString(const QJsonObject &o, QStringView key, std::optional<QString> *out)
{
    const json::Field<QString> field = json::string(o, key);
    if (field.invalid())
        return false;
    if (field.present())
        *out = field.value;
    return true;
}

} // namespace

double QuenmiraAutomationStatus::percentOf(double fraction)
{
    // std::round rounds halves away from zero.
    return std::round(fraction * 100.0 * 10.0) / 10.0;
}

QString QuenmiraAutomationStatus::spokenSummary() const
{
    // When off, the levels and the learning note are left out, whatever the other fields hold.
    if (!enabled)
        return QStringLiteral("Quenmira is off.");
    // The mode is inserted as it stands. With "manual", 40 and 12.5 the text reads "Quenmira is on
    // in manual mode. Warmth is 40 percent and dimming is 12.5 percent."
    QString text = QStringLiteral("Quenmira is on in ") + mode + QStringLiteral(" mode. Warmth is ")
        + formatted(warmthPercent) + QStringLiteral(" percent and dimming is ") + formatted(dimmingPercent)
        + QStringLiteral(" percent.");
    if (learningPending)
        text += QStringLiteral(" Learning will save this after one minute.");
    return text;
}

std::optional<QuenmiraAutomationStatus> QuenmiraAutomationStatus::fromJson(const QJsonObject &o)
{
    QuenmiraAutomationStatus s;
    if (!readRequired(json::boolean(o, u"enabled"), &s.enabled) || !readRequired(json::string(o, u"mode"), &s.mode)
        || !readRequired(json::string(o, u"phase"), &s.phase)
        || !readRequired(json::number(o, u"warmthPercent"), &s.warmthPercent)
        || !readRequired(json::number(o, u"dimmingPercent"), &s.dimmingPercent)
        || !readRequired(json::boolean(o, u"learningEnabled"), &s.learningEnabled)
        || !readRequired(json::boolean(o, u"learningPending"), &s.learningPending)
        || !readRequired(json::boolean(o, u"effectsSuppressed"), &s.effectsSuppressed)
        || !readOptionalString(o, u"suppressionReason", &s.suppressionReason))
        return std::nullopt;
    return s;
}

QJsonObject QuenmiraAutomationStatus::toJson() const
{
    QJsonObject o{{QStringLiteral("enabled"), enabled},
                  {QStringLiteral("mode"), mode},
                  {QStringLiteral("phase"), phase},
                  {QStringLiteral("warmthPercent"), warmthPercent},
                  {QStringLiteral("dimmingPercent"), dimmingPercent},
                  {QStringLiteral("learningEnabled"), learningEnabled},
                  {QStringLiteral("learningPending"), learningPending},
                  {QStringLiteral("effectsSuppressed"), effectsSuppressed}};
    // The reason is written whenever it is set, without regard to effectsSuppressed; a reader
    // should go by the flag, not by the presence of this key.
    if (suppressionReason)
        o.insert(QStringLiteral("suppressionReason"), *suppressionReason);
    return o;
}

std::optional<QuenmiraAutomationResponse> QuenmiraAutomationResponse::fromJson(const QJsonObject &o)
{
    QuenmiraAutomationResponse r;
    QString id;
    if (!readRequired(json::string(o, u"id"), &id))
        return std::nullopt;
    const std::optional<QUuid> uuid = uuidFromCanonicalText(id);
    if (!uuid)
        return std::nullopt;
    r.id = *uuid;
    if (!readRequired(json::boolean(o, u"success"), &r.success) || !readRequired(json::string(o, u"message"), &r.message)
        || !readOptionalString(o, u"error", &r.error))
        return std::nullopt;
    // An absent status is fine, but one that is present has to decode. Otherwise a damaged status
    // would pass for a reply that carries none.
    const json::Field<QJsonObject> status = json::object(o, u"status");
    if (status.invalid())
        return std::nullopt;
    if (status.present()) {
        r.status = QuenmiraAutomationStatus::fromJson(status.value);
        if (!r.status)
            return std::nullopt;
    }
    return r;
}

std::optional<QuenmiraAutomationResponse> QuenmiraAutomationResponse::fromJsonText(const QByteArray &text)
{
    const std::optional<QJsonObject> object = json::parseObject(text);
    if (!object)
        return std::nullopt;
    return fromJson(*object);
}

QJsonObject QuenmiraAutomationResponse::toJson() const
{
    QJsonObject o{{QStringLiteral("id"), canonicalUpperText(id)},
                  {QStringLiteral("success"), success},
                  {QStringLiteral("message"), message}};
    if (status)
        o.insert(QStringLiteral("status"), status->toJson());
    if (error)
        o.insert(QStringLiteral("error"), *error);
    return o;
}

// Gives the reply as a person reads it. A failed reply, or one without a status, is its message
// alone.
QString QuenmiraAutomationResponse::text() const
{
    // The test for a status must come before the look at its flag, since the status may be absent.
    if (!success || !status || !status->effectsSuppressed)
        return message;
    // The reason goes on a second line. With the message "Done." and no reason given, the result
    // is "Done." followed by "Paused".
    return message + QLatin1Char('\n') + status->suppressionReason.value_or(QStringLiteral("Paused"));
}

// The compact form is a single line: a line break inside a message is written as an escape, so the
// text itself contains none.
QByteArray QuenmiraAutomationResponse::toJsonText() const
{
    // QJsonObject keeps its keys sorted and the writer never escapes "/".
    return QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
}

} // namespace quenmira
