import { describe, expect, it } from 'vitest';
import { effectiveSlotRects, reflowKeepGap, snapSlotEdges } from './slotRects';

const left = { x: 0, y: 0, w: 0.45, h: 1 };
const right = { x: 0.46, y: 0, w: 0.54, h: 1 };

describe('edge snapping', () => {
  it('pulls facing edges of two free frames to the middle of their gap', () => {
    const [a, b] = snapSlotEdges([left, right], 2);
    expect(a.x + a.w).toBeCloseTo(0.455);
    expect(b.x).toBeCloseTo(0.455);
    expect(b.x + b.w).toBeCloseTo(1);
  });

  it('pulls a free frame onto a pinned neighbour', () => {
    const [a, b] = snapSlotEdges([left, right], 2, 0.04, new Set([0]));
    expect(a).toBe(left);
    expect(b.x).toBeCloseTo(0.45);
  });

  it.each([
    ['too far apart', [left, { ...right, x: 0.5, w: 0.5 }], 2],
    [
      'overlapping too little',
      [
        { ...left, h: 0.3 },
        { ...right, y: 0.2, h: 0.8 },
      ],
      2,
    ],
    ['touching already', [left, { ...right, x: 0.45 }], 2],
    ['of no aspect', [left, right], 0],
  ])('leaves frames %s alone, as the same list', (_what, rects, aspect) => {
    expect(snapSlotEdges(rects, aspect)).toBe(rects);
  });

  it('snaps stacked frames across a vertical gap', () => {
    const [top, bottom] = snapSlotEdges(
      [
        { x: 0, y: 0, w: 1, h: 0.48 },
        { x: 0, y: 0.5, w: 1, h: 0.5 },
      ],
      2,
    );
    expect(top.h).toBeCloseTo(0.49);
    expect(bottom.y).toBeCloseTo(0.49);
  });
});

describe('effective frames', () => {
  const slots = [left, right];
  it.each([
    ['no overrides', undefined, [{ x: 0, w: 0.455 }, { x: 0.455 }]],
    [
      'one override',
      { 0: { w: 0.445 } },
      [
        { x: 0, w: 0.445 },
        { x: 0.445, w: 0.555 },
      ],
    ],
    ['every frame overridden', { 0: { w: 0.4 }, 1: { x: 0.6 } }, [{ w: 0.4 }, { x: 0.6 }]],
  ])('with %s', (_what, overrides, expected) => {
    const got = effectiveSlotRects(slots, overrides, 2);
    expected.forEach((want, i) => {
      for (const [k, v] of Object.entries(want)) expect(got[i][k as 'x'], `${i}.${k}`).toBeCloseTo(v);
    });
  });

  it('hands back a lone frame as it is', () => {
    const one = [left];
    expect(effectiveSlotRects(one, undefined, 2)).toBe(one);
  });
});

describe('reflowKeepGap', () => {
  const four = [
    { x: 0, y: 0, w: 0.5, h: 0.5 },
    { x: 0.5, y: 0, w: 0.5, h: 0.5 },
    { x: 0, y: 0.5, w: 0.5, h: 0.5 },
    { x: 0.5, y: 0.5, w: 0.5, h: 0.5 },
  ];

  it('writes down the other frames where they were when one moves, but not deleted ones', () => {
    const moved = { x: 0.1, y: 0.6, w: 0.3, h: 0.3 };
    const next = reflowKeepGap(four, undefined, { 2: moved }, 1, [3])!;
    expect(next[2]).toBe(moved);
    expect(next[0]).toEqual(four[0]);
    expect(next[1]).toEqual(four[1]);
    expect(next).not.toHaveProperty('3');
  });

  it('keeps a partial override over the frozen place', () => {
    const prev = { 0: { rotDeg: 5 } };
    const next = reflowKeepGap(four, prev, { 0: prev[0], 1: { w: 0.4 } }, 1)!;
    expect(next[0]).toEqual({ ...four[0], rotDeg: 5 });
    expect(next[1]).toEqual({ x: 0.5, y: 0, w: 0.4, h: 0.5 });
  });

  it.each([
    ['nothing new', (o: Record<number, object>) => o],
    ['an override removed', () => ({})],
    ['an extra frame changed', (o: Record<number, object>) => ({ ...o, 4: { x: 0, y: 0, w: 0.1, h: 0.1 } })],
  ])('leaves the overrides as they are for %s', (_what, change) => {
    const prev = { 1: { x: 0.5, y: 0, w: 0.5, h: 0.5 } };
    const next = change(prev);
    expect(reflowKeepGap(four, prev, next, 1)).toBe(next);
  });

  it('does nothing for a one-frame template', () => {
    const next = { 0: { w: 0.5 } };
    expect(reflowKeepGap([four[0]], undefined, next, 1)).toBe(next);
  });
});
