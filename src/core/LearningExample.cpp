/*
 * Stores learning examples as JSON and reads them back. Writing leaves finite numbers as they are;
 * it is fromJson() that brings the minute of the day and the strengths into range, so out-of-range
 * stored numbers are corrected on loading. Dates travel as seconds from the start of 2001 in UTC,
 * with fractions for the milliseconds. A list stands or falls as one unit: fromJson() rejects an
 * element with a missing required key or a wrong type, and decodeList() then gives up the whole
 * list.
 */
#include "core/LearningExample.h"

#include "core/ComfortLevel.h"
#include "core/DailyCycleSettings.h"
#include "foundation/Json.h"

#include <QJsonArray>
#include <QTimeZone>

#include <cmath>

namespace quenmira {

namespace {

// 2001-01-01T00:00:00Z in milliseconds since the Unix epoch.
constexpr qint64 kReferenceDateMSecs = 978307200000LL;
// Dates further than this from the reference date (about 31,700 years) are held at this bound, so
// that an absurd stored number still gives a valid date.
constexpr double kMaxSecondsFromReference = 1e12;

// Keys of the stored form, shared by writing and reading. Changing the text of a required one
// makes lists already stored unreadable; changing an optional one silently loses its value.
const QString kId = QStringLiteral("id");
const QString kRecordedAt = QStringLiteral("recordedAt");
const QString kMinuteOfDay = QStringLiteral("minuteOfDay");
const QString kWarmth = QStringLiteral("warmth");
const QString kDimming = QStringLiteral("dimming");
const QString kModelWarmth = QStringLiteral("modelWarmth");
const QString kModelDimming = QStringLiteral("modelDimming");
const QString kAmbientLux = QStringLiteral("ambientLux");
const QString kAmbientDarknessFactor = QStringLiteral("ambientDarknessFactor");
const QString kAmbientExtraWarmth = QStringLiteral("ambientExtraWarmth");
const QString kAmbientExtraDimming = QStringLiteral("ambientExtraDimming");
const QString kRecommendedWarmth = QStringLiteral("recommendedWarmth");
const QString kRecommendedDimming = QStringLiteral("recommendedDimming");
const QString kChangedWarmth = QStringLiteral("changedWarmth");
const QString kChangedDimming = QStringLiteral("changedDimming");
const QString kImportance = QStringLiteral("importance");
const QString kWeight = QStringLiteral("weight");

// JSON has no NaN or infinity (they would be written as null and fail the whole list when read
// back), so a non-finite required number is written as 0 and a non-finite optional one left out.
double finiteOrZero(double v) { return std::isfinite(v) ? v : 0.0; }

// A value that is not finite takes the last argument, 0, rather than the nearer bound.
double clampUnit(double v) { return clampFinite(v, 0.0, 1.0, 0.0); }
double clampDimming(double v) { return ComfortLevel::clampedStrength(v); }

// Reads an optional number: a wrong type fails the element (returns false).
bool readOptional(const QJsonObject &o, const QString &key, double (*clamp)(double), std::optional<double> &out)
{
    const auto field = json::number(o, key);
    if (field.invalid())
        return false;
    // An absent key is not a failure: it empties out and the function returns true. A number that
    // is present passes through the given clamp first.
    out = field.present() ? std::optional<double>(clamp(field.value)) : std::nullopt;
    return true;
}

std::optional<QUuid> parseUuid(const QString &text)
{
    // Restricts the input to the length of the form toJson() writes, which keeps out the braced
    // form that fromString() would also take.
    if (text.size() != 36)
        return std::nullopt;
    const QUuid uuid = QUuid::fromString(text);
    // fromString() reports failure with a null UUID, so the text itself is compared to tell a
    // genuine null UUID from a failed parse.
    if (uuid.isNull() && text != u"00000000-0000-0000-0000-000000000000")
        return std::nullopt;
    return uuid;
}

} // namespace

double LearningExample::secondsSinceReferenceDate(const QDateTime &date)
{
    // An invalid date is written as 0 and so reads back as the reference date itself.
    if (!date.isValid())
        return 0;
    // Dividing as a double keeps the milliseconds: 1500 ms after the reference date gives 1.5.
    return static_cast<double>(date.toMSecsSinceEpoch() - kReferenceDateMSecs) / 1000.0;
}

QDateTime LearningExample::dateFromSecondsSinceReferenceDate(double seconds)
{
    // Bounding has to come before the conversion: 1e12 seconds are 1e15 milliseconds, which fit in
    // a qint64, while an unbounded value could exceed what llround() can return.
    const double bounded = clampFinite(seconds, -kMaxSecondsFromReference, kMaxSecondsFromReference, 0.0);
    return QDateTime::fromMSecsSinceEpoch(kReferenceDateMSecs + std::llround(bounded * 1000.0), QTimeZone::utc());
}

QJsonObject LearningExample::toJson() const
{
    // The weight is derived from the importance at the time of writing. fromJson() only looks at
    // whether it is above zero and does not keep the number.
    QJsonObject o{
        {kId, id.toString(QUuid::WithoutBraces)},
        {kRecordedAt, secondsSinceReferenceDate(recordedAt)},
        {kMinuteOfDay, minuteOfDay},
        {kWarmth, finiteOrZero(warmth)},
        {kDimming, finiteOrZero(dimming)},
        {kChangedWarmth, changedWarmth},
        {kChangedDimming, changedDimming},
        {kImportance, rawString(importance)},
        {kWeight, weight(importance)},
    };
    const auto put = [&o](const QString &key, const std::optional<double> &v) {
        if (v && std::isfinite(*v))
            o.insert(key, *v);
    };
    put(kModelWarmth, modelWarmth);
    put(kModelDimming, modelDimming);
    put(kAmbientLux, ambientLux);
    put(kAmbientDarknessFactor, ambientDarknessFactor);
    put(kAmbientExtraWarmth, ambientExtraWarmth);
    put(kAmbientExtraDimming, ambientExtraDimming);
    put(kRecommendedWarmth, recommendedWarmth);
    put(kRecommendedDimming, recommendedDimming);
    return o;
}

std::optional<LearningExample> LearningExample::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    LearningExample e;

