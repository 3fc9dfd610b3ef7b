// What the page's controls show, decided from its state alone, so that every push draws them the
// same way whatever came before.

import { clamp } from './time.js';

const percent = (v) => clamp(Number.isFinite(v) ? v : 0, 0, 100);

// The Tonight column: its correction controls only while a correction can be recorded now, with
// Learning and Quenmira on; otherwise its explanation, with a way to turn Learning on while it is
// off. The sliders start from tonight's correction, else from the current level.
export function tonightControls(state) {
  const ready = state.received;
  const active = ready && state.enabled && state.learning.enabled && state.learning.recordingAvailable;
  const level = state.learning.currentPreference || state.current;
  return {
    active,
    offerLearning: ready && !state.learning.enabled,
    warmth: Math.round(percent(level.warmth)),
    dimming: Math.round(clamp(percent(level.dimming), 0, 80)),
  };
}
