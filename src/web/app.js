// The daily-cycle page: draws everything from the application's state pushes and posts the
// user's edits. It keeps no setting of its own: after an edit it shows its own values until the
// next full state, which is how a refused edit is undone.

import { DAY_END, DAY_START, clamp, formatClock, formatDuration, formatPercent, snapHours } from './logic/time.js';
import { nightEnd, scheduleProblem } from './logic/schedule.js';
import {
  effectPoints, hourLabels, hourTicks, hoursForX, levelForY, makeFrame, pathFromPoints, placeMarkerLabels, xForHours, yForLevel,
} from './logic/chart.js';
import * as messages from './logic/messages.js';
import { emptyState, readConfirmation, readCurrent, readState } from './logic/payload.js';
import { countUp, enabledLine, roomLightControl, tonightControls } from './logic/controls.js';
import { sunriseHoursFor } from './logic/sunrise.js';

const SVG = 'http://www.w3.org/2000/svg';
const $ = (id) => document.getElementById(id);
const post = (message) => window.webkit.messageHandlers.quenmira.postMessage(message);
const reducedMotion = window.matchMedia('(prefers-reduced-motion: reduce)');

const page = {
  state: emptyState(),
  // The profile being edited by a drag or key press, shown instead of the stored one.
  draft: null,
  // A full state that arrived during a drag, applied when it ends.
  deferredState: null,
  dragging: null,
  confirmation: null,
  shownLevel: { warmth: 0, dimming: 0 },
  // Whether the readouts show a level yet.
  levelShown: false,
  sliderActive: false,
};

// ---- native calls ------------------------------------------------------------------------------

function applyState(payload) {
  const next = readState(payload, page.state);
  if (page.dragging) {
    page.deferredState = next;
    return;
  }
  page.state = next;
  page.draft = null;
  document.body.classList.remove('waiting');
  render();
}

function applyCurrent(payload) {
  page.state = readCurrent(payload, page.state);
  renderEnabled();
  animateReadouts();
  renderChart();
  renderTonight();
}

function showLearningConfirmation(payload) {
  const card = readConfirmation(payload);
  if (!card) return;
  page.confirmation = card;
  renderTonight();
}

// ---- rendering ---------------------------------------------------------------------------------

function profileShown() {
  if (page.draft) return page.draft;
  return page.state.mode === 'automatic' ? page.state.automatic : page.state.manual;
}

function render() {
  const s = page.state;
  const ready = s.received;
  renderEnabled();

  for (const [id, mode] of [['mode-manual', 'manual'], ['mode-automatic', 'automatic']]) {
    const b = $(id);
    b.disabled = !ready;
    b.setAttribute('aria-checked', String(s.mode === mode));
    b.tabIndex = s.mode === mode || !ready ? 0 : -1;
  }

  const roomLight = roomLightControl(s);
  const ambient = $('ambient-switch');
  ambient.disabled = roomLight.disabled;
  ambient.setAttribute('aria-checked', String(roomLight.checked));
  $('ambient-status').textContent = roomLight.text;

  const automatic = s.mode === 'automatic';
  $('learning-row').classList.toggle('hidden-keep', !automatic);
  $('learning-hint').classList.toggle('hidden-keep', !automatic);
  const learning = $('learning-switch');
  learning.disabled = !ready || !automatic;
  learning.setAttribute('aria-checked', String(s.learning.enabled));
  $('learning-hint').textContent = s.learning.enabled
    ? 'Learns from your corrections in the evening.'
    : 'Off: the automatic levels stay as set.';

  animateReadouts();
  renderChart();
  renderTonight();
}

function renderEnabled() {
  const line = enabledLine(page.state);
  const e = $('enabled-state');
  e.textContent = line.text;
  e.classList.toggle('off', line.off);
  $('enabled-hint').textContent = line.hint;
}

