import { describe, expect, it } from 'vitest';
import { assertCanvasSize, canvasSizeProblem } from './canvasLimits';

describe('canvas size limit', () => {
  it.each([
    ['a 30x30 spread at 300 dpi', 7087, 3543],
    ['exactly the largest square', 16384, 16384],
    ['a wide strip of the same area', 33554, 8000],
  ])('accepts %s', (_, w, h) => {
    expect(canvasSizeProblem(w, h)).toBeNull();
  });

  it.each([
    ['one row past the largest square', 16384, 16385],
    ['a 60x30 spread at 1200 dpi', 56693, 14173],
    ['an empty canvas', 0, 100],
    ['a size that is not a number', Number.NaN, 100],
  ])('refuses %s with its size in the message', (_, w, h) => {
    const problem = canvasSizeProblem(w, h);
    expect(problem).toContain(`${Math.round(w)} × ${Math.round(h)}`);
    expect(() => assertCanvasSize(w, h)).toThrow(problem!);
  });
});
