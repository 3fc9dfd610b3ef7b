// The daily-cycle page's pure logic, run with `node --test`.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import * as time from '../../src/web/logic/time.js';
import * as schedule from '../../src/web/logic/schedule.js';
import * as chart from '../../src/web/logic/chart.js';
import * as messages from '../../src/web/logic/messages.js';
import * as payload from '../../src/web/logic/payload.js';
import { sunriseMinutes } from '../../src/web/logic/sunrise.js';

test('page hours and minutes of the day agree with the application', () => {
  const cases = [
    [0, 24], [30, 24.5], [239, 24 + 239 / 60], [240, 4], [1410, 23.5], [-30, 23.5], [1440 + 90, 25.5],
  ];
  for (const [minutes, hours] of cases) assert.equal(time.pageHoursFromMinutes(minutes), hours, `minute ${minutes}`);
  const back = [[7.125, 428], [-0.0125, 1439], [25.5, 90], [-0.5, 1410], [24, 0], [24 * 7 + 1, 60]];
  for (const [hours, minute] of back) assert.equal(time.minutesFromPageHours(hours), minute, `hours ${hours}`);
});

test('formats clock times, durations, percent and lux', () => {
  assert.equal(time.formatClock(25.5), '01:30');
  assert.equal(time.formatClock(7 + 5 / 60), '07:05');
  assert.equal(time.formatDuration(90), '1 h 30 min');
  assert.equal(time.formatDuration(45), '45 min');
  assert.equal(time.formatDuration(120), '2 h');
  assert.equal(time.formatPercent(55.00000000000001), '55%');
  assert.equal(time.formatPercent(12.5), '13%');
  assert.equal(time.formatLux(3.24), '3.2 lux');
  assert.equal(time.formatLux(9.96), '10.0 lux');
  assert.equal(time.formatLux(14.4), '14 lux');
  assert.equal(time.snapHours(7 + 7 / 60), 7 + 5 / 60);
});

test('schedule validation follows the application rule', () => {
  const ok = { wake: 7, evening: 19, bedtime: 23 };
  assert.equal(schedule.scheduleProblem(ok), null);
  assert.equal(schedule.isValidSchedule({ wake: 7, evening: 19, bedtime: 24 }), true); // midnight
  assert.match(schedule.scheduleProblem({ wake: 3 + 24, evening: 19, bedtime: 23 }), /at least/); // 240 min night
  assert.match(schedule.scheduleProblem({ wake: 12, evening: 20, bedtime: 23 }), /at most/); // 780 min night
  assert.match(schedule.scheduleProblem({ wake: 7, evening: 7, bedtime: 23 }), /evening/); // equal to wake
  assert.match(schedule.scheduleProblem({ wake: 7, evening: 23.5, bedtime: 23 }), /evening/); // after bedtime
  assert.equal(schedule.isValidSchedule({ wake: 7, evening: 7.5, bedtime: 23 }), true);
  // Limits: 330 and 720 minutes are allowed.
  assert.equal(schedule.isValidSchedule({ wake: 5.5, evening: 19, bedtime: 24 }), true);
  assert.equal(schedule.isValidSchedule({ wake: 12, evening: 19, bedtime: 24 }), true);
});

test('the night ends at the earliest of wake, effects-off-by and sunrise after the evening', () => {
  assert.equal(schedule.nightEnd({ evening: 19, wake: 7, effectsOffBy: 6 }), 6);
  assert.equal(schedule.nightEnd({ evening: 19, wake: 7, effectsOffBy: 25 }), 25); // 01:00 cutoff
  assert.equal(schedule.nightEnd({ evening: 19, wake: 7, effectsOffBy: 6, sunrise: 5.25 }), 5.25);
  assert.equal(schedule.nightEnd({ evening: 19, wake: 7, effectsOffBy: 6, sunrise: null }), 6);
});

