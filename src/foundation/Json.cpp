/*
 * Wraps Qt's JSON classes so that callers can tell a missing value from a wrongly typed one. Text
 * goes through parse() and a check of its top level, and the resulting object is then read key by
 * key with the typed readers. Each reader looks the key up once and reports a state along with the
 * value, without converting between types.
 */
#include "foundation/Json.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace quenmira::json {

namespace {

// Shared first step of parseObject() and parseArray(). The error is written on failure alone, and
// a null pointer means the caller does not want it.
std::optional<QJsonDocument> parse(const QByteArray &text, QString *error)
{
    QJsonParseError parseError{};
    QJsonDocument doc = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        if (error)
            *error = QStringLiteral("invalid JSON at offset %1: %2").arg(parseError.offset).arg(parseError.errorString());
        return std::nullopt;
    }
    return doc;
}

// Absent and invalid fields both carry a default-constructed value, so the state has to be checked
// before 0, false or an empty string is taken as real.
template <typename T>
Field<T> absent() { return Field<T>{FieldState::Absent, T{}}; }
template <typename T>
Field<T> invalid() { return Field<T>{FieldState::Invalid, T{}}; }
template <typename T>
Field<T> present(T v) { return Field<T>{FieldState::Present, std::move(v)}; }

} // namespace

std::optional<QJsonObject> parseObject(const QByteArray &text, QString *error)
{
    auto doc = parse(text, error);
    if (!doc)
        return std::nullopt;
    // The text is valid JSON here, so parse() has set no error and this message is the one the
    // caller sees.
    if (!doc->isObject()) {
        if (error)
            *error = QStringLiteral("expected a JSON object");
        return std::nullopt;
    }
    return doc->object();
}

std::optional<QJsonArray> parseArray(const QByteArray &text, QString *error)
{
    auto doc = parse(text, error);
    if (!doc)
        return std::nullopt;
    if (!doc->isArray()) {
        if (error)
            *error = QStringLiteral("expected a JSON array");
        return std::nullopt;
    }
    return doc->array();
}

Field<bool> boolean(const QJsonObject &o, QStringView key)
{
    const QJsonValue v = o.value(key);
    // A missing key yields an undefined value, whereas an explicit null is a value of its own;
    // both count as absent.
    if (v.isUndefined() || v.isNull())
        return absent<bool>();
    return v.isBool() ? present(v.toBool()) : invalid<bool>();
}

Field<double> number(const QJsonObject &o, QStringView key)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return absent<double>();
    // Whole numbers pass as well, because isDouble() is true for any JSON number.
    return v.isDouble() ? present(v.toDouble()) : invalid<double>();
}

Field<qint64> integer(const QJsonObject &o, QStringView key)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return absent<qint64>();
    if (!v.isDouble())
        return invalid<qint64>();
    // The variant shows whether Qt holds the number as a 64-bit integer. Taking it from there
    // keeps 9007199254740993 exact, where a double would round it to 9007199254740992.
    const QVariant n = v.toVariant();
    if (n.metaType().id() == QMetaType::LongLong)
        return present<qint64>(n.toLongLong());
    const double d = v.toDouble();
    // A number held as a double must be whole: 2.5 fails because trunc gives 2. The bounds lie
    // just inside the qint64 range of about 9.22e18, since casting a double beyond that range is
    // undefined.
    if (std::isfinite(d) && std::trunc(d) == d && d >= -9.2e18 && d <= 9.2e18)
        return present(static_cast<qint64>(d));
    return invalid<qint64>();
}

Field<QString> string(const QJsonObject &o, QStringView key)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return absent<QString>();
    return v.isString() ? present(v.toString()) : invalid<QString>();
}

Field<QJsonObject> object(const QJsonObject &o, QStringView key)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return absent<QJsonObject>();
    return v.isObject() ? present(v.toObject()) : invalid<QJsonObject>();
}

Field<QJsonArray> array(const QJsonObject &o, QStringView key)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return absent<QJsonArray>();
    return v.isArray() ? present(v.toArray()) : invalid<QJsonArray>();
}

// QJsonObject keeps its keys sorted, so the text follows key order and not the order of insertion.
QByteArray compact(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QByteArray compact(const QJsonArray &a)
{
    return QJsonDocument(a).toJson(QJsonDocument::Compact);
}

} // namespace quenmira::json
