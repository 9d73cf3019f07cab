import { describe, expect, it } from 'vitest';
import { arcTextLayout, isArcWarp } from './arcText';

describe('isArcWarp', () => {
  it.each([
    [null, false],
    [undefined, false],
    [{ style: 'arc' as const, bend: 0.5 }, false],
    [{ style: 'arc' as const, bend: -1 }, true],
    [{ style: 'arc' as const, bend: 40 }, true],
    [{ style: 'wave' as 'arc', bend: 40 }, false],
  ])('%j is an arc: %s', (warp, arc) => {
    expect(isArcWarp(warp)).toBe(arc);
  });
});

// The numbers of an arc path: start x, y, radius, radius, rotation, large arc, sweep, end x, y.
const numbers = (d: string) => {
  const m = /^M (\S+) (\S+) A (\S+) (\S+) (\S+) (\S+) (\S+) (\S+) (\S+)$/.exec(d);
  expect(m).not.toBeNull();
  return m!.slice(1).map(Number);
};

describe('arcTextLayout', () => {
  it('bends a line up along a quarter circle when bend is 50', () => {
    // widest 100 spans π/2: radius 200/π; ends 45.02 either side of x 50 and 18.65 below the apex
    const L = arcTextLayout({ lineWidths: [100], boxW: 50, fs: 10, lh: 12, bend: 50 });
    expect(L.lines).toEqual([{ d: 'M 4.98 27.15 A 63.66 63.66 0 0 1 95.02 27.15', length: 100 }]);
    expect(L.centerX).toBeCloseTo(50);
    expect(L.width).toBeCloseTo(100);
    expect(L.height).toBeCloseTo(8.5 + 18.646 + 3, 2);
  });

  it('bends down as the mirror image, with the sweep the other way', () => {
    const up = arcTextLayout({ lineWidths: [100], boxW: 50, fs: 10, lh: 12, bend: 50 });
    const down = arcTextLayout({ lineWidths: [100], boxW: 50, fs: 10, lh: 12, bend: -50 });
    const [ux0, uy0, ur, , , ularge, usweep, ux1] = numbers(up.lines[0].d);
    const [dx0, dy0, dr, , , dlarge, dsweep, dx1] = numbers(down.lines[0].d);
    expect([dx0, dr, dlarge, dx1]).toEqual([ux0, ur, ularge, ux1]);
    expect([usweep, dsweep]).toEqual([1, 0]);
    // Up: the ends sit low with the apex 8.5 below the top; down: the ends sit high.
    expect(uy0).toBeCloseTo(27.15);
    expect(dy0).toBeCloseTo(8.5);
    expect(down.height).toBeCloseTo(up.height);
  });

  it('shrinks the radius line by line for an upward bend and grows it for a downward one', () => {
    const radius = (bend: number) =>
      arcTextLayout({ lineWidths: [100, 80, 60], boxW: 0, fs: 10, lh: 12, bend }).lines.map((l) => numbers(l.d)[2]);
    const up = radius(100);
    const down = radius(-100);
    expect(up[0] - up[1]).toBeCloseTo(12, 1);
    expect(down[1] - down[0]).toBeCloseTo(12, 1);
    // never below half the font size
    expect(
      arcTextLayout({ lineWidths: [10, 10], boxW: 0, fs: 20, lh: 50, bend: 100 }).lines.map((l) => numbers(l.d)[2])[1],
    ).toBe(10);
  });

  it('marks a sweep beyond a half circle as the large arc', () => {
    // the second line's radius is 12 smaller while it is as wide: it sweeps more than π
    const L = arcTextLayout({ lineWidths: [100, 100], boxW: 0, fs: 10, lh: 12, bend: 100 });
    expect(L.lines.map((l) => numbers(l.d)[5])).toEqual([0, 1]);
  });

  it('lays out one empty line when given none', () => {
    const L = arcTextLayout({ lineWidths: [], boxW: 40, fs: 10, lh: 12, bend: 30 });
    expect(L.lines).toHaveLength(1);
    expect(L.lines[0].length).toBe(0);
    expect(L.centerX).toBeCloseTo(20);
    expect(L.width).toBeCloseTo(40);
  });
});