test('an effect ramps from the evening to its full-effect time and holds until the night ends', () => {
  const effect = { evening: 19, fullBy: 21, level: 50, end: 6 };
  const at = (h) => schedule.effectLevelAt(h, effect);
  assert.equal(at(12), 0);
  assert.equal(at(19), 0);
  assert.equal(at(20), 25);
  assert.equal(at(21), 50);
  assert.equal(at(27), 50); // 03:00
  assert.equal(at(5), 50); // this morning, from last night
  assert.equal(at(6), 0);
  assert.equal(schedule.effectLevelAt(20, { ...effect, fullBy: 19 }), 50); // no ramp
  assert.equal(schedule.effectLevelAt(26, { ...effect, end: 25 }), 0); // cut off at 01:00
});

test('chart geometry maps hours and levels both ways', () => {
  const frame = chart.makeFrame(480, 300, { left: 40, right: 20, top: 20, bottom: 30 });
  assert.deepEqual(frame, { left: 40, top: 20, width: 420, height: 250 });
  assert.equal(chart.xForHours(frame, 4), 40);
  assert.equal(chart.xForHours(frame, 28), 460);
  assert.equal(chart.xForHours(frame, 16), 250);
  assert.equal(chart.hoursForX(frame, 250), 16);
  assert.equal(chart.hoursForX(frame, 0), 4); // clamped to the chart
  assert.equal(chart.yForLevel(frame, 100), 20);
  assert.equal(chart.yForLevel(frame, 0), 270);
  assert.equal(chart.levelForY(frame, 145), 50);
  assert.equal(chart.levelForY(frame, 500), 0);
});

test('an effect curve has a corner at each change and a step where the night ends', () => {
  const frame = chart.makeFrame(240 + 48, 100 + 56, { left: 24, right: 24, top: 26, bottom: 30 });
  const points = chart.effectPoints(frame, { evening: 19, fullBy: 21, level: 50, end: 6 });
  const hours = points.map(([x]) => chart.hoursForX(frame, x));
  const levels = points.map(([, y]) => Math.round(chart.levelForY(frame, y)));
  assert.deepEqual(hours.map((h) => Math.round(h * 100) / 100), [4, 6, 6, 19, 21, 28]);
  assert.deepEqual(levels, [50, 50, 0, 0, 50, 50]);
  assert.match(chart.pathFromPoints(points.slice(0, 2)), /^M24\.0 \d+\.\d L\d+\.\d \d+\.\d$/);
});

test('hour labels thin out to the steps whose labels keep apart', () => {
  // 33 px labels 6 px apart: every 4 hours needs 55.5 px per step (the first label starts at its
  // hour, the next is centred), every 24 hours 72 px for the two ends.
  const labelled = (width) => chart.hourLabels(width, 33, 6);
  assert.deepEqual(labelled(400), [4, 8, 12, 16, 20, 24, 28]);
  assert.deepEqual(labelled(333), [4, 8, 12, 16, 20, 24, 28]); // exactly 55.5 per step
  assert.deepEqual(labelled(332), [4, 12, 20, 28]);
  assert.deepEqual(labelled(167), [4, 12, 20, 28]);
  assert.deepEqual(labelled(166), [4, 16, 28]);
  assert.deepEqual(labelled(111), [4, 16, 28]);
  assert.deepEqual(labelled(110), [4, 28]);
  assert.deepEqual(labelled(72), [4, 28]);
  assert.deepEqual(labelled(71), [4]);
  assert.deepEqual(labelled(32), []);
  // Wider labels (a larger font) thin out sooner.
  assert.deepEqual(chart.hourLabels(400, 45, 6), [4, 12, 20, 28]);
  // The grid keeps its 4-hour lines whatever is labelled.
  assert.deepEqual(chart.hourTicks(), [4, 8, 12, 16, 20, 24, 28]);
});