// The readouts count to the current level, or show it at once when motion is to be reduced.
const READOUT_MS = 350;
let readoutFrame = 0;
function animateReadouts() {
  const target = page.state.current;
  const from = { ...page.shownLevel };
  cancelAnimationFrame(readoutFrame);
  const show = (level) => {
    page.shownLevel = level;
    $('current-warmth').textContent = page.state.received ? formatPercent(level.warmth) : '–';
    $('current-dimming').textContent = page.state.received ? formatPercent(level.dimming) : '–';
  };
  // The first level shown is shown as it is: there is nothing to count from.
  if (reducedMotion.matches || !page.levelShown) {
    page.levelShown = page.state.received;
    show(countUp(from, target, 1, 0));
    return;
  }
  // Timed from the push: a frame's time can be a little earlier, which counts as the start.
  const start = performance.now();
  const step = (t) => {
    show(countUp(from, target, t - start, READOUT_MS));
    if (t - start < READOUT_MS) readoutFrame = requestAnimationFrame(step);
  };
  readoutFrame = requestAnimationFrame(step);
}

function el(name, attributes = {}, parent = null) {
  const node = document.createElementNS(SVG, name);
  for (const [k, v] of Object.entries(attributes)) node.setAttribute(k, String(v));
  if (parent) parent.appendChild(node);
  return node;
}

function nowHours() {
  const d = new Date();
  const h = d.getHours() + d.getMinutes() / 60;
  return h < DAY_START ? h + 24 : h;
}

// The effect shapes of the profile on screen, with the night's end.
function effectsOf(profile) {
  const sunrise = sunriseHoursFor(page.state.coordinates, new Date());
  const end = nightEnd({ evening: profile.schedule.evening, wake: profile.schedule.wake, effectsOffBy: profile.effectsOffBy, sunrise });
  const effect = (e) => ({ evening: profile.schedule.evening, fullBy: e.time, level: e.level, end });
  return { warmth: effect(profile.effects.warmth), dimming: effect(profile.effects.dimming), end, sunrise };
}

// The room kept between two labels of the chart.
const LABEL_GAP = 6;

// The drawn width of an SVG text (0 while the page is not laid out).
function textWidth(text) {
  try {
    return text.getComputedTextLength();
  } catch {
    return 0;
  }
}

