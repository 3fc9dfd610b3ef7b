// What the daily-cycle page's controls show for a state, and what its first frame needs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';

import { countUp, roomLightControl, tonightControls } from '../../src/web/logic/controls.js';
import { emptyState, readCurrent, readState } from '../../src/web/logic/payload.js';

const page = (name) => readFileSync(new URL(`../../src/web/${name}`, import.meta.url), 'utf8');

// A full state payload as the application sends it, with some fields replaced.
function statePayload({ mode = 'automatic', enabled = true, learning = {}, ambientLight = {}, current = { warmth: 53, dimming: 14 } } = {}) {
  const profile = (level) => ({
    schedule: { wake: 7, evening: 19, bedtime: 23 },
    effectsOffBy: 7,
    effects: { warmth: { time: 22.5, level }, dimming: { time: 22.5, level } },
  });
  return {
    mode,
    enabled,
    learning: { enabled: true, onboardingCompleted: true, recordingAvailable: true, pending: false, ...learning },
    ambientLight: { enabled: true, status: 'inactive', available: true, lux: null, sourceName: null, ...ambientLight },
    manual: profile(40),
    automatic: profile(55),
    current,
  };
}

test('the Tonight column offers corrections only while one can be recorded, with Learning and Quenmira on', () => {
  const cases = [
    // name, payload changes, controls shown, "Turn on Learning" offered
    ['evening, Automatic, Learning on', {}, true, false],
    ['Learning off', { learning: { enabled: false } }, false, true],
    ['Learning off, never explained', { learning: { enabled: false, onboardingCompleted: false } }, false, true],
    ['Quenmira off', { enabled: false }, false, false],
    ['Quenmira and Learning off', { enabled: false, learning: { enabled: false } }, false, true],
    ['not the evening, or Manual mode', { learning: { recordingAvailable: false } }, false, false],
  ];
  for (const [name, changes, active, offerLearning] of cases) {
    const controls = tonightControls(readState(statePayload(changes)));
    assert.equal(controls.active, active, name);
    assert.equal(controls.offerLearning, offerLearning, name);
  }
  // Before the first state nothing is offered.
  const before = tonightControls(emptyState());
  assert.equal(before.active, false);
  assert.equal(before.offerLearning, false);
});

test('the Tonight sliders are drawn from the state of every push', () => {
  // Switched from Manual (40 %, 40 %) to Automatic: the level pushed next is what they show.
  const manual = readState(statePayload({ mode: 'manual', current: { warmth: 40, dimming: 40 } }));
  assert.deepEqual(pick(tonightControls(manual)), { warmth: 40, dimming: 40 });
  const automatic = readCurrent({ enabled: true, current: { warmth: 53.4, dimming: 14 } }, { ...manual, mode: 'automatic' });
  assert.deepEqual(pick(tonightControls(automatic)), { warmth: 53, dimming: 14 });
  // Tonight's correction wins over the current level; values stay within the sliders' ranges.
  const corrected = readState(statePayload({ learning: { currentPreference: { warmth: 71, dimming: 95 } } }));
  assert.deepEqual(pick(tonightControls(corrected)), { warmth: 71, dimming: 80 });
});

const pick = ({ warmth, dimming }) => ({ warmth, dimming });

test('room light reads the same in both modes on a computer without a light sensor', () => {
  // Manual mode does not run the adaptation: its status "inactive" tells nothing about the sensor.
  const opened = readState(statePayload({ mode: 'manual' }));
  assert.deepEqual(roomLightControl(opened), { checked: true, disabled: false, text: 'Inactive' });

  const automatic = readState(statePayload({ ambientLight: { status: 'unsupported', available: false } }), opened);
  const backToManual = readState(statePayload({ mode: 'manual' }), automatic);
  const expected = { checked: true, disabled: true, text: 'This computer has no light sensor.' };
  assert.deepEqual(roomLightControl(automatic), expected);
  assert.deepEqual(roomLightControl(backToManual), expected);

  // With a sensor, Manual mode keeps it usable, and the switch is the stored setting.
  const withSensor = readState(statePayload({ ambientLight: { status: 'available', lux: 14, sourceName: 'USB light sensor' } }));
  assert.equal(roomLightControl(withSensor).text, '14 lux · USB light sensor');
  const manualWithSensor = readState(statePayload({ mode: 'manual', ambientLight: { enabled: false } }), withSensor);
  assert.deepEqual(roomLightControl(manualWithSensor), { checked: false, disabled: false, text: 'Off: the level does not follow room light.' });
  // A sensor that shows up later is believed.
  const found = readState(statePayload({ ambientLight: { status: 'waiting', available: true } }), backToManual);
  assert.equal(roomLightControl(found).disabled, false);
  // Nothing to switch before the first state.
  assert.deepEqual(roomLightControl(emptyState()), { checked: false, disabled: true, text: '' });
});

test('the readouts count up within 0–100 % and end on the level', () => {
  const from = { warmth: 0, dimming: 0 };
  const to = { warmth: 53, dimming: 14 };
  // A frame can carry a time from before the count-up began.
  for (const elapsed of [-1000, -16, -0.5, 0, NaN, 100, 349, 350, 10000]) {
    const level = countUp(from, to, elapsed, 350);
    for (const v of [level.warmth, level.dimming]) assert.ok(v >= 0 && v <= 100, `${elapsed} ms: ${v}`);
  }
  assert.deepEqual(countUp(from, to, -16, 350), from);
  assert.deepEqual(countUp(from, to, 350, 350), to);
  assert.deepEqual(countUp(from, to, 1, 0), to); // no count-up: the level at once
  const path = [50, 100, 200, 300].map((t) => countUp(from, to, t, 350).warmth);
  assert.deepEqual([...path].sort((a, b) => a - b), path); // rises steadily
  // Levels outside the range are shown at its ends.
  assert.deepEqual(countUp({ warmth: -20, dimming: 140 }, { warmth: 120, dimming: -5 }, 350, 350), { warmth: 100, dimming: 0 });
  assert.deepEqual(countUp({ warmth: -20, dimming: 140 }, to, 0, 350), { warmth: 0, dimming: 100 });
});

test('the first frame needs nothing but index.html', () => {
  const html = page('index.html');
  const head = html.slice(0, html.indexOf('</head>'));
  // No style sheet to wait for: the style is in the page.
  assert.doesNotMatch(head, /<link[^>]+stylesheet/);
  // Scripts run after parsing, so they never hold up the first frame.
  const scripts = [...head.matchAll(/<script\b([^>]*)>/g)].map((m) => m[1]).filter((a) => /\bsrc=/.test(a));
  assert.ok(scripts.length >= 3);
  for (const attributes of scripts) assert.match(attributes, /\bdefer\b|type="module"/, attributes);
  // The palette is chosen and the background and columns are styled before the first frame.
  const style = head.slice(head.indexOf('<style>'), head.indexOf('</style>'));
  assert.match(head.slice(0, head.indexOf('<style>')), /dataset\.theme = theme/);
  assert.match(style, /--bg: rgb\(3, 14, 28\)/);
  assert.match(style, /html, body \{[^}]*background: var\(--bg\)/);
  assert.match(style, /\.columns \{[^}]*display: grid/);
  for (const column of ['now', 'day', 'tonight']) assert.match(html, new RegExp(`<section class="column ${column}"`));
  // Hidden means hidden, whatever display a rule gives an element.
  assert.match(style, /\[hidden\] \{ display: none !important; \}/);
});
