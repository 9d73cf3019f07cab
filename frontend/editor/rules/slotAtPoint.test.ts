import { describe, expect, it } from 'vitest';
import type { Rect, Spread } from '../../album/model';
import { slotAtPoint } from './slotAtPoint';

// A 200 × 100 stage with 10 px of padding: the inner area is 180 × 80.
const geometry = (slots: (Rect | null)[]) => ({ W: 200, H: 100, pad: 10, innerW: 180, innerH: 80, slots });
const big = { x: 0, y: 0, w: 0.5, h: 1 };
const small = { x: 0.1, y: 0.25, w: 0.2, h: 0.5 };
const right = { x: 0.5, y: 0, w: 0.5, h: 1 };
const none: Pick<Spread, 'hidden' | 'locks'> = {};

describe('the frame under a point', () => {
  it.each<[string, (Rect | null)[], { x: number; y: number }, Pick<Spread, 'hidden' | 'locks'>, number]>([
    ['inside the left frame', [big, right], { x: 0.2, y: 0.5 }, none, 0],
    ['inside the right frame', [big, right], { x: 0.8, y: 0.5 }, none, 1],
    // The cells meet at x = 10 + 90 = 100 px: the edge counts for both, the lower index wins.
    ['on the shared edge', [big, right], { x: 0.5, y: 0.5 }, none, 0],
    ['in the padding', [big, right], { x: 0.02, y: 0.5 }, none, -1],
    ['two frames overlapping: the smaller', [big, small, right], { x: 0.2, y: 0.5 }, none, 1],
    ['a deleted frame is never a target', [null, right], { x: 0.2, y: 0.5 }, none, -1],
    ['a hidden frame is never a target', [big, small], { x: 0.2, y: 0.5 }, { hidden: ['s1'] }, 0],
    [
      'a content-locked frame is never a target',
      [big, small],
      { x: 0.2, y: 0.5 },
      { locks: { s1: { content: true } } },
      0,
    ],
    ['a frame locked entirely is never a target', [big], { x: 0.2, y: 0.5 }, { locks: { s0: { all: true } } }, -1],
    ['a position lock does not matter', [big], { x: 0.2, y: 0.5 }, { locks: { s0: { position: true } } }, 0],
  ])('%s', (_name, slots, point, spread, want) => {
    expect(slotAtPoint(geometry(slots), spread, point)).toBe(want);
  });

  it('keeps to the frames the filter accepts', () => {
    expect(slotAtPoint(geometry([big, small]), none, { x: 0.2, y: 0.5 }, (i) => i !== 1)).toBe(0);
  });

  it('finds nothing on a stage of no size', () => {
    expect(slotAtPoint({ ...geometry([big]), W: 0 }, none, { x: 0.2, y: 0.5 })).toBe(-1);
  });
});
