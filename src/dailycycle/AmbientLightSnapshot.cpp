/*
 * Gives the ambient light state its texts: raw strings for storage and exchange, wording for
 * display and formatted lux values. One table serves both directions of the raw string conversion,
 * so the two cannot drift apart. It also builds and inspects provider results, counting a lux
 * value as usable only when it is present, finite and not negative.
 */
#include "dailycycle/AmbientLightSnapshot.h"

#include <array>
#include <charconv>
#include <cmath>

namespace quenmira {

namespace {

struct StatusText {
    AmbientLightStatus status;
    const char *raw;
    const char *environment;
};

// A new status needs a row here and a larger array size: textOf() answers with the first row for a
// status it cannot find, which would then read as inactive.
constexpr std::array<StatusText, 8> statusTexts{{
    {AmbientLightStatus::inactive, "inactive", "Inactive"},
    {AmbientLightStatus::waiting, "waiting", "Waiting for a reading"},
    {AmbientLightStatus::available, "available", "Available"},
    {AmbientLightStatus::holdingLastValue, "holdingLastValue", "Holding the last reading"},
    {AmbientLightStatus::stale, "stale", "Last sensor reading is too old to use"},
    {AmbientLightStatus::noEnabledSensors, "noEnabledSensors", "No sensors selected"},
    {AmbientLightStatus::unavailable, "unavailable", "No reading available"},
    {AmbientLightStatus::unsupported, "unsupported", "Not supported on this computer"},
}};

const StatusText &textOf(AmbientLightStatus status)
{
    for (const StatusText &t : statusTexts) {
        if (t.status == status)
            return t;
    }
    return statusTexts.front();
}

} // namespace

QString rawValue(AmbientLightStatus status)
{
    return QString::fromLatin1(textOf(status).raw);
}

std::optional<AmbientLightStatus> ambientLightStatusFromRawValue(QStringView raw)
{
    for (const StatusText &t : statusTexts) {
        if (raw == QLatin1String(t.raw))
            return t.status;
    }
    return std::nullopt;
}

QString environmentText(AmbientLightStatus status)
{
    return QString::fromLatin1(textOf(status).environment);
}

QString formatLux(double lux)
{
    // std::to_chars formats exactly like printf in the C locale, whatever the process locale is.
    std::array<char, 400> buffer{};
    // The precision is chosen before rounding, so 9.96 is written as "10.0 lux" while 10.4 becomes
    // "10 lux".
    const int precision = lux < 10 ? 1 : 0;
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), lux,
                                      std::chars_format::fixed, precision);
    // The largest double has 309 digits in fixed notation and fits the buffer; should the
    // conversion fail all the same, only the unit is written.
    const qsizetype length = result.ec == std::errc() ? result.ptr - buffer.data() : 0;
    return QString::fromLatin1(buffer.data(), length) + QLatin1String(" lux");
}

QString AmbientLightSensorReading::readingLabel() const
{
    if (!lux || !std::isfinite(*lux) || *lux < 0)
        return QStringLiteral("No reading");
    return formatLux(*lux);
}

AmbientLightProviderResult AmbientLightProviderResult::sensors(QList<AmbientLightSensorReading> readings)
{
    if (readings.isEmpty())
        return unavailable();
    return {Kind::sensors, std::move(readings)};
}

bool AmbientLightProviderResult::hasUsableReading() const
{
    if (kind != Kind::sensors)
        return false;
    for (const AmbientLightSensorReading &r : readings) {
        if (r.lux && std::isfinite(*r.lux) && *r.lux >= 0)
            return true;
    }
    return false;
}

QString AmbientLightSnapshot::environmentLabel() const
{
    // A held lux value takes precedence over the status text, so the number stays visible while
    // the status says holding or unavailable.
    if (smoothedLux)
        return formatLux(*smoothedLux);
    return environmentText(status);
}

} // namespace quenmira
