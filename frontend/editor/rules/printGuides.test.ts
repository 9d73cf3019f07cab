import { describe, expect, it } from 'vitest';
import { printGuidesOf, type PrintGuideInput } from './printGuides';

// A 30 × 30 album shown as a two-page spread 600 × 300 px: 10 px per centimetre.
const base: PrintGuideInput = { showBleed: true, pxPerCm: 10, trimMm: 3, safeMm: 5, twoPage: true, W: 600, H: 300 };

describe('print guides', () => {
  it('lays the trim line 0.3 cm and the safe line 0.5 cm inside every edge, and marks the gutter', () => {
    expect(printGuidesOf(base)).toEqual([
      { kind: 'line', rect: { x: 3, y: 3, w: 594, h: 294 }, stroke: '#ef4444', dash: [7, 5], opacity: 0.75 },
      { kind: 'line', rect: { x: 5, y: 5, w: 590, h: 290 }, stroke: '#10b981', dash: [4, 4], opacity: 0.65 },
      { kind: 'band', rect: { x: 294, y: 0, w: 12, h: 300 }, fill: '#000000', opacity: 0.1 },
      { kind: 'band', rect: { x: 299.5, y: 0, w: 1, h: 300 }, fill: '#00000055', opacity: 1 },
    ]);
  });

  it.each<[string, Partial<PrintGuideInput>, number]>([
    ['bleed not shown', { showBleed: false }, 0],
    ['an album size that does not parse', { pxPerCm: null }, 0],
    ['no trim, no safe margin, one page', { trimMm: 0, safeMm: 0, twoPage: false }, 0],
    ['a single page keeps its lines', { twoPage: false }, 2],
  ])('%s', (_, over, count) => {
    expect(printGuidesOf({ ...base, ...over })).toHaveLength(count);
  });
});
