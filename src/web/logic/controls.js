// What the page's controls show, decided from its state alone, so that every push draws them the
// same way whatever came before.

import { AMBIENT_STATUS_TEXT } from './payload.js';
import { clamp, formatClock, formatLux } from './time.js';

const percent = (v) => clamp(Number.isFinite(v) ? v : 0, 0, 100);

// The Tonight column: its correction controls only while a correction can be recorded now, in
// Automatic mode with Learning and Quenmira on; otherwise why not, naming the first condition missing, with the one
// action of the page that helps, if any ("learning": turn Learning on, "automatic": switch to
// Automatic mode). The sliders start from tonight's correction, else from the current level.
export function tonightControls(state) {
  const ready = state.received;
  const active = ready && state.enabled && state.mode === 'automatic' && state.learning.enabled
    && state.learning.recordingAvailable;
  const level = state.learning.currentPreference || state.current;
  const { explanation, action } = ready && !active ? tonightExplanation(state) : { explanation: '', action: null };
  return {
    active,
    explanation,
    action,
    offerLearning: action === 'learning',
    warmth: Math.round(percent(level.warmth)),
    dimming: Math.round(clamp(percent(level.dimming), 0, 80)),
  };
}

function tonightExplanation(state) {
  if (!state.enabled)
    return { explanation: 'Quenmira is off. Corrections can be recorded in the evening while it is on.', action: null };
  if (state.suppression)
    return { explanation: `The effects are off for now (${state.suppression}). Corrections can be recorded once they are back.`, action: null };
  if (state.mode !== 'automatic')
    return { explanation: 'Corrections are recorded in Automatic mode, where Quenmira learns the levels you prefer.', action: 'automatic' };
  if (!state.learning.enabled)
    return { explanation: 'Learning is off. With Learning on, Quenmira learns the levels you prefer from your corrections in the evening.', action: 'learning' };
  return { explanation: `Corrections can be recorded in the evening, from ${formatClock(state.automatic.schedule.evening)}.`, action: null };
}

// The Now column's first line: "On" or "Off", or while the effects are suppressed, why, as the
// tray menu says it; and where the user switches Quenmira, which the page cannot do. Without a
// tray that is Advanced Settings' header row, which a small screen may have scrolled out of view:
// the hint names the row by the button that opens this page, at its left end.
export function enabledLine(state) {
  if (!state.received) return { text: '\u2014', off: false, hint: '' };
  const text = !state.enabled ? 'Off' : state.suppression || 'On';
  const hint = state.trayAvailable
    ? 'Switch Quenmira on or off from its tray menu.'
    : 'Switch Quenmira on or off with the On switch in Advanced Settings, at the right end of the row with \u201cDaily\u00a0Cycle\u2026\u201d.';
  return { text, off: !state.enabled || state.suppression !== null, hint };
}

// The room-light switch: the stored setting in every mode, disabled with the reason on a computer
// known to have no light sensor.
export function roomLightControl(state) {
  const a = state.ambientLight;
  if (!state.received) return { checked: false, disabled: true, text: '' };
  let text;
  if (!a.available) text = 'This computer has no light sensor.';
  else if (!a.enabled) text = 'Off: the level does not follow room light.';
  else {
    const parts = [a.lux !== null ? formatLux(a.lux) : AMBIENT_STATUS_TEXT[a.status]];
    if (a.sourceName) parts.push(a.sourceName);
    text = parts.join(' · ');
  }
  return { checked: a.enabled, disabled: !a.available, text };
}

// The readouts' count-up from one level to another: elapsed of duration milliseconds, eased out.
// Elapsed time before the start counts as the start (a frame's time can precede the moment the
// count-up began); the values stay within 0–100 %.
export function countUp(from, to, elapsedMs, durationMs) {
  const k = durationMs > 0 ? clamp(Number.isFinite(elapsedMs) ? elapsedMs / durationMs : 1, 0, 1) : 1;
  const e = 1 - (1 - k) * (1 - k);
  const at = (a, b) => percent(percent(a) + (percent(b) - percent(a)) * e);
  return { warmth: at(from.warmth, to.warmth), dimming: at(from.dimming, to.dimming) };
}