function renderChart() {
  const svg = $('chart');
  const box = $('chart-box').getBoundingClientRect();
  const width = Math.max(120, box.width);
  const height = Math.max(80, box.height);
  svg.setAttribute('viewBox', `0 0 ${width} ${height}`);
  const frame = makeFrame(width, height, { left: 34, right: 12, top: 22, bottom: 22 });
  page.frame = frame;
  const focused = document.activeElement && document.activeElement.dataset ? document.activeElement.dataset.handle : null;
  svg.replaceChildren();

  const profile = profileShown();
  const { warmth, dimming, end, sunrise } = effectsOf(profile);
  const schedule = profile.schedule;

  // Night: bedtime to the night's end.
  if (page.state.received) {
    const bed = schedule.bedtime;
    const stop = end !== null && end < bed ? end + 24 : end;
    const shade = (from, to) => {
      const a = clamp(from, DAY_START, DAY_END);
      const b = clamp(to, DAY_START, DAY_END);
      if (b > a) el('rect', { class: 'night', x: xForHours(frame, a), y: frame.top, width: xForHours(frame, b) - xForHours(frame, a), height: frame.height }, svg);
    };
    if (stop !== null) {
      shade(bed, stop);
      shade(bed - 24, stop - 24);
    }
  }

  // Grid and ticks.
  for (const level of [0, 50, 100]) {
    const y = yForLevel(frame, level);
    el('line', { class: 'grid', x1: frame.left, x2: frame.left + frame.width, y1: y, y2: y }, svg);
    el('text', { class: 'tick', x: frame.left - 6, y: y + 4, 'text-anchor': 'end' }, svg).textContent = `${level}%`;
  }
  // Hour lines every 4 hours; labels on as many of them as their measured width leaves room for.
  const hourTexts = [];
  for (const h of hourTicks()) {
    const x = xForHours(frame, h);
    el('line', { class: 'grid', x1: x, x2: x, y1: frame.top, y2: frame.top + frame.height }, svg);
    const text = el('text', { class: 'tick', x, y: frame.top + frame.height + 15, 'text-anchor': h === DAY_START ? 'start' : h === DAY_END ? 'end' : 'middle' }, svg);
    text.textContent = formatClock(h);
    hourTexts.push([h, text]);
  }
  const labelled = new Set(hourLabels(frame.width, Math.max(...hourTexts.map(([, t]) => textWidth(t))), LABEL_GAP));
  for (const [h, text] of hourTexts) if (!labelled.has(h)) text.remove();
  if (!page.state.received) return;

  // Markers along the top: bedtime, wake, effects off by, sunrise. Labels that would come closer
  // than the gap to the one before go one row lower, or are left out where neither row has room.
  const markers = [
    ['Bed', schedule.bedtime],
    ['Wake', schedule.wake],
  ];
  if (profile.effectsOffBy !== schedule.wake) markers.push(['Off by', profile.effectsOffBy]);
  if (sunrise !== null) markers.push(['Sunrise', sunrise]);
  const markerTexts = markers
    .filter(([, h]) => h >= DAY_START && h <= DAY_END)
    .sort((p, q) => p[1] - q[1])
    .map(([label, h]) => {
      const x = xForHours(frame, h);
      el('line', { class: 'marker', x1: x, x2: x, y1: frame.top - 4, y2: frame.top + frame.height }, svg);
      const text = el('text', { class: 'marker-label', x }, svg);
      text.textContent = label;
      return text;
    });
  const places = placeMarkerLabels(markerTexts.map((t) => ({ x: Number(t.getAttribute('x')), width: textWidth(t) })),
    { left: frame.left, right: width, gap: LABEL_GAP, rows: 2 });
  markerTexts.forEach((text, i) => {
    const place = places[i];
    if (!place) {
      text.remove();
      return;
    }
    text.setAttribute('text-anchor', place.anchor);
    text.setAttribute('y', place.row === 0 ? frame.top - 8 : frame.top + 12);
  });

  // Curves: warmth filled, dimming dashed.
  const wPoints = effectPoints(frame, warmth);
  const base = yForLevel(frame, 0);
  el('path', { class: 'area warmth', d: `${pathFromPoints(wPoints)} L${xForHours(frame, DAY_END)} ${base} L${xForHours(frame, DAY_START)} ${base} Z` }, svg);
  el('path', { class: 'curve warmth', d: pathFromPoints(wPoints) }, svg);
  el('path', { class: 'curve dimming', d: pathFromPoints(effectPoints(frame, dimming)) }, svg);

  // Now.
  const now = nowHours();
  const nx = xForHours(frame, now);
  el('line', { class: 'now-line', x1: nx, x2: nx, y1: frame.top, y2: frame.top + frame.height }, svg);

  // Handles.
  const manual = page.state.mode === 'manual';
  const handles = manual
    ? [
        timeHandle('evening', 'Evening start', schedule.evening),
        effectHandle('warmth', 'Warmth', profile.effects.warmth),
        effectHandle('dimming', 'Dimming', profile.effects.dimming),
        timeHandle('wake', 'Wake time', schedule.wake),
      ]
    : [timeHandle('wake', 'Wake time', schedule.wake), timeHandle('evening', 'Evening start', schedule.evening), timeHandle('bedtime', 'Bedtime', schedule.bedtime)];
  if (!manual) {
    // The learned levels show, but are not handles.
    for (const [name, e] of [['warmth', profile.effects.warmth], ['dimming', profile.effects.dimming]])
      el('circle', { class: `static-dot ${name}`, cx: xForHours(frame, clamp(e.time, DAY_START, DAY_END)), cy: yForLevel(frame, e.level), r: 4 }, svg);
  }
  // Each handle sits at its own time and level. Where the dimming handle would cover the warmth
  // handle it is drawn smaller on top: its centre grabs dimming, the ring around it warmth.
  const w = handles.find((h) => h.key === 'warmth');
  const d = handles.find((h) => h.key === 'dimming');
  if (w && d && Math.abs(xForHours(frame, w.hours) - xForHours(frame, d.hours)) < 12 && Math.abs(yForLevel(frame, w.level) - yForLevel(frame, d.level)) < 12)
    d.inner = true;
  for (const h of handles) drawHandle(svg, frame, h, focused);

  $('chart-summary').textContent = summary(profile, end);
}

