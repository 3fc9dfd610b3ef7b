/*
 * Checks a latitude and longitude pair and converts it, and the tag for where it came from, to and
 * from stored JSON and strings. make() is the range-checked way in, and input that cannot be
 * decoded comes back as nullopt.
 */
#include "core/SolarCoordinates.h"

#include "foundation/Json.h"

#include <cmath>

namespace quenmira {

std::optional<SolarCoordinates> SolarCoordinates::make(double latitude, double longitude)
{
    // NaN has to be caught here: it compares false with both limits, so the range test below would
    // let it through.
    if (!std::isfinite(latitude) || !std::isfinite(longitude))
        return std::nullopt;
    if (std::abs(latitude) > 90 || std::abs(longitude) > 180)
        return std::nullopt;
    return SolarCoordinates{latitude, longitude};
}

QJsonObject SolarCoordinates::toJson() const
{
    return QJsonObject{{QStringLiteral("latitude"), latitude}, {QStringLiteral("longitude"), longitude}};
}

std::optional<SolarCoordinates> SolarCoordinates::fromJson(const QJsonObject &object)
{
    const auto lat = json::number(object, u"latitude");
    const auto lon = json::number(object, u"longitude");
    if (!lat.present() || !lon.present())
        return std::nullopt;
    return SolarCoordinates{lat.value, lon.value};
}

QString rawValue(SolarLocationSource source)
{
    switch (source) {
    case SolarLocationSource::manual:
        return QStringLiteral("manual");
    case SolarLocationSource::system:
        return QStringLiteral("system");
    }
    // Only a value outside the enumerators gets here; its null string matches neither name when
    // read back.
    return {};
}

std::optional<SolarLocationSource> solarLocationSourceFromRawValue(QStringView raw)
{
    if (raw == u"manual")
        return SolarLocationSource::manual;
    if (raw == u"system")
        return SolarLocationSource::system;
    return std::nullopt;
}

} // namespace quenmira
