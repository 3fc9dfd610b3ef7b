// What the daily-cycle page's controls show for a state, and what its first frame needs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';

import { countUp, enabledLine, roomLightControl, tonightControls } from '../../src/web/logic/controls.js';
import { emptyState, readCurrent, readState } from '../../src/web/logic/payload.js';

const page = (name) => readFileSync(new URL(`../../src/web/${name}`, import.meta.url), 'utf8');

// A full state payload as the application sends it, with some fields replaced.
function statePayload({ mode = 'automatic', enabled = true, learning = {}, ambientLight = {}, current = { warmth: 53, dimming: 14 }, ...rest } = {}) {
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
    ...rest,
  };
}

test('the Tonight column offers corrections only while one can be recorded, else says what is missing', () => {
  const PAUSED = 'Paused \u00B7 10 min left';
  const EXCLUDED = 'Effects off \u00B7 Video Player';
  const cases = [
    // name, payload changes, controls shown, explanation, action offered
    ['evening, Automatic, Learning on', {}, true, '', null],
    ['Quenmira off', { enabled: false }, false, 'Quenmira is off. Corrections can be recorded in the evening while it is on.', null],
    ['Quenmira and Learning off, Manual', { enabled: false, mode: 'manual', learning: { enabled: false } }, false,
      'Quenmira is off. Corrections can be recorded in the evening while it is on.', null],
    ['Quenmira off while paused: off is named first', { enabled: false, suppression: PAUSED, learning: { recordingAvailable: false } }, false,
      'Quenmira is off. Corrections can be recorded in the evening while it is on.', null],
    ['paused', { suppression: PAUSED, learning: { recordingAvailable: false } }, false,
      `The effects are off for now (${PAUSED}). Corrections can be recorded once they are back.`, null],
    ['an excluded application in front', { suppression: EXCLUDED, learning: { recordingAvailable: false, enabled: false } }, false,
      `The effects are off for now (${EXCLUDED}). Corrections can be recorded once they are back.`, null],
    ['Manual mode, Learning off', { mode: 'manual', learning: { enabled: false, recordingAvailable: false } }, false,
      'Corrections are recorded in Automatic mode, where Quenmira learns the levels you prefer.', 'automatic'],
    ['Manual mode, Learning on', { mode: 'manual', learning: { recordingAvailable: false } }, false,
      'Corrections are recorded in Automatic mode, where Quenmira learns the levels you prefer.', 'automatic'],
    // The page's own switch to Manual, drawn before the state that follows it.
    ['just switched to Manual in the evening', { mode: 'manual' }, false,
      'Corrections are recorded in Automatic mode, where Quenmira learns the levels you prefer.', 'automatic'],
    ['Learning off in the evening', { learning: { enabled: false } }, false,
      'Learning is off. With Learning on, Quenmira learns the levels you prefer from your corrections in the evening.', 'learning'],
    ['Learning off, never explained, daytime', { learning: { enabled: false, onboardingCompleted: false, recordingAvailable: false } }, false,
      'Learning is off. With Learning on, Quenmira learns the levels you prefer from your corrections in the evening.', 'learning'],
    ['not the evening', { learning: { recordingAvailable: false } }, false, 'Corrections can be recorded in the evening, from 19:00.', null],
  ];
  for (const [name, changes, active, explanation, action] of cases) {
    const controls = tonightControls(readState(statePayload(changes)));
    assert.equal(controls.active, active, name);
    assert.equal(controls.explanation, explanation, name);
    assert.equal(controls.action, action, name);
    assert.equal(controls.offerLearning, action === 'learning', name);
  }
  // Before the first state nothing is offered.
  const before = tonightControls(emptyState());
  assert.equal(before.active, false);
  assert.equal(before.explanation, '');
  assert.equal(before.action, null);
});

test('the Now column says what the tray menu says, and names the switch the user has', () => {
  const TRAY = 'Switch Quenmira on or off from its tray menu.';
  const HEADER = 'Switch Quenmira on or off with the On switch in Advanced Settings, at the right end of the row with \u201cDaily\u00a0Cycle\u2026\u201d.';
  const cases = [
    // name, payload changes, line, shown as off, hint
    ['on', { trayAvailable: true }, 'On', false, TRAY],
    ['off', { enabled: false, trayAvailable: true }, 'Off', true, TRAY],
    ['paused', { suppression: 'Paused \u00B7 10 min left', trayAvailable: true }, 'Paused \u00B7 10 min left', true, TRAY],
    ['paused until an app switch', { suppression: 'Paused \u00B7 until app switch' }, 'Paused \u00B7 until app switch', true, TRAY],
    ['an excluded application in front, no tray', { suppression: 'Effects off \u00B7 Video Player', trayAvailable: false },
      'Effects off \u00B7 Video Player', true, HEADER],
    ['off while paused: off is what counts', { enabled: false, suppression: 'Paused \u00B7 10 min left' }, 'Off', true, TRAY],
    ['no tray', { trayAvailable: false }, 'On', false, HEADER],
  ];
  for (const [name, changes, text, off, hint] of cases)
    assert.deepEqual(enabledLine(readState(statePayload(changes))), { text, off, hint }, name);
  // A pause that ends is gone from the next state; before any state there is only the dash.
  const paused = readState(statePayload({ suppression: 'Paused \u00B7 1 min left' }));
  assert.equal(enabledLine(readState(statePayload({ suppression: null }), paused)).text, 'On');
  assert.deepEqual(enabledLine(emptyState()), { text: '\u2014', off: false, hint: '' });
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
  // The application knows from its start whether a sensor exists, whatever the mode.
  const expected = { checked: true, disabled: true, text: 'This computer has no light sensor.' };
  const manual = readState(statePayload({ mode: 'manual', ambientLight: { status: 'inactive', available: false } }));
  assert.deepEqual(roomLightControl(manual), expected);
  const automatic = readState(statePayload({ ambientLight: { status: 'unsupported', available: false } }), manual);
  assert.deepEqual(roomLightControl(automatic), expected);

  // With a sensor, Manual mode keeps it usable, and the switch is the stored setting.
  assert.deepEqual(roomLightControl(readState(statePayload({ mode: 'manual' }))), { checked: true, disabled: false, text: 'Inactive' });
  const withSensor = readState(statePayload({ ambientLight: { status: 'available', lux: 14, sourceName: 'USB light sensor' } }));
  assert.equal(roomLightControl(withSensor).text, '14 lux · USB light sensor');
  const manualWithSensor = readState(statePayload({ mode: 'manual', ambientLight: { enabled: false } }), withSensor);
  assert.deepEqual(roomLightControl(manualWithSensor), { checked: false, disabled: false, text: 'Off: the level does not follow room light.' });
  // A sensor that shows up later is believed.
  const found = readState(statePayload({ ambientLight: { status: 'waiting', available: true } }), automatic);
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
