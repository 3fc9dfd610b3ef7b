// Local sunrise from the NOAA solar equations, as the application computes it.

const rad = Math.PI / 180;

// Minutes after local midnight of sunrise on the given local date, or null when the sun does not
// rise or set that day. utcOffsetMinutes: the zone's offset at local noon (east positive).
export function sunriseMinutes({ year, month, day, latitude, longitude, utcOffsetMinutes }) {
  const start = Date.UTC(year, 0, 1);
  const ordinal = Math.round((Date.UTC(year, month - 1, day) - start) / 86400000) + 1;
  // Fractional year at local noon (2 pi / 365, also in leap years).
  const g = ((2 * Math.PI) / 365) * (ordinal - 1);
  const equationOfTime =
    229.18 *
    (0.000075 + 0.001868 * Math.cos(g) - 0.032077 * Math.sin(g) - 0.014615 * Math.cos(2 * g) - 0.040849 * Math.sin(2 * g));
  const declination =
    0.006918 - 0.399912 * Math.cos(g) + 0.070257 * Math.sin(g) - 0.006758 * Math.cos(2 * g) +
    0.000907 * Math.sin(2 * g) - 0.002697 * Math.cos(3 * g) + 0.00148 * Math.sin(3 * g);
  const phi = Math.min(89.999999, Math.max(-89.999999, latitude)) * rad;
  const zenith = 90.833 * rad;
  const x = (Math.cos(zenith) - Math.sin(declination) * Math.sin(phi)) / (Math.cos(declination) * Math.cos(phi));
  if (x > 1 || x < -1) return null;
  const noon = 720 - 4 * longitude - equationOfTime + utcOffsetMinutes;
  return noon - (4 * Math.acos(x)) / rad;
}

// Sunrise in page hours for coordinates on the date of `now` (a Date), in the page's own zone.
export function sunriseHoursFor(coordinates, now) {
  if (!coordinates || !Number.isFinite(coordinates.latitude) || !Number.isFinite(coordinates.longitude)) return null;
  const noon = new Date(now.getFullYear(), now.getMonth(), now.getDate(), 12);
  const minutes = sunriseMinutes({
    year: now.getFullYear(),
    month: now.getMonth() + 1,
    day: now.getDate(),
    latitude: coordinates.latitude,
    longitude: coordinates.longitude,
    utcOffsetMinutes: -noon.getTimezoneOffset(),
  });
  if (minutes === null) return null;
  const hours = minutes / 60;
  return hours < 4 ? hours + 24 : hours;
}
