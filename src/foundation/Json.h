#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <cmath>
#include <optional>

namespace quenmira::json {

// Strict decoding helpers. A field is Absent when the key is missing or null, Invalid when it holds
// a value of the wrong type, Present otherwise. Unknown keys are the caller's to ignore.
enum class FieldState { Absent, Invalid, Present };

template <typename T>
struct Field {
    FieldState state = FieldState::Absent;
    T value{};
    bool present() const { return state == FieldState::Present; }
    bool invalid() const { return state == FieldState::Invalid; }
    bool absent() const { return state == FieldState::Absent; }
    // The value when present, else fallback.
    T valueOr(T fallback) const { return present() ? value : fallback; }
};

// Parses one JSON object; nothing (and a readable error) when the text is not valid JSON or its
// top level is not an object.
std::optional<QJsonObject> parseObject(const QByteArray &text, QString *error = nullptr);
std::optional<QJsonArray> parseArray(const QByteArray &text, QString *error = nullptr);

Field<bool> boolean(const QJsonObject &o, QStringView key);
// Any JSON number (finite by construction of JSON).
Field<double> number(const QJsonObject &o, QStringView key);
// A JSON number with no fractional part that fits in 64 bits; a fractional number is Invalid.
Field<qint64> integer(const QJsonObject &o, QStringView key);
Field<QString> string(const QJsonObject &o, QStringView key);
Field<QJsonObject> object(const QJsonObject &o, QStringView key);
Field<QJsonArray> array(const QJsonObject &o, QStringView key);

// Compact UTF-8 text of a value.
QByteArray compact(const QJsonObject &o);
QByteArray compact(const QJsonArray &a);

} // namespace quenmira::json

namespace quenmira {

// Clamps v to [lo, hi]; NaN and infinities become fallback first.
inline double clampFinite(double v, double lo, double hi, double fallback)
{
    if (!std::isfinite(v))
        v = fallback;
    return v < lo ? lo : (v > hi ? hi : v);
}

} // namespace quenmira
