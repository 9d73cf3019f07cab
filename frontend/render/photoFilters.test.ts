import { describe, expect, it } from 'vitest';
import { applyBw, applyGrain, bwFilter, grainFilter, hasBw, hasGrain, noiseHash } from './photoFilters';
import type { BwSetting } from '../album/model';

const pixels = (...rgb: [number, number, number][]) =>
  new Uint8ClampedArray(rgb.flatMap(([r, g, b]) => [r, g, b, 200]));
const solid = (w: number, h: number, v: number) => {
  const data = new Uint8ClampedArray(w * h * 4);
  for (let p = 0; p < data.length; p += 4) data.set([v, v, v, 77], p);
  return data;
};

describe('the noise hash', () => {
  it('follows the 32-bit recipe', () => {
    // Worked by hand: e = 0 gives 0; (1, 0) gives 374761393 through the steps below.
    expect(noiseHash(0, 0)).toBe(0);
    let e = 374761393;
    e = Math.imul(e ^ (e >>> 13), 1274126177);
    e ^= e >>> 16;
    expect(noiseHash(1, 0)).toBe((e >>> 0) / 2 ** 32);
  });

  it('stays in [0, 1) and wraps large inputs', () => {
    for (const [a, b] of [
      [7919, 104729],
      [2 ** 31 - 1, 2 ** 31 - 1],
      [-5, 12],
    ]) {
      const v = noiseHash(a, b);
      expect(v).toBeGreaterThanOrEqual(0);
      expect(v).toBeLessThan(1);
    }
    expect(noiseHash(3, 4)).not.toBe(noiseHash(4, 3));
  });
});

describe('the black-and-white mixer', () => {
  it.each<[string, [number, number, number], BwSetting, number]>([
    ['red', [255, 0, 0], { on: true }, 102],
    ['yellow', [255, 255, 0], { on: true }, 153],
    ['green', [0, 255, 0], { on: true }, 102],
    ['cyan', [0, 255, 255], { on: true }, 153],
    ['blue', [0, 0, 255], { on: true }, 51],
    ['magenta', [255, 0, 255], { on: true }, 204],
    ['white', [255, 255, 255], { on: true }, 255],
    ['black', [0, 0, 0], { on: true }, 0],
    ['red at +100', [255, 0, 0], { on: true, red: 100 }, 255],
    ['red at +300 (clamped to +100)', [255, 0, 0], { on: true, red: 300 }, 255],
    ['blue at -100 (weight -0.8)', [0, 0, 255], { on: true, blue: -100 }, 0],
    // R largest, B > G: G + (B − G)·wM + (R − B)·wR = 20 + 80·0.8 + 100·0.4
    ['orange-magenta', [200, 20, 100], { on: true }, 124],
    // G largest, R ≥ B: B + (R − B)·wY + (G − R)·wG = 10 + 90·0.6 + 100·0.4
    ['lime', [100, 200, 10], { on: true }, 104],
    // G largest, B > R: R + (B − R)·wC + (G − B)·wG = 10 + 90·0.6 + 100·0.4
    ['teal', [10, 200, 100], { on: true }, 104],
    // B largest, R > G: G + (R − G)·wM + (B − R)·wB = 10 + 90·0.8 + 100·0.2
    ['violet', [100, 10, 200], { on: true }, 102],
  ])('maps %s to grey %s', (_name, rgb, setting, grey) => {
    const data = pixels(rgb);
    applyBw(data, setting);
    expect([...data]).toEqual([grey, grey, grey, 200]);
  });

  it('does nothing when off or missing', () => {
    for (const setting of [{ on: false, red: 100 }, undefined, null]) {
      const data = pixels([255, 0, 0]);
      applyBw(data, setting);
      expect([...data]).toEqual([255, 0, 0, 200]);
    }
    expect(hasBw({ on: true })).toBe(true);
    expect(hasBw({ red: 10 })).toBe(false);
  });

  it('reads its setting from the node', () => {
    const data = pixels([255, 0, 0]);
    const image = { data, width: 1, height: 1 } as ImageData;
    bwFilter.call({ getAttr: (name) => (name === 'bw' ? { on: true } : undefined) }, image);
    expect(data[0]).toBe(102);
  });
});

