// Reading what the application sends. Every field is checked: a malformed one keeps the value the
// page had before, so the last good state stays on screen.

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const num = (v, fallback) => (typeof v === 'number' && Number.isFinite(v) ? v : fallback);
const bool = (v, fallback) => (typeof v === 'boolean' ? v : fallback);
const str = (v, fallback) => (typeof v === 'string' ? v : fallback);

export const AMBIENT_STATUS_TEXT = {
  inactive: 'Inactive',
  waiting: 'Waiting for a reading',
  available: 'Available',
  holdingLastValue: 'Holding the last reading',
  stale: 'Last sensor reading is too old to use',
  noEnabledSensors: 'No sensors selected',
  unavailable: 'No reading available',
  unsupported: 'Not supported on this computer',
};

export function emptyProfile() {
  return {
    schedule: { wake: 7, evening: 19, bedtime: 23 },
    effectsOffBy: 6,
    effects: { warmth: { time: 21, level: 0 }, dimming: { time: 21, level: 0 } },
  };
}

export function emptyState() {
  return {
    received: false,
    mode: 'manual',
    enabled: false,
    learning: { enabled: false, onboardingCompleted: false, recordingAvailable: false, pending: false, currentPreference: null },
    ambientLight: { enabled: false, status: 'inactive', available: true, lux: null, sourceName: null },
    manual: emptyProfile(),
    automatic: emptyProfile(),
    coordinates: null,
    // Why the effects are off while Quenmira is on (a pause, an excluded application), as the tray
    // menu says it; null while they are not.
    suppression: null,
    trayAvailable: true,
    current: { warmth: 0, dimming: 0 },
    // How far each effect's handle may move (hours after the evening start, percent), as Quenmira
    // sends them; nothing moves before it has.
    limits: { warmth: { rampUpHours: 0, level: 0 }, dimming: { rampUpHours: 0, level: 0 } },
  };
}

function readLevel(v, previous) {
  if (!isObject(v)) return previous;
  return { warmth: num(v.warmth, previous.warmth), dimming: num(v.dimming, previous.dimming) };
}

function readLimits(v, previous) {
  if (!isObject(v)) return previous;
  const effect = (x, p) => (isObject(x) ? { rampUpHours: num(x.rampUpHours, p.rampUpHours), level: num(x.level, p.level) } : p);
  return { warmth: effect(v.warmth, previous.warmth), dimming: effect(v.dimming, previous.dimming) };
}

function readProfile(v, previous) {
  if (!isObject(v)) return previous;
  const s = isObject(v.schedule) ? v.schedule : {};
  const e = isObject(v.effects) ? v.effects : {};
  const effect = (x, p) => (isObject(x) ? { time: num(x.time, p.time), level: num(x.level, p.level) } : p);
  return {
    schedule: {
      wake: num(s.wake, previous.schedule.wake),
      evening: num(s.evening, previous.schedule.evening),
      bedtime: num(s.bedtime, previous.schedule.bedtime),
    },
    effectsOffBy: num(v.effectsOffBy, previous.effectsOffBy),
    effects: { warmth: effect(e.warmth, previous.effects.warmth), dimming: effect(e.dimming, previous.effects.dimming) },
  };
}

// The page's state after an applyState payload.
export function readState(payload, previous = emptyState()) {
  if (!isObject(payload)) return previous;
  const l = isObject(payload.learning) ? payload.learning : {};
  const a = isObject(payload.ambientLight) ? payload.ambientLight : {};
  const pl = previous.learning;
  const pa = previous.ambientLight;
  const status = typeof a.status === 'string' && a.status in AMBIENT_STATUS_TEXT ? a.status : pa.status;
  let coordinates = null;
  if (isObject(payload.coordinates) && Number.isFinite(payload.coordinates.latitude) && Number.isFinite(payload.coordinates.longitude))
    coordinates = { latitude: payload.coordinates.latitude, longitude: payload.coordinates.longitude };
  return {
    received: true,
    mode: payload.mode === 'automatic' || payload.mode === 'manual' ? payload.mode : previous.mode,
    enabled: bool(payload.enabled, previous.enabled),
    learning: {
      enabled: bool(l.enabled, pl.enabled),
      onboardingCompleted: bool(l.onboardingCompleted, pl.onboardingCompleted),
      recordingAvailable: bool(l.recordingAvailable, pl.recordingAvailable),
      pending: bool(l.pending, pl.pending),
      // Absent means none.
      currentPreference: isObject(l.currentPreference) ? readLevel(l.currentPreference, { warmth: 0, dimming: 0 }) : null,
    },
    ambientLight: {
      enabled: bool(a.enabled, pa.enabled),
      status,
      available: bool(a.available, pa.available),
      lux: typeof a.lux === 'number' && Number.isFinite(a.lux) ? a.lux : null,
      sourceName: typeof a.sourceName === 'string' ? a.sourceName : null,
    },
    manual: readProfile(payload.manual, previous.manual),
    automatic: readProfile(payload.automatic, previous.automatic),
    coordinates,
    suppression: typeof payload.suppression === 'string' && payload.suppression ? payload.suppression : null,
    trayAvailable: bool(payload.trayAvailable, previous.trayAvailable),
    current: readLevel(payload.current, previous.current),
    limits: readLimits(payload.limits, previous.limits),
  };
}

// The page's state after an applyCurrent payload.
export function readCurrent(payload, previous) {
  if (!isObject(payload)) return previous;
  return { ...previous, enabled: bool(payload.enabled, previous.enabled), current: readLevel(payload.current, previous.current) };
}

const IMPORTANCES = ['oneTime', 'normal', 'important'];

// A learning confirmation card, or null when it is unusable.
export function readConfirmation(payload) {
  if (!isObject(payload) || typeof payload.id !== 'string' || !payload.id) return null;
  return {
    id: payload.id,
    hour: num(payload.hour, null),
    importance: IMPORTANCES.includes(payload.importance) ? payload.importance : 'normal',
    confidence: str(payload.confidence, ''),
    title: str(payload.title, ''),
    body: str(payload.body, ''),
  };
}