function timeHandle(key, label, hours) {
  return { key, kind: 'time', label, hours, level: 0 };
}

function effectHandle(key, label, effect) {
  return { key, kind: key, label: `${label} full`, hours: effect.time, level: effect.level };
}

function handleText(h) {
  return h.kind === 'time' ? `${h.label} ${formatClock(h.hours)}` : `${h.label} at ${formatClock(h.hours)}, ${formatPercent(h.level)}`;
}

function drawHandle(svg, frame, h, focused) {
  const x = xForHours(frame, clamp(h.hours, DAY_START, DAY_END));
  const y = h.kind === 'time' ? yForLevel(frame, 0) : yForLevel(frame, h.level);
  const g = el('g', {
    class: `handle ${h.kind}${h.inner ? ' inner' : ''}${page.dragging && page.dragging.key === h.key ? ' active' : ''}`,
    tabindex: 0,
    role: 'slider',
    'aria-label': h.kind === 'time' ? h.label : `${h.label} time and level`,
    'aria-valuetext': handleText(h),
    'aria-valuemin': DAY_START,
    'aria-valuemax': DAY_END,
    'aria-valuenow': h.hours.toFixed(2),
    'data-handle': h.key,
  }, svg);
  el('circle', { class: 'hit', cx: x, cy: y, r: h.inner ? 5 : 13 }, g);
  el('circle', { class: 'dot', cx: x, cy: y, r: h.kind === 'time' ? 6 : h.inner ? 3 : 7 }, g);
  g.addEventListener('pointerdown', (event) => startDrag(event, h.key));
  g.addEventListener('keydown', (event) => keyMove(event, h.key));
  g.addEventListener('keyup', (event) => keyRelease(event));
  g.addEventListener('focus', () => showTooltip(h.key));
  g.addEventListener('blur', () => hideTooltip());
  if (focused === h.key) g.focus({ preventScroll: true });
}

function summary(profile, end) {
  const s = profile.schedule;
  const w = profile.effects.warmth;
  const d = profile.effects.dimming;
  const endText = end === null ? 'the morning' : formatClock(end);
  return `${page.state.mode === 'automatic' ? 'Automatic' : 'Manual'} schedule: the evening starts at ${formatClock(s.evening)}. ` +
    `Warmth reaches ${formatPercent(w.level)} at ${formatClock(w.time)}, dimming ${formatPercent(d.level)} at ${formatClock(d.time)}. ` +
    `Bedtime ${formatClock(s.bedtime)}, wake time ${formatClock(s.wake)}; the effects end at ${endText}.`;
}

// ---- editing the chart -------------------------------------------------------------------------

function cloneProfile(p) {
  return JSON.parse(JSON.stringify(p));
}

// The profile with one handle moved to (hours, level), or a reason why it cannot go there.
function moved(profile, key, hours, level) {
  const p = cloneProfile(profile);
  const s = p.schedule;
  const rampOf = (e) => e.time - s.evening;
  if (key === 'evening') {
    const wr = rampOf(p.effects.warmth);
    const dr = rampOf(p.effects.dimming);
    s.evening = hours;
    p.effects.warmth.time = hours + wr;
    p.effects.dimming.time = hours + dr;
  } else if (key === 'wake') {
    // 04:00 at the chart's right end is the morning's 04:00, where the page shows a wake time.
    s.wake = hours >= DAY_END ? hours - 24 : hours;
  } else if (key === 'bedtime') {
    s.bedtime = hours;
  } else {
    const e = p.effects[key];
    // Full effect within the limits Quenmira sent, after the evening start: the handle stops at the ends.
    const limit = page.state.limits[key];
    e.time = clamp(hours, s.evening, s.evening + limit.rampUpHours);
    e.level = clamp(Math.round(level), 0, limit.level);
    return { profile: p, problem: null };
  }
  const problem = scheduleProblem(s);
  return { profile: p, problem };
}

