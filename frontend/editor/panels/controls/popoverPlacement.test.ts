import { describe, expect, it } from 'vitest';
import { placeInWindow, popoverAtButton, popoverPosition } from './popoverPlacement';

describe('popover placement', () => {
  it.each([
    [{ x: 100, y: 100 }, 1280, 820, { left: 100, top: 100 }],
    [{ x: 1200, y: 700 }, 1280, 820, { left: 1028, top: 494 }],
    [{ x: -30, y: 2 }, 1280, 820, { left: 8, top: 8 }],
    // a window too small for the popover keeps its corner in view
    [{ x: 50, y: 50 }, 200, 200, { left: 8, top: 8 }],
  ])('a popover asked at %j in %s × %s opens at %j', (at, w, h, pos) => {
    expect(popoverPosition(at, w, h)).toEqual(pos);
  });

  it.each([
    [{ left: 40, top: 100, bottom: 124 }, 820, { x: 40, y: 130 }],
    // 494 + 318 + 8 = 820 still fits below
    [{ left: 40, top: 470, bottom: 494 }, 820, { x: 40, y: 500 }],
    [{ left: 40, top: 471, bottom: 495 }, 820, { x: 40, y: 471 - 324 }],
  ])('a button at %j in a window %s high opens it at %j', (rect, h, at) => {
    expect(popoverAtButton(rect, h)).toEqual(at);
  });

  it.each([
    [
      { x: 300, y: 200 },
      { left: 300, top: 200 },
    ],
    // a menu opened near the right and bottom edges moves back inside
    [
      { x: 1200, y: 760 },
      { left: 1072, top: 492 },
    ],
  ])('a 200 × 320 menu opened at %j sits at %j', (at, pos) => {
    expect(placeInWindow(at, { w: 200, h: 320 }, 1280, 820)).toEqual(pos);
  });
});
