import { describe, expect, it } from 'vitest';
import { parseSizeCm } from '../templates/sizes';
import { dpiForWidth, spreadWidthCm, stageGeometry } from './stageGeometry';

const spread = {};

describe('stageGeometry', () => {
  it.each([
    ['a 30x30 spread of two pages', 2, parseSizeCm('30x30'), 300, [7087, 3543]],
    ['a portrait template on a 30x30 album is one page', 0.5, parseSizeCm('30x30'), 300, [3543, 3543]],
    ['no page size, landscape: 50 cm wide', 2, null, 100, [1969, 985]],
    ['no page size, portrait: 35 cm high', 0.75, null, 100, [1034, 1378]],
  ] as const)('%s', (_, ratio, pageCm, dpi, [w, h]) => {
    const g = stageGeometry({ spread, templateRatio: ratio, dpi, pageCm });
    expect([g.W, g.H, g.B, g.s]).toEqual([w, h, 0, 1]);
  });

  it('enlarges the design evenly to cover the bleed and asks photos at that size', () => {
    const g = stageGeometry({ spread, templateRatio: 2, dpi: 300, pageCm: parseSizeCm('30x30'), bleedCm: 0.3 });
    expect([g.B, g.stageW, g.stageH]).toEqual([35, 7157, 3613]);
    expect(g.s).toBeCloseTo(3613 / 3543, 12);
    expect(g.offsetY).toBeCloseTo(0, 9);
    expect(g.offsetX).toBeCloseTo((7157 - 7087 * g.s) / 2, 9);
    expect(g.photoMaxPx).toBe(Math.ceil(7087 * g.s));
  });

  it('draws a single-page album one page wide', () => {
    const g = stageGeometry({
      spread,
      templateRatio: 2,
      dpi: 96,
      pageCm: parseSizeCm('1080x1350px'),
      singlePage: true,
    });
    expect([g.W, g.H]).toEqual([1080, 1350]);
  });

  it('refuses a spread past the canvas limit with its size', () => {
    expect(() => stageGeometry({ spread, templateRatio: 2, dpi: 1200, pageCm: parseSizeCm('60x30') })).toThrow(
      /56693 × 14173/,
    );
  });
});

describe('thumbnail and preview resolution', () => {
  it.each([
    ['a 30x30 spread thumbnail stays at the 96 dpi floor', 480, spreadWidthCm(2, parseSizeCm('30x30'), 2), 96, 96],
    ['a social page thumbnail', 480, spreadWidthCm(1, parseSizeCm('1080x1350px'), 1), 96, 96],
    ['a slide of a spread without a page size', 1280, spreadWidthCm(2, null, 2), 72, 72],
    ['a preview of a small page', 1000, spreadWidthCm(1, parseSizeCm('10x10'), 1), 72, 254],
  ])('%s', (_, px, cm, floor, dpi) => {
    expect(dpiForWidth(px, cm, floor)).toBe(dpi);
  });

  it('gives the 30x30 thumbnail 2268 x 1134 pixels', () => {
    const g = stageGeometry({ spread, templateRatio: 2, dpi: 96, pageCm: parseSizeCm('30x30') });
    expect([g.W, g.H]).toEqual([2268, 1134]);
  });
});