function moveHandle(key, hours, level) {
  const base = profileShown();
  const { profile, problem } = moved(base, key, hours, level);
  if (problem) {
    $('chart-message').textContent = problem;
    return false;
  }
  $('chart-message').textContent = '';
  page.draft = profile;
  renderChart();
  showTooltip(key);
  return true;
}

function handleOf(key) {
  const p = profileShown();
  if (key === 'warmth' || key === 'dimming') return { hours: p.effects[key].time, level: p.effects[key].level };
  return { hours: p.schedule[key], level: 0 };
}

function startDrag(event, key) {
  if (event.button !== 0) return;
  event.preventDefault();
  const target = event.currentTarget;
  page.dragging = { key, pointerId: event.pointerId, moved: false };
  try {
    target.setPointerCapture(event.pointerId);
  } catch {
    // Not every pointer can be captured; the window still sees its moves.
  }
  const svg = $('chart');
  const onMove = (e) => {
    if (e.pointerId !== page.dragging?.pointerId) return;
    const rect = svg.getBoundingClientRect();
    const x = e.clientX - rect.left;
    const y = e.clientY - rect.top;
    const hours = snapHours(hoursForX(page.frame, x));
    const level = levelForY(page.frame, y);
    if (moveHandle(key, hours, key === 'warmth' || key === 'dimming' ? level : 0)) page.dragging.moved = true;
  };
  const onUp = (e) => {
    if (e.pointerId !== page.dragging?.pointerId) return;
    window.removeEventListener('pointermove', onMove);
    window.removeEventListener('pointerup', onUp);
    window.removeEventListener('pointercancel', onUp);
    const movedAny = page.dragging.moved;
    page.dragging = null;
    hideTooltip();
    if (movedAny) commitDraft();
    if (page.deferredState) {
      const deferred = page.deferredState;
      page.deferredState = null;
      page.state = deferred;
      if (!movedAny) page.draft = null;
      render();
    } else {
      renderChart();
    }
  };
  window.addEventListener('pointermove', onMove);
  window.addEventListener('pointerup', onUp);
  window.addEventListener('pointercancel', onUp);
  showTooltip(key);
}

// Posts the edited profile once, and keeps showing it.
function commitDraft() {
  if (!page.draft) return;
  const profile = page.draft;
  if (page.state.mode === 'manual') {
    post(messages.setManualProfile(profile));
    page.state = { ...page.state, manual: profile };
  } else {
    post(messages.setAutomaticSchedule(profile.schedule));
    page.state = { ...page.state, automatic: profile };
  }
  page.draft = null;
}

let keyEditing = false;
function keyMove(event, key) {
  const big = event.shiftKey;
  const minutes = big ? 15 : 5;
  const percent = big ? 5 : 1;
  const { hours, level } = handleOf(key);
  let h = hours;
  let l = level;
  switch (event.key) {
    case 'ArrowLeft': h = snapHours(hours - minutes / 60, 5); break;
    case 'ArrowRight': h = snapHours(hours + minutes / 60, 5); break;
    case 'ArrowUp': if (key === 'warmth' || key === 'dimming') l = level + percent; else h = snapHours(hours + minutes / 60, 5); break;
    case 'ArrowDown': if (key === 'warmth' || key === 'dimming') l = level - percent; else h = snapHours(hours - minutes / 60, 5); break;
    default: return;
  }
  event.preventDefault();
  if (h < DAY_START || h > DAY_END) return;
  if (moveHandle(key, h, l)) keyEditing = true;
}

function keyRelease(event) {
  if (!keyEditing || !event.key.startsWith('Arrow')) return;
  keyEditing = false;
  commitDraft();
}

