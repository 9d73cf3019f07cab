import { describe, expect, it } from 'vitest';
import { alignToAnchor, type AnchorAlign } from './anchorAlign';
import { scaleForPt, shownPt, stepDown, stepUp, presetNear } from './fontSizeSteps';
import { entryInRange, entryOnLeave, parseEntry, shownNumber } from './numberEntry';

describe('aligning a frame to the anchor frame', () => {
  const anchor = { x: 0.1, y: 0.2, w: 0.4, h: 0.5 };
  const frame = { x: 0.7, y: 0.05, w: 0.2, h: 0.1 };
  it.each([
    ['left', { x: 0.1, y: 0.05 }],
    ['hcenter', { x: 0.2, y: 0.05 }],
    ['right', { x: 0.3, y: 0.05 }], // 0.1 + 0.4 − 0.2
    ['top', { x: 0.7, y: 0.2 }],
    ['vmiddle', { x: 0.7, y: 0.4 }], // 0.2 + (0.5 − 0.1) / 2
    ['bottom', { x: 0.7, y: 0.6 }],
  ] as [AnchorAlign, { x: number; y: number }][])('%s moves the frame to %j, its size kept', (mode, at) => {
    const got = alignToAnchor(frame, anchor, mode);
    expect(got.x).toBeCloseTo(at.x, 9);
    expect(got.y).toBeCloseTo(at.y, 9);
    expect([got.w, got.h]).toEqual([frame.w, frame.h]);
  });
});

describe('number entries', () => {
  it.each([
    ['12.5', 12.5],
    [' 7 ', 7],
    ['-3', -3],
    ['0,5', 0.5],
    ['.5', 0.5],
    ['', null],
    ['abc', null],
    ['12abc', null],
    ['1e3', null],
    ['Infinity', null],
    ['-', null],
  ])('reads %j as %j', (text, n) => {
    expect(parseEntry(text)).toBe(n);
  });

  it.each([
    // text, min, max → passed while typing, passed on leaving
    ['5', -200, 2000, 5, 5],
    ['5000', -200, 2000, null, 2000],
    ['-5', 0, 100, null, 0],
    ['x', 0, 100, null, null],
    ['', 0, 100, null, null],
  ])('%j in %d…%d passes %j while typing and %j on leaving', (text, min, max, typing, leaving) => {
    expect(entryInRange(text, min, max)).toBe(typing);
    expect(entryOnLeave(text, min, max)).toBe(leaving);
  });

  it.each([
    [1.23456, 2, '1.23'],
    [12.5, 1, '12.5'],
    [Number.NaN, 2, '0'],
  ])('shows %d with %d decimals as %j', (v, d, shown) => {
    expect(shownNumber(v, d)).toBe(shown);
  });
});

describe('font size steps', () => {
  it('steps 15 pt up to 16 then 18, and 6 pt down to 5 then 4', () => {
    expect(stepUp(shownPt(0, 1))).toBe(16);
    expect(stepUp(16)).toBe(18);
    expect(stepDown(6)).toBe(5);
    expect(stepDown(5)).toBe(4);
    expect(stepDown(1)).toBe(1);
    expect(stepUp(72)).toBe(73);
    expect(stepDown(73)).toBe(72);
  });

  it.each([
    [20, 1.5, 30],
    [0, 1, 15], // no base size: 15 pt
    [12.34, 1, 12.3],
  ])('shows base %d at scale %d as %d pt', (base, scale, pt) => {
    expect(shownPt(base, scale)).toBe(pt);
  });

  it.each([
    [20, 30, 1.5],
    [20, 0, null],
    [20, -4, null],
    [20, 1000, 8], // clamped to 8×
    [20, 0.1, 0.05],
  ])('at base %d a size of %d pt is scale %j', (base, pt, scale) => {
    expect(scaleForPt(base, pt)).toBe(scale);
  });

  it('highlights the preset within half a point', () => {
    expect(presetNear(11.6)).toBe(12);
    expect(presetNear(13)).toBeNull();
  });
});
