// Geometry of the day chart: page hours along x (04:00 to 28:00), percent up y.

import { DAY_END, DAY_START, clamp } from './time.js';
import { effectLevelAt } from './schedule.js';

// A frame: the plotting rectangle inside the SVG, in its own units.
export function makeFrame(width, height, { left = 34, right = 14, top = 26, bottom = 30 } = {}) {
  return { left, top, width: Math.max(1, width - left - right), height: Math.max(1, height - top - bottom) };
}

export function xForHours(frame, hours) {
  return frame.left + ((hours - DAY_START) / (DAY_END - DAY_START)) * frame.width;
}

export function hoursForX(frame, x) {
  return clamp(DAY_START + ((x - frame.left) / frame.width) * (DAY_END - DAY_START), DAY_START, DAY_END);
}

// 0 % at the bottom, 100 % at the top.
export function yForLevel(frame, percent) {
  return frame.top + (1 - clamp(percent, 0, 100) / 100) * frame.height;
}

export function levelForY(frame, y) {
  return clamp((1 - (y - frame.top) / frame.height) * 100, 0, 100);
}

// The polyline of one effect over the chart: points at every corner of its curve, with a vertical
// step where the night ends.
export function effectPoints(frame, effect) {
  const hours = new Set([DAY_START, DAY_END]);
  const inDay = (h) => h >= DAY_START && h <= DAY_END;
  for (const h of [effect.evening, effect.fullBy, effect.end]) {
    if (!Number.isFinite(h)) continue;
    for (const k of [h - 24, h, h + 24]) if (inDay(k)) hours.add(k);
  }
  const sorted = [...hours].sort((a, b) => a - b);
  const points = [];
  for (const h of sorted) {
    const before = effectLevelAt(h - 1e-6, effect);
    const at = effectLevelAt(h, effect);
    if (h > DAY_START && Math.abs(before - at) > 0.01) points.push([xForHours(frame, h), yForLevel(frame, before)]);
    points.push([xForHours(frame, h), yForLevel(frame, at)]);
  }
  return points;
}

export function pathFromPoints(points) {
  return points.map(([x, y], i) => `${i === 0 ? 'M' : 'L'}${x.toFixed(1)} ${y.toFixed(1)}`).join(' ');
}

// Hour ticks every 4 hours (04:00 … 04:00), every 8 when the chart is narrow.
export function hourTicks(frame) {
  const step = frame && frame.width < 380 ? 8 : 4;
  const ticks = [];
  for (let h = DAY_START; h <= DAY_END; h += step) ticks.push(h);
  return ticks;
}