function showTooltip(key) {
  const tip = $('tooltip');
  const { hours, level } = handleOf(key);
  const isEffect = key === 'warmth' || key === 'dimming';
  const names = { evening: 'Evening start', wake: 'Wake time', bedtime: 'Bedtime', warmth: 'Warmth', dimming: 'Dimming' };
  const p = profileShown();
  tip.textContent = isEffect
    ? `${names[key]} ${formatPercent(level)} at ${formatClock(hours)} (${formatDuration((hours - p.schedule.evening) * 60)})`
    : `${names[key]} ${formatClock(hours)}`;
  const x = xForHours(page.frame, clamp(hours, DAY_START, DAY_END));
  const y = isEffect ? yForLevel(page.frame, level) : yForLevel(page.frame, 0);
  const width = $('chart-box').clientWidth;
  tip.style.left = `${clamp(x, 60, Math.max(60, width - 60))}px`;
  tip.style.top = `${y}px`;
  tip.hidden = false;
}

function hideTooltip() {
  $('tooltip').hidden = true;
}

// ---- tonight -------------------------------------------------------------------------------------

const sendPreview = messages.throttle((w, d, effect) => post(messages.learningPreview(w, d, effect)), 100);

function renderTonight() {
  const s = page.state;
  const tonight = tonightControls(s);
  $('tonight-active').hidden = !tonight.active;
  $('tonight-idle').hidden = tonight.active;
  $('tonight-explanation').textContent = tonight.explanation;
  $('tonight-learning-on').hidden = tonight.action !== 'learning';
  $('tonight-automatic').hidden = tonight.action !== 'automatic';
  $('pending-badge').hidden = !(tonight.active && s.learning.pending);
  // Drawn from the state at every push, except while the user holds a slider.
  if (!page.sliderActive) {
    $('tonight-warmth').value = String(tonight.warmth);
    $('tonight-dimming').value = String(tonight.dimming);
  }
  $('tonight-warmth-value').textContent = formatPercent(Number($('tonight-warmth').value));
  $('tonight-dimming-value').textContent = formatPercent(Number($('tonight-dimming').value));
  $('save-now').disabled = !s.learning.pending;
  const card = page.confirmation;
  $('undo').disabled = !card;
  $('confirmation').hidden = !card;
  if (card) {
    $('confirmation-title').textContent = card.title;
    $('confirmation-confidence').textContent = card.confidence ? `· ${card.confidence} confidence` : '';
    $('confirmation-body').textContent = card.body;
    for (const b of document.querySelectorAll('[data-importance]')) {
      const on = b.dataset.importance === card.importance;
      b.setAttribute('aria-checked', String(on));
      b.tabIndex = on ? 0 : -1;
    }
  }
}

function sliderInput(effect) {
  page.sliderActive = true;
  const w = Number($('tonight-warmth').value);
  const d = Number($('tonight-dimming').value);
  $('tonight-warmth-value').textContent = formatPercent(w);
  $('tonight-dimming-value').textContent = formatPercent(d);
  sendPreview(w, d, effect);
}

// The value let go of stays until the push that answers its preview.
function sliderDone() {
  sendPreview.flush();
  page.sliderActive = false;
}

function setPreviewMax(on) {
  const p = page.state.mode === 'automatic' ? page.state.automatic : page.state.manual;
  if (on === page.previewingMax) return;
  page.previewingMax = on;
  post(messages.previewMax(on, p.effects.warmth.level, p.effects.dimming.level));
}

// ---- wiring ----------------------------------------------------------------------------------------

// Learning's first switch-on explains it before it starts.
function setLearning(enabled) {
  if (!page.state.received) return;
  if (enabled && !page.state.learning.onboardingCompleted) {
    openOnboarding();
    return;
  }
  post(messages.setLearning(enabled));
}

function setMode(mode) {
  if (!page.state.received || page.state.mode === mode) return;
  post(messages.setMode(mode));
  page.state = { ...page.state, mode };
  page.draft = null;
  render();
}

