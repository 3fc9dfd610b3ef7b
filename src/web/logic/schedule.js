// The rules of a usable schedule and the shape of one effect over the page's day.

import { MINUTES_PER_DAY, minutesFromPageHours } from './time.js';

const wrap = (m) => ((m % MINUTES_PER_DAY) + MINUTES_PER_DAY) % MINUTES_PER_DAY;

// Why bedtime, wake time and evening start (page hours) make no usable schedule, or null when they
// do: the night from bedtime to wake lasts 330 to 720 minutes, and the evening starts strictly after
// the wake time and strictly before bedtime, counting forward from the wake time.
export function scheduleProblem({ wake, evening, bedtime }) {
  const w = minutesFromPageHours(wake);
  const e = minutesFromPageHours(evening);
  const b = minutesFromPageHours(bedtime);
  const sleep = wrap(w - b);
  if (sleep < 330) return 'The night must last at least 5 h 30 min.';
  if (sleep > 720) return 'The night can last at most 12 h.';
  const sinceWake = wrap(e - w);
  if (!(sinceWake > 0 && sinceWake < wrap(b - w))) return 'The evening must start after waking and before bedtime.';
  return null;
}

export function isValidSchedule(schedule) {
  return scheduleProblem(schedule) === null;
}

// Hours after the evening start at which something at page hour h next happens (0 ≤ result < 24).
function hoursAfter(evening, h) {
  return (((h - evening) % 24) + 24) % 24;
}

// The end of the night in page hours: the earliest, after the evening start, of the wake time, the
// "effects off by" time and sunrise (when known).
export function nightEnd({ evening, wake, effectsOffBy, sunrise }) {
  const candidates = [wake, effectsOffBy];
  if (Number.isFinite(sunrise)) candidates.push(sunrise);
  let best = null;
  for (const c of candidates) {
    if (!Number.isFinite(c)) continue;
    if (best === null || hoursAfter(evening, c) < hoursAfter(evening, best)) best = c;
  }
  return best;
}

// Level (percent) of one effect at page hour h: zero by day, rising linearly from the evening start
// to its full-effect time, holding until the night ends.
export function effectLevelAt(h, { evening, fullBy, level, end }) {
  const t = hoursAfter(evening, h);
  const stop = end === null ? 24 : hoursAfter(evening, end);
  if (t >= stop && !(stop === 0 && t === 0)) return 0;
  const ramp = Math.max(0, fullBy - evening);
  if (ramp === 0 || t >= ramp) return level;
  return (level * t) / ramp;
}
