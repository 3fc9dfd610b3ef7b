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

// Hour lines every 4 hours, 04:00 to 04:00.
export function hourTicks() {
  const ticks = [];
  for (let h = DAY_START; h <= DAY_END; h += 4) ticks.push(h);
  return ticks;
}

// The steps at which hour labels can stand, each on an hour line.
export const HOUR_LABEL_STEPS = [4, 8, 12, 24];

// The hours to label on a chart width wide, with labels at most labelWidth wide that keep gap
// apart: every 4 hours where they fit, else every 8, 12 or 24. The first label starts at the
// chart's left end, the last ends at its right end and the others are centred on their hours.
// Where not even the two ends fit, only the first is labelled, if it fits alone.
export function hourLabels(width, labelWidth, gap) {
  const day = DAY_END - DAY_START;
  for (const step of HOUR_LABEL_STEPS) {
    const spacing = (step / day) * width;
    const needed = step < day ? 1.5 * labelWidth + gap : 2 * labelWidth + gap;
    if (spacing >= needed) {
      const hours = [];
      for (let h = DAY_START; h <= DAY_END; h += step) hours.push(h);
      return hours;
    }
  }
  return labelWidth <= width ? [DAY_START] : [];
}

// Places marker labels along the chart's top in rows: each label is centred on its line, or starts
// (ends) at it where centred it would reach past left (right), and takes the first row where it
// keeps gap from the label before it. labels: { x, width } in the order of x. Returns, for each,
// { row, anchor: 'start' | 'middle' | 'end', left, right } or null where no row has room.
export function placeMarkerLabels(labels, { left, right, gap, rows }) {
  const ends = new Array(rows).fill(-Infinity);
  return labels.map(({ x, width }) => {
    let anchor = 'middle';
    let from = x - width / 2;
    if (from < left) {
      anchor = 'start';
      from = x;
    } else if (from + width > right) {
      anchor = 'end';
      from = x - width;
    }
    const row = ends.findIndex((end) => from >= end + gap);
    if (row < 0) return null;
    ends[row] = from + width;
    return { row, anchor, left: from, right: from + width };
  });
}