function wire() {
  $('mode-manual').addEventListener('click', () => setMode('manual'));
  $('mode-automatic').addEventListener('click', () => setMode('automatic'));
  for (const id of ['mode-manual', 'mode-automatic']) {
    $(id).addEventListener('keydown', (e) => {
      if (e.key === 'ArrowLeft' || e.key === 'ArrowRight') {
        e.preventDefault();
        const next = page.state.mode === 'manual' ? 'automatic' : 'manual';
        setMode(next);
        $(`mode-${next}`).focus();
      }
    });
  }

  $('ambient-switch').addEventListener('click', () => {
    const enabled = !page.state.ambientLight.enabled;
    post(messages.setAmbientLight(enabled));
    page.state = { ...page.state, ambientLight: { ...page.state.ambientLight, enabled } };
    render();
  });

  $('learning-switch').addEventListener('click', () => setLearning(!page.state.learning.enabled));
  $('tonight-learning-on').addEventListener('click', () => setLearning(true));
  $('tonight-automatic').addEventListener('click', () => setMode('automatic'));
  $('onboarding-start').addEventListener('click', () => {
    closeOnboarding();
    post(messages.setLearning(true, true));
  });
  $('onboarding-cancel').addEventListener('click', closeOnboarding);
  $('onboarding').addEventListener('keydown', (e) => {
    if (e.key === 'Escape') closeOnboarding();
    if (e.key === 'Tab') {
      // Focus stays inside the dialog.
      const buttons = [$('onboarding-cancel'), $('onboarding-start')];
      const i = buttons.indexOf(document.activeElement);
      e.preventDefault();
      buttons[(i + (e.shiftKey ? buttons.length - 1 : 1)) % buttons.length].focus();
    }
  });

  for (const effect of ['warmth', 'dimming']) {
    const slider = $(`tonight-${effect}`);
    slider.addEventListener('pointerdown', () => {
      page.sliderActive = true;
    });
    slider.addEventListener('input', () => sliderInput(effect));
    for (const ev of ['change', 'pointerup', 'pointercancel', 'blur']) slider.addEventListener(ev, sliderDone);
  }
  $('save-now').addEventListener('click', () => post(messages.commitLearningExample()));
  $('undo').addEventListener('click', () => {
    if (!page.confirmation) return;
    post(messages.undoLearningExample(page.confirmation.id));
    page.confirmation = null;
    renderTonight();
  });
  for (const b of document.querySelectorAll('[data-importance]')) {
    b.addEventListener('click', () => {
      if (!page.confirmation) return;
      post(messages.setLearningExampleImportance(page.confirmation.id, b.dataset.importance));
    });
  }

  const max = $('preview-max');
  max.addEventListener('pointerdown', (e) => {
    if (e.button === 0) setPreviewMax(true);
  });
  for (const ev of ['pointerup', 'pointerleave', 'pointercancel', 'blur']) max.addEventListener(ev, () => setPreviewMax(false));
  max.addEventListener('keydown', (e) => {
    if ((e.key === ' ' || e.key === 'Enter') && !e.repeat) setPreviewMax(true);
    if (e.key === 'Escape') setPreviewMax(false);
  });
  max.addEventListener('keyup', (e) => {
    if (e.key === ' ' || e.key === 'Enter') setPreviewMax(false);
  });
  window.addEventListener('keydown', (e) => {
    if (e.key === 'Escape') setPreviewMax(false);
  });
  window.addEventListener('blur', () => setPreviewMax(false));

  new ResizeObserver(() => renderChart()).observe($('chart-box'));
  // The now line moves on.
  setInterval(() => {
    if (!page.dragging) renderChart();
  }, 60000);
}

let onboardingReturn = null;
function openOnboarding() {
  onboardingReturn = document.activeElement;
  $('onboarding').hidden = false;
  $('onboarding-start').focus();
}

function closeOnboarding() {
  $('onboarding').hidden = true;
  if (onboardingReturn) onboardingReturn.focus();
}

wire();
render();
window.QuenmiraNative.attach({ applyState, applyCurrent, showLearningConfirmation });
post(messages.ready());