test('marker labels keep apart in rows, inside the chart, or are left out', () => {
  const place = (labels, rows = 2) => chart.placeMarkerLabels(labels, { left: 30, right: 400, gap: 6, rows });
  // Apart: one row, centred.
  assert.deepEqual(place([{ x: 100, width: 20 }, { x: 200, width: 30 }]), [
    { row: 0, anchor: 'middle', left: 90, right: 110 },
    { row: 0, anchor: 'middle', left: 185, right: 215 },
  ]);
  // "Off by" at 06:00 and "Wake" at 07:00 on a narrow chart: the second goes a row lower, a
  // third close by has no room left, and one that ends up clear of the first row goes back there.
  assert.deepEqual(place([{ x: 100, width: 34 }, { x: 115, width: 30 }, { x: 125, width: 40 }, { x: 160, width: 20 }]), [
    { row: 0, anchor: 'middle', left: 83, right: 117 },
    { row: 1, anchor: 'middle', left: 100, right: 130 },
    null,
    { row: 0, anchor: 'middle', left: 150, right: 170 },
  ]);
  // Exactly the gap apart is apart.
  assert.equal(place([{ x: 100, width: 20 }, { x: 126, width: 20 }])[1].row, 0);
  // At the ends a label starts or ends at its line instead of reaching past the chart.
  assert.deepEqual(place([{ x: 35, width: 30 }, { x: 398, width: 40 }]), [
    { row: 0, anchor: 'start', left: 35, right: 65 },
    { row: 0, anchor: 'end', left: 358, right: 398 },
  ]);
});

test('messages carry hours and percent, previews carry fractions clamped to the ranges', () => {
  assert.deepEqual(messages.setMode('automatic'), { type: 'setMode', mode: 'automatic' });
  assert.deepEqual(messages.setMode('Automatic'), { type: 'setMode', mode: 'manual' });
  assert.deepEqual(messages.setLearning(true), { type: 'setLearning', enabled: true });
  assert.deepEqual(messages.setLearning(true, true), { type: 'setLearning', enabled: true, onboardingCompleted: true });
  assert.deepEqual(messages.learningPreview(55, 95, 'warmth'), { type: 'learningPreview', warmth: 0.55, dimming: 0.8, effect: 'warmth' });
  assert.deepEqual(messages.learningPreview(-5, NaN), { type: 'learningPreview', warmth: 0, dimming: 0 });
  assert.deepEqual(messages.previewMax(true, 100, 40), { type: 'previewMax', enabled: true, warmth: 1, dimming: 0.4 });
  assert.deepEqual(messages.previewMax(false, 100, 40), { type: 'previewMax', enabled: false });
  assert.deepEqual(messages.undoLearningExample(undefined), { type: 'undoLearningExample' });
  assert.deepEqual(messages.undoLearningExample('ABC'), { type: 'undoLearningExample', id: 'ABC' });
  const profile = payload.emptyProfile();
  profile.effects.warmth = { time: 21.5, level: 70 };
  const m = messages.setManualProfile(profile);
  assert.deepEqual(m.profile.effects.warmth, { time: 21.5, level: 70 });
  assert.equal('effectsOffBy' in m.profile, false);
  assert.deepEqual(messages.setAutomaticSchedule({ wake: 7, evening: 19, bedtime: 24, extra: 1 }), {
    type: 'setAutomaticSchedule', schedule: { wake: 7, evening: 19, bedtime: 24 },
  });
});

test('throttle passes at most one call per interval and keeps the latest', () => {
  let now = 0;
  const timers = [];
  const calls = [];
  const t = messages.throttle((v) => calls.push(v), 100, { now: () => now, schedule: (f, ms) => timers.push([now + ms, f]) });
  t(1); // immediately
  t(2);
  t(3); // kept, replaces 2
  assert.deepEqual(calls, [1]);
  assert.equal(timers.length, 1);
  now = 100;
  timers.shift()[1]();
  assert.deepEqual(calls, [1, 3]);
  t(4);
  t.flush(); // release: the kept value goes out now
  assert.deepEqual(calls, [1, 3, 4]);
});