    // Required keys: missing, null or mistyped fails the element.
    const auto id = json::string(o, kId);
    const auto recordedAt = json::number(o, kRecordedAt);
    const auto minute = json::integer(o, kMinuteOfDay);
    const auto warmth = json::number(o, kWarmth);
    const auto dimming = json::number(o, kDimming);
    if (!id.present() || !recordedAt.present() || !minute.present() || !warmth.present() || !dimming.present())
        return std::nullopt;
    const auto uuid = parseUuid(id.value);
    if (!uuid)
        return std::nullopt;
    e.id = *uuid;
    e.recordedAt = dateFromSecondsSinceReferenceDate(recordedAt.value);
    // Wrapped rather than refused, so 1500 becomes 60 and -30 becomes 1410.
    e.minuteOfDay = DailyCycleSettings::wrapMinutesOfDay(minute.value);
    e.warmth = clampUnit(warmth.value);
    e.dimming = clampDimming(dimming.value);

    // Reading stops at the first mistyped value. The half-filled e is local and is dropped, so the
    // caller gets either a complete example or nothing.
    if (!readOptional(o, kModelWarmth, clampUnit, e.modelWarmth)
        || !readOptional(o, kModelDimming, clampDimming, e.modelDimming)
        || !readOptional(o, kAmbientDarknessFactor, clampUnit, e.ambientDarknessFactor)
        || !readOptional(o, kAmbientExtraWarmth, clampUnit, e.ambientExtraWarmth)
        || !readOptional(o, kAmbientExtraDimming, clampDimming, e.ambientExtraDimming)
        || !readOptional(o, kRecommendedWarmth, clampUnit, e.recommendedWarmth)
        || !readOptional(o, kRecommendedDimming, clampDimming, e.recommendedDimming))
        return std::nullopt;

    // Read apart from the other optional numbers because this one has no upper bound to clamp to:
    // a negative or non-finite value is dropped and the example is kept without it.
    const auto lux = json::number(o, kAmbientLux);
    if (lux.invalid())
        return std::nullopt;
    if (lux.present() && std::isfinite(lux.value) && lux.value >= 0)
        e.ambientLux = lux.value;

    // Elements stored before the flags existed read as changed.
    const auto changedWarmth = json::boolean(o, kChangedWarmth);
    const auto changedDimming = json::boolean(o, kChangedDimming);
    if (changedWarmth.invalid() || changedDimming.invalid())
        return std::nullopt;
    e.changedWarmth = changedWarmth.valueOr(true);
    e.changedDimming = changedDimming.valueOr(true);

    const auto importance = json::string(o, kImportance);
    if (importance.invalid())
        return std::nullopt;
    if (importance.present()) {
        // An unknown importance fails the element, while an absent one leaves the value that e was
        // created with.
        const auto parsed = learningImportanceFromRawString(importance.value);
        if (!parsed)
            return std::nullopt;
        e.importance = *parsed;
    }

    // A stored weight of zero or less excludes the example whatever its importance says.
    const auto storedWeight = json::number(o, kWeight);
    if (storedWeight.invalid())
        return std::nullopt;
    // Has to run after the importance is read, which would otherwise overwrite oneTime again.
    if (storedWeight.present() && !(storedWeight.value > 0))
        e.importance = LearningImportance::oneTime;
    return e;
}

QByteArray LearningExample::encodeList(const QList<LearningExample> &examples)
{
    QJsonArray array;
    for (const LearningExample &e : examples)
        array.append(e.toJson());
    return json::compact(array);
}

std::optional<QList<LearningExample>> LearningExample::decodeList(const QByteArray &data)
{
    const auto array = json::parseArray(data);
    if (!array)
        return std::nullopt;
    QList<LearningExample> out;
    out.reserve(array->size());
    for (const QJsonValue &v : *array) {
        auto e = fromJson(v);
        if (!e)
            return std::nullopt;
        out.append(std::move(*e));
    }
    return out;
}

} // namespace quenmira
