import { describe, expect, it } from 'vitest';
import { BG_ZOOM_MAX, clampBgTransform, placeBackgroundPhoto } from './bgPlacement';

describe('background photo placement', () => {
  it('covers a wider box by the width and pans only vertically', () => {
    const r = placeBackgroundPhoto(3000, 2000, 2000, 1000, null)!;
    expect(r.w).toBeCloseTo(2000, 6);
    expect(r.h).toBeCloseTo(1333.333, 2);
    expect(r.x).toBeCloseTo(0, 6);
    expect(r.y).toBeCloseTo(-166.667, 2);
    const moved = clampBgTransform({ x: 1, y: 1 }, 3000, 2000, 2000, 1000);
    expect(moved.x).toBe(0);
    expect(moved.y).toBeCloseTo(1 / 6, 9);
    expect(clampBgTransform({ x: -1, y: -1 }, 3000, 2000, 2000, 1000).y).toBeCloseTo(-1 / 6, 9);
  });

  it('lets a zoomed photo pan as far as its overflow and no further', () => {
    expect(clampBgTransform({ zoom: 2, x: 1, y: 0 }, 3000, 2000, 2000, 1000)).toEqual({ zoom: 2, x: 0.5, y: 0 });
    const r = placeBackgroundPhoto(3000, 2000, 2000, 1000, { zoom: 2, x: 1, y: 0 })!;
    // The left edge of the photo meets the left edge of the box.
    expect(r.x).toBeCloseTo(0, 6);
    expect(r.w).toBeCloseTo(4000, 6);
  });

  it.each([
    [undefined, 1],
    [0, 1],
    [0.5, 1],
    [-3, 1],
    [Number.NaN, 1],
    [2.5, 2.5],
    [6, BG_ZOOM_MAX],
  ])('zoom %s counts as %s', (zoom, expected) => {
    expect(clampBgTransform({ zoom }, 100, 100, 100, 100).zoom).toBe(expected);
  });

  it('keeps a photo with the box ratio still at zoom 1', () => {
    expect(clampBgTransform({ x: 0.3, y: -0.2 }, 400, 200, 800, 400)).toEqual({ zoom: 1, x: 0, y: 0 });
  });

  it.each([
    [0, 2000, 100, 100],
    [3000, 0, 100, 100],
    [3000, 2000, 0, 100],
    [3000, 2000, 100, -1],
  ])('places nothing and pans nowhere for sizes %s × %s in %s × %s', (pw, ph, bw, bh) => {
    expect(placeBackgroundPhoto(pw, ph, bw, bh, { zoom: 2, x: 0.2 })).toBeNull();
    expect(clampBgTransform({ zoom: 2, x: 0.2, y: 0.1 }, pw, ph, bw, bh)).toEqual({ zoom: 2, x: 0, y: 0 });
  });
});
