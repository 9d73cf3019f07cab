import { describe, expect, it } from 'vitest';
import {
  colorDistance,
  designPalette,
  hexFieldColor,
  hexToHsv,
  hsvAtPoint,
  hsvToHex,
  mergeSwatches,
  parseHexColor,
  rgbToHex,
} from './colorMath';

describe('colour conversions', () => {
  it.each([
    [[255, 0, 128], '#ff0080'],
    [[0.4, 15.5, 254.6], '#0010ff'],
    [[-20, 300, 16], '#00ff10'],
  ])('rgbToHex %j is %s', (rgb, hex) => {
    expect(rgbToHex(rgb[0], rgb[1], rgb[2])).toBe(hex);
  });

  it.each([
    ['#FF0080', [255, 0, 128]],
    ['  ff0080 ', [255, 0, 128]],
    ['#abc', [170, 187, 204]],
    ['#ff008', null],
    ['#gg0000', null],
    ['', null],
    [undefined, null],
  ])('parseHexColor %j is %j', (text, rgb) => {
    expect(parseHexColor(text)).toEqual(rgb);
  });

  it.each([
    ['AABBCC', '#aabbcc'],
    [' #A1b2C3 ', '#a1b2c3'],
    ['ABCDE', null],
    ['#abc', null],
    ['#aabbccd', null],
  ])('the hex field reads %j as %j', (text, colour) => {
    expect(hexFieldColor(text)).toBe(colour);
  });

  it('measures RGB distance', () => {
    expect(colorDistance([0, 0, 0], [3, 4, 12])).toBe(13);
  });

  it.each([
    ['#ff0000', { h: 0, s: 1, v: 1 }],
    ['#00ff00', { h: 120, s: 1, v: 1 }],
    ['#0000ff', { h: 240, s: 1, v: 1 }],
    ['#ff0080', { h: 329.88, s: 1, v: 1 }],
    ['#808080', { h: 0, s: 0, v: 0.502 }],
    ['#000000', { h: 0, s: 0, v: 0 }],
    ['#336699', { h: 210, s: 0.667, v: 0.6 }],
    ['nonsense', { h: 0, s: 0, v: 1 }],
  ])('hexToHsv %s is %j', (hex, hsv) => {
    const got = hexToHsv(hex);
    expect(got.h).toBeCloseTo(hsv.h, 1);
    expect(got.s).toBeCloseTo(hsv.s, 2);
    expect(got.v).toBeCloseTo(hsv.v, 2);
  });

  it.each([
    [0, 1, 1, '#ff0000'],
    [120, 1, 1, '#00ff00'],
    [240, 1, 0.5, '#000080'],
    [359.9, 1, 1, '#ff0000'],
    [60, 0.5, 1, '#ffff80'],
    [210, 0, 1, '#ffffff'],
    [45, 1, 0, '#000000'],
  ])('hsvToHex(%s, %s, %s) is %s', (h, s, v, hex) => {
    expect(hsvToHex(h, s, v)).toBe(hex);
  });

  it.each(['#336699', '#ff0080', '#123456', '#fedcba', '#00ff7f'])('%s goes to HSV and back unchanged', (hex) => {
    const { h, s, v } = hexToHsv(hex);
    expect(hsvToHex(h, s, v)).toBe(hex);
  });
});

describe('the picker controls', () => {
  const hsv = { h: 200, s: 0.3, v: 0.7 };
  it.each([
    ['square', 0.25, 0.75, { h: 200, s: 0.25, v: 0.25 }],
    ['square', -1, 2, { h: 200, s: 0, v: 0 }],
    ['hue', 0.5, 0.9, { h: 180, s: 0.3, v: 0.7 }],
    // the right end of the hue bar is not 360
    ['hue', 1.4, 0, { h: 359.9, s: 0.3, v: 0.7 }],
  ] as const)('the %s at (%s, %s) gives %j', (control, u, t, expected) => {
    expect(hsvAtPoint(control, hsv, u, t)).toEqual(expected);
  });

  it('keeps hue and saturation when the value is dragged down to black', () => {
    const black = hsvAtPoint('square', { h: 200, s: 0.8, v: 0.5 }, 0.8, 1);
    expect(black).toEqual({ h: 200, s: 0.8, v: 0 });
    expect(hsvToHex(black.h, black.s, black.v)).toBe('#000000');
    // black chosen as a colour has neither
    expect(hexToHsv('#000000')).toEqual({ h: 0, s: 0, v: 0 });
  });
});

// An RGBA picture from runs of [count, r, g, b, a].
function picture(...runs: [number, number, number, number, number][]): Uint8ClampedArray {
  const out: number[] = [];
  for (const [n, r, g, b, a] of runs) for (let i = 0; i < n; i += 1) out.push(r, g, b, a);
  return new Uint8ClampedArray(out);
}

describe('designPalette', () => {
  it('gives the busiest colours first, as bucket means', () => {
    const pixels = picture([10, 250, 0, 0, 255], [10, 240, 8, 4, 255], [30, 0, 0, 200, 255], [5, 0, 200, 0, 255]);
    // both reds share a bucket (top bits 15, 0, 0) and average to 245, 4, 2
    expect(designPalette(pixels)).toEqual(['#0000c8', '#f50402', '#00c800']);
  });

  it('skips pixels under half opacity, colours too near an accepted one, and stops at the maximum', () => {
    const pixels = picture(
      [50, 255, 255, 255, 127],
      [20, 100, 100, 100, 255],
      [15, 120, 100, 100, 255],
      [10, 0, 0, 0, 255],
      [5, 255, 0, 255, 128],
    );
    // 120,100,100 lies 20 from 100,100,100
    expect(designPalette(pixels)).toEqual(['#646464', '#000000', '#ff00ff']);
    expect(designPalette(pixels, 2)).toEqual(['#646464', '#000000']);
    expect(designPalette(pixels, 8, 10)).toEqual(['#646464', '#786464', '#000000', '#ff00ff']);
    expect(designPalette(new Uint8ClampedArray())).toEqual([]);
  });
});

describe('mergeSwatches', () => {
  it('keeps used colours before picture colours, drops near twins and texts that are no colour', () => {
    expect(mergeSwatches(['#FFFFFF', '#fefefe', undefined, '', 'red', '#123', null], ['#ffffff', '#00ff00'])).toEqual([
      '#ffffff',
      '#112233',
      '#00ff00',
    ]);
  });

  it('shows at most 14', () => {
    // twenty colours at least 25 apart
    const many = Array.from({ length: 20 }, (_, i) => rgbToHex((i % 10) * 25, Math.floor(i / 10) * 100, 0));
    const got = mergeSwatches(many, ['#00ff00']);
    expect(got).toEqual(many.slice(0, 14));
  });
});