describe('the grain', () => {
  it.each([
    [0.001, false],
    [0.0011, true],
    [2, true],
  ])('amount %s is active: %s', (amount, active) => {
    expect(hasGrain({ amount })).toBe(active);
  });

  it('leaves the pixels alone below the threshold', () => {
    const data = solid(8, 8, 128);
    applyGrain(data, 8, 8, { amount: 0.001, size: 0.25, rough: 0.5 });
    expect(data).toEqual(solid(8, 8, 128));
  });

  it('moves grey pixels, keeps alpha and grey stays grey', () => {
    const data = solid(64, 48, 128);
    applyGrain(data, 64, 48, { amount: 1, size: 0.25, rough: 0.5 });
    let changed = 0;
    for (let p = 0; p < data.length; p += 4) {
      expect(data[p + 3]).toBe(77);
      expect(data[p + 1]).toBe(data[p]);
      expect(data[p + 2]).toBe(data[p]);
      if (data[p] !== 128) changed += 1;
      // Full strength at mid-grey: at most ±75 levels.
      expect(Math.abs(data[p] - 128)).toBeLessThanOrEqual(75.5);
    }
    expect(changed).toBeGreaterThan((64 * 48) / 2);
  });

  it('moves black by at most 30 levels and treats an amount of 2 as 1', () => {
    const once = solid(50, 40, 0);
    const twice = solid(50, 40, 0);
    applyGrain(once, 50, 40, { amount: 1, size: 0.5, rough: 1 });
    applyGrain(twice, 50, 40, { amount: 2, size: 0.5, rough: 1 });
    expect(twice).toEqual(once);
    expect(Math.max(...once.filter((_, i) => i % 4 === 0))).toBeLessThanOrEqual(30);
    expect(Math.max(...once.filter((_, i) => i % 4 === 0))).toBeGreaterThan(15);
  });

  it('matches the recipe at every pixel of a coloured image with cells several pixels wide', () => {
    // 160 × 120 at size 0.9 gives cells of 0.36 pixels per 1 of the smaller
    // side (3.6 px): corners are shared between columns and rows of a cell.
    const w = 160;
    const h = 120;
    const setting = { amount: 0.8, size: 0.9, rough: 0.4 };
    const data = new Uint8ClampedArray(w * h * 4);
    for (let p = 0, n = 0; p < data.length; p += 4, n += 1) {
      data[p] = (n * 37) % 256;
      data[p + 1] = (n * 91 + 13) % 256;
      data[p + 2] = n % 3 === 0 ? 0 : n % 3 === 1 ? 255 : (n * 7) % 256;
      data[p + 3] = 255 - (n % 200);
    }
    const source = data.slice();
    applyGrain(data, w, h, setting);
    const c = Math.max(1, ((0.3 + setting.size * 3) * Math.min(w, h)) / 1000);
    const ease = (f: number) => f * f * (3 - 2 * f);
    let changed = 0;
    for (let y = 0; y < h; y += 1) {
      for (let x = 0; x < w; x += 1) {
        const i = Math.floor(x / c);
        const j = Math.floor(y / c);
        const fu = ease(x / c - i);
        const fv = ease(y / c - j);
        const h00 = noiseHash(i, j);
        const top = h00 + (noiseHash(i + 1, j) - h00) * fu;
        const bottom = noiseHash(i, j + 1) + (noiseHash(i + 1, j + 1) - noiseHash(i, j + 1)) * fu;
        const fine = h00 * 0.5 + noiseHash(x + 7919, y + 104729) * 0.5;
        const o = (top + (bottom - top) * fv) * (1 - setting.rough) + fine * setting.rough;
        const p = (y * w + x) * 4;
        const lum = (0.299 * source[p] + 0.587 * source[p + 1] + 0.114 * source[p + 2]) / 255;
        const d = (o - 0.5) * setting.amount * 150 * (1 - Math.abs(2 * lum - 1) * 0.6);
        const want = [0, 1, 2].map((ch) => Math.min(255, Math.max(0, Math.round(source[p + ch] + d))));
        expect([data[p], data[p + 1], data[p + 2], data[p + 3]]).toEqual([...want, source[p + 3]]);
        if (data[p] !== source[p]) changed += 1;
      }
    }
    expect(changed).toBeGreaterThan((w * h) / 2);
  });

  it('is the same for the same size and matches a direct evaluation of the recipe', () => {
    const w = 30;
    const h = 20;
    const a = solid(w, h, 100);
    applyGrain(a, w, h, { amount: 0.6, size: 0.8, rough: 0.3 });
    const b = solid(w, h, 100);
    grainFilter.call({ getAttr: (n) => ({ grainAmount: 0.6, grainSize: 0.8, grainRough: 0.3 })[n as 'grainAmount'] }, {
      data: b,
      width: w,
      height: h,
    } as ImageData);
    expect(b).toEqual(a);
    // Straight from the recipe, without the corner reuse of the filter.
    const c = Math.max(1, ((0.3 + 0.8 * 3) * Math.min(w, h)) / 1000);
    const ease = (f: number) => f * f * (3 - 2 * f);
    for (const [x, y] of [
      [0, 0],
      [7, 3],
      [29, 19],
      [13, 11],
    ]) {
      const i = Math.floor(x / c);
      const j = Math.floor(y / c);
      const fu = ease(x / c - i);
      const fv = ease(y / c - j);
      const h00 = noiseHash(i, j);
      const top = h00 + (noiseHash(i + 1, j) - h00) * fu;
      const bottom = noiseHash(i, j + 1) + (noiseHash(i + 1, j + 1) - noiseHash(i, j + 1)) * fu;
      const fine = h00 * 0.5 + noiseHash(x + 7919, y + 104729) * 0.5;
      const o = (top + (bottom - top) * fv) * 0.7 + fine * 0.3;
      const lum = 100 / 255;
      const d = (o - 0.5) * 0.6 * 150 * (1 - Math.abs(2 * lum - 1) * 0.6);
      expect(a[(y * w + x) * 4]).toBe(Math.min(255, Math.max(0, Math.round(100 + d))));
    }
  });
});
