// The messages the page posts to the application. Profile messages carry page hours and percent;
// the two preview messages carry fractions.

import { clamp } from './time.js';

const fraction = (percent, top) => clamp((Number.isFinite(percent) ? percent : 0) / 100, 0, top);

export const ready = () => ({ type: 'ready' });
export const setMode = (mode) => ({ type: 'setMode', mode: mode === 'automatic' ? 'automatic' : 'manual' });
export const setAmbientLight = (enabled) => ({ type: 'setAmbientLight', enabled: !!enabled });

export function setLearning(enabled, onboardingCompleted) {
  const message = { type: 'setLearning', enabled: !!enabled };
  if (onboardingCompleted !== undefined) message.onboardingCompleted = !!onboardingCompleted;
  return message;
}

// A manual profile: the schedule and both effects' full-effect times and night levels.
export function setManualProfile(profile) {
  const effect = (e) => ({ time: e.time, level: e.level });
  return {
    type: 'setManualProfile',
    profile: {
      schedule: { wake: profile.schedule.wake, evening: profile.schedule.evening, bedtime: profile.schedule.bedtime },
      effects: { warmth: effect(profile.effects.warmth), dimming: effect(profile.effects.dimming) },
    },
  };
}

export function setAutomaticSchedule(schedule) {
  return {
    type: 'setAutomaticSchedule',
    schedule: { wake: schedule.wake, evening: schedule.evening, bedtime: schedule.bedtime },
  };
}

// A correction of tonight's level; effect names the slider the user moved.
export function learningPreview(warmthPercent, dimmingPercent, effect) {
  const message = { type: 'learningPreview', warmth: fraction(warmthPercent, 1), dimming: fraction(dimmingPercent, 0.8) };
  if (effect === 'warmth' || effect === 'dimming') message.effect = effect;
  return message;
}

export const commitLearningExample = () => ({ type: 'commitLearningExample' });
export const clearLearningPreview = () => ({ type: 'clearLearningPreview' });

export function undoLearningExample(id) {
  return typeof id === 'string' && id ? { type: 'undoLearningExample', id } : { type: 'undoLearningExample' };
}

export function setLearningExampleImportance(id, importance) {
  return { type: 'setLearningExampleImportance', id, importance };
}

export function previewMax(enabled, warmthPercent, dimmingPercent) {
  if (!enabled) return { type: 'previewMax', enabled: false };
  return { type: 'previewMax', enabled: true, warmth: fraction(warmthPercent, 1), dimming: fraction(dimmingPercent, 0.8) };
}

// Passes at most one call per interval; a call that arrives too soon is kept and made when the
// interval is over, with the latest arguments. now() and schedule(fn, ms) are injected.
export function throttle(fn, intervalMs, { now = () => Date.now(), schedule = (f, ms) => setTimeout(f, ms) } = {}) {
  let last = -Infinity;
  let pending = null;
  let timer = false;
  const run = () => {
    timer = false;
    if (!pending) return;
    const args = pending;
    pending = null;
    last = now();
    fn(...args);
  };
  const call = (...args) => {
    pending = args;
    const wait = last + intervalMs - now();
    if (wait <= 0 && !timer) run();
    else if (!timer) {
      timer = true;
      schedule(run, Math.max(0, wait));
    }
  };
  // Makes a kept call now (e.g. on release), so the last value is never lost.
  call.flush = () => run();
  call.cancel = () => {
    pending = null;
  };
  return call;
}
