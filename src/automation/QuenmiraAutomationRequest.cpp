/*
 * Converts automation requests between JSON and their typed form, and maps operations and effects
 * to their raw strings through the row tables. Decoding gives a whole request or nothing, but it
 * checks form alone: a setLevel without "percent", or a pause of 5000 minutes, still decodes, so
 * whoever carries out the request must check what its operation needs. Encoding uses the same keys
 * and raw strings, so both directions have to change together.
 */
#include "automation/QuenmiraAutomationRequest.h"

#include "foundation/Json.h"


namespace quenmira {

namespace {

// Reads an optional string-coded enumeration: absent stays absent, anything but an exact raw
// string fails the whole decode.
template <typename Enum, typename Parse>
bool readEnum(const QJsonObject &o, QStringView key, std::optional<Enum> *out, Parse parse)
{
    // Three results are kept apart: a wrong type fails, an absent key succeeds and leaves the
    // output empty, and a string succeeds only if the parser knows it.
    const json::Field<QString> field = json::string(o, key);
    if (field.invalid())
        return false;
    if (field.absent())
        return true;
    *out = parse(field.value);
    return out->has_value();
}

// Fails only on a wrong type. An absent field leaves the output as it was, which is empty for a
// newly made request.
template <typename T>
bool readOptional(const json::Field<T> &field, std::optional<T> *out)
{
    if (field.invalid())
        return false;
    if (field.present())
        *out = field.value;
    return true;
}

} // namespace

QString rawString(QuenmiraAutomationOperation operation)
{
    return fieldOfRow<&QuenmiraAutomationOperationRow::rawString>(automationOperationRows, operation).toString();
}

std::optional<QuenmiraAutomationOperation> automationOperationFromRawString(QStringView raw)
{
    return keyOfRowWhere<&QuenmiraAutomationOperationRow::operation, &QuenmiraAutomationOperationRow::rawString>(
        automationOperationRows, raw);
}

QString rawString(QuenmiraAutomationEffect effect)
{
    return fieldOfRow<&QuenmiraAutomationEffectRow::rawString>(automationEffectRows, effect).toString();
}

std::optional<QuenmiraAutomationEffect> automationEffectFromRawString(QStringView raw)
{
    return keyOfRowWhere<&QuenmiraAutomationEffectRow::effect, &QuenmiraAutomationEffectRow::rawString>(
        automationEffectRows, raw);
}

std::optional<QUuid> uuidFromCanonicalText(QStringView text)
{
    // The form is checked by hand because QUuid::fromString() also accepts other spellings, such
    // as one in braces.
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        // The groups of 8, 4, 4, 4 and 12 digits put the hyphens at 8, 8+1+4 = 13, 18 and 23,
        // leaving indexes 24 to 35 for the last group.
        const bool hyphenPlace = i == 8 || i == 13 || i == 18 || i == 23;
        const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (hyphenPlace ? c != u'-' : !hex)
            return std::nullopt;
    }
    return QUuid::fromString(text);
}

// Reading takes either case, so an id sent in lower case comes back in upper case: clients should
// compare ids as UUIDs, not as text.
QString canonicalUpperText(const QUuid &uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QuenmiraAutomationRequest> QuenmiraAutomationRequest::fromJson(const QJsonObject &o)
{
    QuenmiraAutomationRequest r;

    const json::Field<QString> id = json::string(o, u"id");
    if (!id.present())
        return std::nullopt;
    const std::optional<QUuid> uuid = uuidFromCanonicalText(id.value);
    if (!uuid)
        return std::nullopt;
    r.id = *uuid;

    const json::Field<QString> operation = json::string(o, u"operation");
    if (!operation.present())
        return std::nullopt;
    // An unknown operation rejects the request here instead of leaving the default, status, in
    // place, which would answer a mistyped command as if it had asked for the status.
    const std::optional<QuenmiraAutomationOperation> op = automationOperationFromRawString(operation.value);
    if (!op)
        return std::nullopt;
    r.operation = *op;

    // The chain stops at the first field that fails. Fields read before it are already stored, but
    // the partly filled request is dropped, so the caller does not see it.
    if (!readOptional(json::string(o, u"token"), &r.token) || !readOptional(json::boolean(o, u"enabled"), &r.enabled)
        || !readEnum(o, u"mode", &r.mode, [](const QString &s) { return comfortModeFromRawString(s); })
        || !readEnum(o, u"effect", &r.effect, [](const QString &s) { return automationEffectFromRawString(s); })
        || !readOptional(json::number(o, u"percent"), &r.percent)
        || !readOptional(json::number(o, u"percentagePoints"), &r.percentagePoints)
        || !readOptional(json::integer(o, u"minutes"), &r.minutes)
        || !readOptional(json::string(o, u"display"), &r.display))
        return std::nullopt;
    return r;
}

std::optional<QuenmiraAutomationRequest> QuenmiraAutomationRequest::fromJsonText(const QByteArray &text)
{
    const std::optional<QJsonObject> object = json::parseObject(text);
    if (!object)
        return std::nullopt;
    return fromJson(*object);
}

// The id and operation are written unconditionally because fromJson() requires both; an optional
// field is written when it holds a value, so false and 0 are kept.
QJsonObject QuenmiraAutomationRequest::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), canonicalUpperText(id));
    o.insert(QStringLiteral("operation"), rawString(operation));
    if (token)
        o.insert(QStringLiteral("token"), *token);
    if (enabled)
        o.insert(QStringLiteral("enabled"), *enabled);
    if (mode)
        o.insert(QStringLiteral("mode"), rawString(*mode));
    if (effect)
        o.insert(QStringLiteral("effect"), rawString(*effect));
    if (percent)
        o.insert(QStringLiteral("percent"), *percent);
    if (percentagePoints)
        o.insert(QStringLiteral("percentagePoints"), *percentagePoints);
    if (minutes)
        o.insert(QStringLiteral("minutes"), *minutes);
    if (display)
        o.insert(QStringLiteral("display"), *display);
    return o;
}

} // namespace quenmira