test('state payloads are read field by field, keeping the last good values', () => {
  const first = payload.readState({
    mode: 'automatic', enabled: true,
    learning: { enabled: true, onboardingCompleted: false, recordingAvailable: true, pending: false, currentPreference: { warmth: 60, dimming: 20 } },
    ambientLight: { enabled: true, status: 'available', available: true, lux: 3.2, sourceName: 'Sensor' },
    manual: { schedule: { wake: 7, evening: 19, bedtime: 23 }, effectsOffBy: 6, effects: { warmth: { time: 21, level: 50 }, dimming: { time: 20.5, level: 25 } } },
    automatic: { schedule: { wake: 7, evening: 19, bedtime: 23 }, effectsOffBy: 25, effects: { warmth: { time: 22, level: 55 }, dimming: { time: 22, level: 10 } } },
    current: { warmth: 40, dimming: 10 },
  });
  assert.equal(first.received, true);
  assert.equal(first.mode, 'automatic');
  assert.deepEqual(first.learning.currentPreference, { warmth: 60, dimming: 20 });
  assert.equal(first.coordinates, null);
  assert.equal(first.automatic.effectsOffBy, 25);

  const second = payload.readState({
    mode: 'AUTO', enabled: 'yes', learning: { pending: true },
    ambientLight: { status: 'bogus', lux: null, sourceName: null },
    manual: { schedule: { wake: 'seven', evening: 20 }, effects: { warmth: null } },
    coordinates: { latitude: 52.5, longitude: 13.4 },
    current: { warmth: 'x', dimming: 12 },
  }, first);
  assert.equal(second.mode, 'automatic');
  assert.equal(second.enabled, true);
  assert.equal(second.learning.pending, true);
  assert.equal(second.learning.currentPreference, null); // absent means none
  assert.equal(second.ambientLight.status, 'available');
  assert.equal(second.ambientLight.lux, null);
  assert.equal(second.manual.schedule.wake, 7);
  assert.equal(second.manual.schedule.evening, 20);
  assert.deepEqual(second.manual.effects.warmth, { time: 21, level: 50 });
  assert.deepEqual(second.coordinates, { latitude: 52.5, longitude: 13.4 });
  assert.deepEqual(second.current, { warmth: 40, dimming: 12 });

  assert.equal(payload.readState('nonsense', first), first);
  assert.deepEqual(payload.readCurrent({ enabled: false, current: { warmth: 5, dimming: 6 } }, first).current, { warmth: 5, dimming: 6 });
  assert.equal(payload.readConfirmation({ hour: 1 }), null);
  assert.equal(payload.readConfirmation({ id: 'A', importance: 'huge' }).importance, 'normal');
});

test('the handles\' limits come from the state, a malformed one keeping the last good value', () => {
  assert.deepEqual(payload.emptyState().limits, { warmth: { rampUpHours: 0, level: 0 }, dimming: { rampUpHours: 0, level: 0 } });
  const first = payload.readState({ limits: { warmth: { rampUpHours: 3, level: 100 }, dimming: { rampUpHours: 2.5, level: 80 } } });
  assert.deepEqual(first.limits, { warmth: { rampUpHours: 3, level: 100 }, dimming: { rampUpHours: 2.5, level: 80 } });
  const second = payload.readState({ limits: { warmth: { rampUpHours: 'x', level: 90 }, dimming: null } }, first);
  assert.deepEqual(second.limits, { warmth: { rampUpHours: 3, level: 90 }, dimming: { rampUpHours: 2.5, level: 80 } });
  assert.deepEqual(payload.readState({ mode: 'manual' }, first).limits, first.limits);
});

test('sunrise matches the application for Berlin', () => {
  const berlin = { latitude: 52.52, longitude: 13.405 };
  const cases = [
    [{ year: 2024, month: 6, day: 21, utcOffsetMinutes: 120 }, 4 * 60 + 42],
    [{ year: 2024, month: 12, day: 21, utcOffsetMinutes: 60 }, 8 * 60 + 15],
  ];
  for (const [date, expected] of cases) {
    const minutes = sunriseMinutes({ ...berlin, ...date });
    assert.ok(Math.abs(minutes - expected) <= 1, `${date.month}: ${minutes} vs ${expected}`);
  }
  assert.equal(sunriseMinutes({ latitude: 78.2, longitude: 15.6, year: 2024, month: 6, day: 21, utcOffsetMinutes: 120 }), null);
});
