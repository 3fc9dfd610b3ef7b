/*
 * Moves the tuning parameters between memory and JSON and forces them into usable ranges. One
 * table of names and member pointers drives both writing and reading, so the two use the same
 * keys. Decoding lays the stored values over the defaults and normalises the result as a whole,
 * because the limits of some thresholds depend on their neighbours.
 */
#include "core/LearningModelConfiguration.h"

#include "foundation/Json.h"

#include <algorithm>

namespace quenmira {

namespace {

using C = LearningModelConfiguration;

// A new field needs its row here and the count raised here and in the header. The names are the
// stored keys: after a rename, a value saved under the old name is no longer found and the default
// is used.
const std::array<C::Field, 25> kFields{{
    {"firstDifferenceThreshold", &C::firstDifferenceThreshold},
    {"secondDifferenceThreshold", &C::secondDifferenceThreshold},
    {"thirdDifferenceThreshold", &C::thirdDifferenceThreshold},
    {"fourthDifferenceThreshold", &C::fourthDifferenceThreshold},
    {"firstBaseRate", &C::firstBaseRate},
    {"secondBaseRate", &C::secondBaseRate},
    {"thirdBaseRate", &C::thirdBaseRate},
    {"fourthBaseRate", &C::fourthBaseRate},
    {"fifthBaseRate", &C::fifthBaseRate},
    {"firstConfidenceChange", &C::firstConfidenceChange},
    {"secondConfidenceChange", &C::secondConfidenceChange},
    {"thirdConfidenceChange", &C::thirdConfidenceChange},
    {"fourthConfidenceChange", &C::fourthConfidenceChange},
    {"fifthConfidenceChange", &C::fifthConfidenceChange},
    {"confidenceMultiplierAtZero", &C::confidenceMultiplierAtZero},
    {"confidenceMultiplierAtFull", &C::confidenceMultiplierAtFull},
    {"mediumConfidenceThreshold", &C::mediumConfidenceThreshold},
    {"highConfidenceThreshold", &C::highConfidenceThreshold},
    {"veryHighConfidenceThreshold", &C::veryHighConfidenceThreshold},
    {"importantMultiplier", &C::importantMultiplier},
    {"importantMinimumRate", &C::importantMinimumRate},
    {"directionalMinimumDifference", &C::directionalMinimumDifference},
    {"directionalSecondPenalty", &C::directionalSecondPenalty},
    {"directionalThirdPenalty", &C::directionalThirdPenalty},
    {"directionalFurtherPenalty", &C::directionalFurtherPenalty},
}};

// The raw defaults, before normalisation (they are already in range).
const C kRawDefaults{};

// Clamps field to lo..hi, a non-finite value taking the field's default first.
void clampField(C &c, double C::*member, double lo, double hi)
{
    c.*member = clampFinite(c.*member, lo, hi, kRawDefaults.*member);
}

// At least previous + 0.01, then at most cap; a non-finite value takes the field's default first.
void chainField(C &c, double C::*member, double previous, double cap)
{
    // The huge bounds leave ordinary values alone, so this step serves to replace a non-finite
    // value; the real limits follow.
    double v = clampFinite(c.*member, -1e300, 1e300, kRawDefaults.*member);
    v = std::max(v, previous + 0.01);
    // The cap is applied last and so wins over the gap. The gap still holds because each cap lies
    // 0.01 above the cap of the field before: a first threshold of 2 becomes 0.96, and the next
    // three end no higher than 0.97, 0.98 and 0.99.
    c.*member = std::min(v, cap);
}

} // namespace

const std::array<C::Field, 25> &LearningModelConfiguration::fields()
{
    return kFields;
}

const LearningModelConfiguration &LearningModelConfiguration::defaults()
{
    // Built on the first call and shared by reference afterwards.
    static const LearningModelConfiguration value = [] {
        LearningModelConfiguration c;
        c.normalize();
        return c;
    }();
    return value;
}

void LearningModelConfiguration::normalize()
{
    // With a first threshold of 0.10 and a second of 0.05, the second is raised to 0.11, while a
    // third of 0.15 stays.
    clampField(*this, &C::firstDifferenceThreshold, 0.001, 0.96);
    chainField(*this, &C::secondDifferenceThreshold, firstDifferenceThreshold, 0.97);
    chainField(*this, &C::thirdDifferenceThreshold, secondDifferenceThreshold, 0.98);
    chainField(*this, &C::fourthDifferenceThreshold, thirdDifferenceThreshold, 0.99);

    for (auto m : {&C::firstBaseRate, &C::secondBaseRate, &C::thirdBaseRate, &C::fourthBaseRate, &C::fifthBaseRate})
        clampField(*this, m, 0, 1);
    // Unlike the rates, these may be negative: the defaults run from a gain of 0.15 down to a loss
    // of 0.20.
    for (auto m : {&C::firstConfidenceChange, &C::secondConfidenceChange, &C::thirdConfidenceChange,
                   &C::fourthConfidenceChange, &C::fifthConfidenceChange})
        clampField(*this, m, -1, 1);
    clampField(*this, &C::confidenceMultiplierAtZero, 0, 2);
    clampField(*this, &C::confidenceMultiplierAtFull, 0, 2);

    // A medium threshold of 0.80 lifts a high one of 0.70 to 0.81 and leaves a very high one of
    // 0.85 alone.
    clampField(*this, &C::mediumConfidenceThreshold, 0.01, 0.97);
    chainField(*this, &C::highConfidenceThreshold, mediumConfidenceThreshold, 0.98);
    chainField(*this, &C::veryHighConfidenceThreshold, highConfidenceThreshold, 0.99);

    clampField(*this, &C::importantMultiplier, 0, 3);
    for (auto m : {&C::importantMinimumRate, &C::directionalMinimumDifference, &C::directionalSecondPenalty,
                   &C::directionalThirdPenalty, &C::directionalFurtherPenalty})
        clampField(*this, m, 0, 1);
}

QJsonObject LearningModelConfiguration::toJson() const
{
    QJsonObject o;
    for (const Field &f : kFields) {
        const double v = this->*(f.member);
        // JSON has no NaN or infinity; such a field is left out and reads back as its default.
        if (std::isfinite(v))
            o.insert(QLatin1String(f.name), v);
    }
    return o;
}

QByteArray LearningModelConfiguration::encode() const
{
    return json::compact(toJson());
}

std::optional<LearningModelConfiguration> LearningModelConfiguration::fromJson(const QJsonObject &object)
{
    LearningModelConfiguration c = defaults();
    // Only names in the table are asked for, so unknown keys are ignored.
    for (const Field &f : kFields) {
        const auto field = json::number(object, QString::fromLatin1(f.name));
        if (field.invalid())
            return std::nullopt;
        if (field.present())
            c.*(f.member) = field.value;
    }
    // Must follow the whole loop, since a stored value can move one that was not stored: a first
    // threshold of 0.10 on its own raises the default second from 0.08 to 0.11.
    c.normalize();
    return c;
}

std::optional<LearningModelConfiguration> LearningModelConfiguration::decode(const QByteArray &data)
{
    // An empty JSON object still decodes, to the defaults; data that yields no object gives
    // nothing.
    const auto object = json::parseObject(data);
    if (!object)
        return std::nullopt;
    return fromJson(*object);
}

} // namespace quenmira
