import { describe, expect, it } from 'vitest';
import type { Rect, Spread } from '../album/model';
import { testSpread } from '../album/testSpreads';
import type { Template } from '../templates';
import { frameCellCm, frameFromCellCm, framePrintBox, printGeometry, printPpi } from './framePrint';
import { effectivePpi } from './slotPlacement';
import { slotPx, spreadGeometry } from './workspaceGeometry';

const template = (slots: Rect[]): Template => ({
  id: 'fixture',
  size: '*',
  name: 'fixture',
  ratioWH: 2,
  slots: slots.map((s) => ({ ...s, ratioWH: 1 })),
  texts: [],
  slotCount: slots.length,
});

const TWO = template([
  { x: 0, y: 0, w: 0.5, h: 1 },
  { x: 0.5, y: 0.5, w: 0.25, h: 0.5 },
]);
// A 30 × 30 album: the spread is 60 × 30 cm. Padding and gap are fractions of its height.
const spread = (over: Partial<Spread> = {}) => testSpread('sp', { templateId: 'fixture', ...over });

const expectRect = (got: Rect | null, want: Rect) => {
  expect(got).not.toBeNull();
  for (const k of ['x', 'y', 'w', 'h'] as const) expect(got![k]).toBeCloseTo(want[k], 6);
};

describe('a frame in centimetres on the spread', () => {
  it.each([
    // padding, margin, slot → cell (position on the spread) and printed box
    [0, 0, 1, { x: 30, y: 15, w: 15, h: 15 }, { x: 30, y: 15, w: 15, h: 15 }],
    // 0.05 of 30 cm = 1.5 cm on every side: the inner area is 57 × 27 cm.
    [0.05, 0, 1, { x: 30, y: 15, w: 14.25, h: 13.5 }, { x: 30, y: 15, w: 14.25, h: 13.5 }],
    // A 0.02 gap (0.6 cm) takes 0.3 cm off each side of the printed photo, not the cell.
    [0.05, 0.02, 1, { x: 30, y: 15, w: 14.25, h: 13.5 }, { x: 30.3, y: 15.3, w: 13.65, h: 12.9 }],
    // The hero frame (full height, clearly the largest) prints without the gap.
    [0.05, 0.02, 0, { x: 1.5, y: 1.5, w: 28.5, h: 27 }, { x: 1.5, y: 1.5, w: 28.5, h: 27 }],
  ])('padding %d, gap %d: frame %d lies at %j and prints %j', (padding, margin, index, cell, print) => {
    const g = printGeometry(spread({ padding, margin }), TWO, '30x30')!;
    expectRect(frameCellCm(g, index), cell);
    expectRect(framePrintBox(g, index), print);
  });

  it.each([
    // the W field of the right frame typed as 12.5 cm
    [0, { x: 30, y: 15, w: 12.5, h: 15 }, { x: 0.5, y: 0.5, w: 12.5 / 60, h: 0.5 }],
    [0.05, { x: 30, y: 15, w: 12.5, h: 13.5 }, { x: 28.5 / 57, y: 13.5 / 27, w: 12.5 / 57, h: 0.5 }],
    // a new x on a padded spread: 10 cm from the edge is 8.5 cm into the inner area
    [0.05, { x: 10, y: 15, w: 14.25, h: 13.5 }, { x: 8.5 / 57, y: 0.5, w: 0.25, h: 0.5 }],
  ])('padding %d: typed centimetres %j store %j', (padding, cm, want) => {
    const g = printGeometry(spread({ padding }), TWO, '30x30')!;
    expectRect(frameFromCellCm(g, cm), want);
    // and the stored rectangle shows the typed values again
    const shown = frameCellCm({ ...g, slots: [null, frameFromCellCm(g, cm)] }, 1);
    expectRect(shown, cm);
  });

  it('knows no centimetres without a print size, and no frame that is deleted', () => {
    expect(printGeometry(spread(), TWO, null)).toBeNull();
    const g = printGeometry(spread({ deletedSlots: [1] }), TWO, '30x30')!;
    expect(frameCellCm(g, 1)).toBeNull();
    expect(framePrintBox(g, 1)).toBeNull();
    expect(frameFromCellCm({ pad: 0, innerW: 0, innerH: 1 }, { x: 1, y: 1, w: 1, h: 1 })).toBeNull();
  });

  it('is the box the canvas draws, at any stage scale', () => {
    const s = spread({ padding: 0.04, margin: 0.03 });
    const g = printGeometry(s, TWO, '30x30')!;
    const stage = spreadGeometry(s, TWO, '30x30', { W: 1200, H: 600 }, 0);
    for (const i of [0, 1]) {
      const drawn = slotPx(stage, stage.slots[i]!, stage.hero === i);
      const cm = framePrintBox(g, i)!;
      for (const k of ['x', 'y', 'w', 'h'] as const) expect(drawn[k] / stage.pxPerCm!).toBeCloseTo(cm[k], 6);
    }
  });
});

describe('effective resolution of the printed photo', () => {
  const box = (w: number, h: number): Rect => ({ x: 0, y: 0, w, h });
  it.each([
    // photo, box in cm, transform → PPI
    [[6000, 4000], box(20, 13.3), {}, 762],
    [[6000, 4000], box(20, 13.3), { zoom: 5 }, 152],
    [[4000, 6000], box(20, 13.3), { rot: 90 }, 762], // turned: the long side lies across again
    [[6000, 4000], box(20, 20), { fit: 'contain' as const }, 762], // contain: the width decides
    [[6000, 4000], box(20, 20), {}, 508], // cover: the height decides
    [[0, 4000], box(20, 13.3), {}, null], // a photo of no size has no resolution
    [[6000, 4000], box(0, 13.3), {}, null],
  ])('%j in %j with %j prints at %j PPI', ([w, h], b, t, ppi) => {
    expect(printPpi(w, h, b, t)).toBe(ppi);
  });

  it('is the badge function read in centimetres', () => {
    const b = box(18.2, 11.7);
    const badge = effectivePpi(96, 5000, 3000, { x: 0, y: 0, w: (b.w / 2.54) * 96, h: (b.h / 2.54) * 96 }, {});
    expect(printPpi(5000, 3000, b, {})).toBe(Math.round(badge!));
    expect(printPpi(5000, 3000, null, {})).toBeNull();
  });
});
