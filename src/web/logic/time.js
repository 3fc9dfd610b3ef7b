// Page hours: times of day as fractional hours on a day that runs from 04:00 to 28:00, so the
// small hours after midnight count on (01:30 is 25.5). Levels are percent.

export const DAY_START = 4;
export const DAY_END = 28;
export const MINUTES_PER_DAY = 1440;

// Minute of the day (any integer) to page hours.
export function pageHoursFromMinutes(minutes) {
  const m = ((Math.round(minutes) % MINUTES_PER_DAY) + MINUTES_PER_DAY) % MINUTES_PER_DAY;
  const hours = m / 60;
  return hours < DAY_START ? hours + 24 : hours;
}

// Page hours (any number) to the minute of the day, rounded halves away from zero.
export function minutesFromPageHours(hours) {
  const raw = hours * 60;
  const rounded = Math.sign(raw) * Math.round(Math.abs(raw));
  return ((rounded % MINUTES_PER_DAY) + MINUTES_PER_DAY) % MINUTES_PER_DAY;
}

// Page hours snapped to a step of minutes, kept on the page's own scale.
export function snapHours(hours, stepMinutes = 5) {
  return Math.round((hours * 60) / stepMinutes) * stepMinutes / 60;
}

// "HH:MM" on a 24-hour clock.
export function formatClock(hours) {
  const m = minutesFromPageHours(hours);
  const hh = String(Math.floor(m / 60)).padStart(2, '0');
  const mm = String(m % 60).padStart(2, '0');
  return `${hh}:${mm}`;
}

// A duration in minutes as "1 h 30 min", "45 min", "2 h".
export function formatDuration(minutes) {
  const m = Math.max(0, Math.round(minutes));
  const h = Math.floor(m / 60);
  const rest = m % 60;
  if (h === 0) return `${rest} min`;
  return rest === 0 ? `${h} h` : `${h} h ${rest} min`;
}

// Nearest whole percent, halves away from zero.
export function formatPercent(percent) {
  const p = Number.isFinite(percent) ? percent : 0;
  return `${Math.sign(p) * Math.round(Math.abs(p))}%`;
}

// Below 10 with one decimal, else none, then " lux".
export function formatLux(lux) {
  return `${lux < 10 ? lux.toFixed(1) : lux.toFixed(0)} lux`;
}

// The value clamped to [lo, hi].
export function clamp(value, lo, hi) {
  return Math.min(hi, Math.max(lo, value));
}
