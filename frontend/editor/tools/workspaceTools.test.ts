import { describe, expect, it } from 'vitest';
import { drawnRect, isDrawnBigEnough, loupeCentre, zoomToolStep } from './workspaceTools';

describe('the drawing tools', () => {
  it.each([
    [{ x: 10, y: 10 }, { x: 40, y: 20 }, false, { x: 10, y: 10, w: 30, h: 10 }],
    [{ x: 10, y: 10 }, { x: 40, y: 20 }, true, { x: 10, y: 10, w: 30, h: 30 }],
    [{ x: 50, y: 50 }, { x: 40, y: 80 }, true, { x: 20, y: 50, w: 30, h: 30 }],
    // a zero travel counts as positive
    [{ x: 50, y: 50 }, { x: 50, y: 30 }, true, { x: 50, y: 30, w: 20, h: 20 }],
  ])('from %j to %j (square %s) draws %j', (start, at, square, rect) => {
    expect(drawnRect(start, at, square)).toEqual(rect);
  });

  it.each([
    ['drawSlot', 24, 40, false],
    ['drawSlot', 25, 25, true],
    ['drawShape', 7, 7, true],
    ['drawShape', 6, 60, false],
  ] as const)('a %s of %d × %d is made: %s', (tool, w, h, made) => {
    expect(isDrawnBigEnough(tool, { x: 0, y: 0, w, h })).toBe(made);
  });
});

describe('the view tools', () => {
  it.each([
    [1, false, 1.25],
    [3.5, false, 4],
    [1.1, true, 1],
    [2.5, true, 2],
  ])('the zoom tool from %d (out %s) goes to %d', (zoom, out, want) => {
    expect(zoomToolStep(zoom, out)).toBeCloseTo(want, 9);
  });

  const view = { w: 1000, h: 800 };
  it.each([
    [{ x: 500, y: 400 }, true, { x: 500, y: 400 }],
    [{ x: 500, y: 400 }, false, { x: 500, y: 400 - 22 - 100 }],
    // no room above: as far below
    [{ x: 500, y: 150 }, false, { x: 500, y: 150 + 22 + 100 }],
    // kept inside the window
    [{ x: 20, y: 790 }, true, { x: 100, y: 700 }],
  ])('a loupe of 200 px at %j (centred %s) sits at %j', (pointer, centred, want) => {
    expect(loupeCentre(pointer, 200, centred, view)).toEqual(want);
  });
});
