import { describe, expect, it } from 'vitest';
import { testSpread } from '../album/testSpreads';
import type { Template } from '../templates';
import { actualSizeZoom, boundsOf, fitStage, slotCell, slotFromPx, slotPx, spreadGeometry } from './workspaceGeometry';

const template = (slots: { x: number; y: number; w: number; h: number }[], ratioWH = 2): Template => ({
  id: 'fixture',
  size: '*',
  name: 'fixture',
  ratioWH,
  slots: slots.map((s) => ({ ...s, ratioWH: 1 })),
  texts: [],
  slotCount: slots.length,
});

describe('stage fit', () => {
  it.each([
    // area, aspect, zoom → W × H
    [[1056, 696], 2, 1, [1000, 500]], // wider box: full width 1000, height 500 of 600
    [[856, 696], 2, 1, [800, 400]],
    [[1256, 396], 2, 1, [600, 300]], // box 1200 × 300: full height
    [[1056, 696], 2, 2, [2000, 1000]],
    [[1056, 696], 0.5, 1, [300, 600]],
    [[0, 0], 2, 1, [10, 5]], // the box is at least 10 × 10 px
    [[1056, 696], Number.NaN, 1, [1000, 500]], // a bad aspect draws as 2
    [[1056, 696], 2, 0, [1000, 500]], // a zoom that is not positive draws at 1
    [[1056, 696], 2, 50, [6000, 3000]], // and none beyond the widest clamp
  ] as const)('fits %j at aspect %d and zoom %d into %j', ([w, h], aspect, zoom, [W, H]) => {
    const fit = fitStage(w, h, aspect, zoom);
    expect(fit.W).toBeCloseTo(W, 6);
    expect(fit.H).toBeCloseTo(H, 6);
  });

  it.each([
    [30, 500, (30 * 96) / 2.54 / 500],
    [30, 100, 6], // clamped up to 6
    [30, 100000, 0.25],
    [null, 500, 1],
    [0, 500, 1],
    [30, 0, 1],
  ] as const)('shows %j cm at 100%% over a fitted height of %d with zoom %d', (cm, fitted, zoom) => {
    expect(actualSizeZoom(cm, fitted)).toBeCloseTo(zoom, 9);
  });

  it('gives a 30 × 30 album its true height at 100%', () => {
    const fit = fitStage(1056, 696, 2, 1);
    const zoom = actualSizeZoom(30, fit.fitH);
    expect(fit.fitH * zoom).toBeCloseTo(1133.858, 2);
  });
});

describe('slot cells and pixels', () => {
  const g = { pad: 10, innerW: 980, innerH: 480, gap: 8 };
  it.each([
    [{ x: 0, y: 0, w: 0.5, h: 1 }, false, { x: 10, y: 10, w: 490, h: 480 }, { x: 14, y: 14, w: 482, h: 472 }],
    [{ x: 0.5, y: 0.5, w: 0.5, h: 0.5 }, false, { x: 500, y: 250, w: 490, h: 240 }, { x: 504, y: 254, w: 482, h: 232 }],
    [{ x: 0, y: 0, w: 1, h: 1 }, true, { x: 10, y: 10, w: 980, h: 480 }, { x: 10, y: 10, w: 980, h: 480 }],
    [
      { x: 0.2, y: 0.2, w: 0.001, h: 0.001 },
      false,
      { x: 206, y: 106, w: 0.98, h: 0.48 },
      { x: 210, y: 110, w: 4, h: 4 },
    ],
  ])('maps %j (hero %s) to cell %j and frame %j', (r, hero, cell, px) => {
    const c = slotCell(g, r);
    const p = slotPx(g, r, hero);
    for (const k of ['x', 'y', 'w', 'h'] as const) {
      expect(c[k]).toBeCloseTo(cell[k], 6);
      expect(p[k]).toBeCloseTo(px[k], 6);
    }
  });

  it.each([false, true])('turns a drawn frame back into its rectangle (hero %s)', (hero) => {
    const r = { x: 0.25, y: 0.1, w: 0.4, h: 0.7 };
    const back = slotFromPx(g, slotPx(g, r, hero), hero);
    for (const k of ['x', 'y', 'w', 'h'] as const) expect(back[k]).toBeCloseTo(r[k], 9);
  });

  it('never divides by an empty inner area', () => {
    const back = slotFromPx({ pad: 10, innerW: 0, innerH: 0, gap: 0 }, { x: 12, y: 12, w: 4, h: 4 });
    expect(Object.values(back).every(Number.isFinite)).toBe(true);
  });
});

describe('spread geometry', () => {
  const two = template([
    { x: 0, y: 0, w: 0.5, h: 1 },
    { x: 0.5, y: 0, w: 0.5, h: 1 },
  ]);

  it('lays the padding, the gap, the scale and the extra frames out from the spread', () => {
    const spread = testSpread('a', {
      margin: 0.02,
      padding: 0.05,
      deletedSlots: [1],
      slotRects: { 2: { x: 0.1, y: 0.1, w: 0.2, h: 0.2 } },
    });
    const g = spreadGeometry(spread, two, '30x30', { W: 1000, H: 500 }, 6);
    expect(g.pages).toBe(2);
    expect(g.cm).toEqual({ w: 60, h: 30 });
    expect([g.gap, g.pad, g.innerW, g.innerH]).toEqual([10, 25, 950, 450]);
    expect(g.slots).toEqual([{ x: 0, y: 0, w: 0.5, h: 1, ratioWH: 1 }, null, { x: 0.1, y: 0.1, w: 0.2, h: 0.2 }]);
    expect(g.pxPerCm).toBeCloseTo(500 / 30, 9);
    expect(g.halfBorder).toBeCloseTo((6 * (2.54 / 72) * (500 / 30)) / 2, 9);
  });

  it('has no scale, no border and aspect of the template when the size is unknown', () => {
    const g = spreadGeometry(testSpread('a'), template([], 1.5), 'nonsense', { W: 300, H: 200 }, 12);
    expect([g.cm, g.pxPerCm, g.halfBorder, g.aspect]).toEqual([null, null, 0, 1.5]);
  });

  it('turns a box about its pivot for its bounds', () => {
    const b = boundsOf({ box: { x: 100, y: 100, w: 100, h: 50 }, pivot: { x: 100, y: 100 }, rotDeg: 90 });
    expect(b.x).toBeCloseTo(50, 9);
    expect(b.y).toBeCloseTo(100, 9);
    expect(b.w).toBeCloseTo(50, 9);
    expect(b.h).toBeCloseTo(100, 9);
    const flat = { box: { x: 1, y: 2, w: 3, h: 4 }, pivot: { x: 1, y: 2 }, rotDeg: 360.005 };
    expect(boundsOf(flat)).toBe(flat.box);
  });
});
