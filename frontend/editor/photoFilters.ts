// The film grain and the black-and-white mixer: pixel filters that run on a
// cached canvas node's RGBA pixels in place (the canvas library's custom
// filter hook), with their settings as attributes of the node. The renderer
// runs the same functions, so the screen and the export match pixel for pixel.
// Both are plain loops over the pixels that allocate nothing.
import type { BwSetting, GrainSetting } from '../album/model';

export const DEFAULT_GRAIN: Readonly<Required<GrainSetting>> = Object.freeze({ amount: 0, size: 0.25, rough: 0.5 });

export const BW_CHANNELS = ['red', 'yellow', 'green', 'cyan', 'blue', 'magenta'] as const;
export type BwChannel = (typeof BW_CHANNELS)[number];

export const DEFAULT_BW: Readonly<Required<BwSetting>> = Object.freeze({
  on: true,
  red: 0,
  yellow: 0,
  green: 0,
  cyan: 0,
  blue: 0,
  magenta: 0,
});

export const BW_BASE_WEIGHTS: Readonly<Record<BwChannel, number>> = Object.freeze({
  red: 0.4,
  yellow: 0.6,
  green: 0.4,
  cyan: 0.6,
  blue: 0.2,
  magenta: 0.8,
});

export const hasGrain = (g: GrainSetting | null | undefined): g is GrainSetting => !!g && (g.amount ?? 0) > 0.001;
export const hasBw = (b: BwSetting | null | undefined): b is BwSetting => !!b && b.on === true;

// A hash of two integers in [0, 1), in 32-bit arithmetic with wrap-around.
export function noiseHash(a: number, b: number): number {
  let e = (Math.imul(a, 374761393) + Math.imul(b, 668265263)) | 0;
  e = Math.imul(e ^ (e >>> 13), 1274126177);
  e ^= e >>> 16;
  return (e >>> 0) / 4294967296;
}

const finiteOr = (v: number | undefined, fallback: number) =>
  typeof v === 'number' && Number.isFinite(v) ? v : fallback;
const clamp01 = (v: number) => (v < 0 ? 0 : v > 1 ? 1 : v);
const smooth = (f: number) => f * f * (3 - 2 * f);

// Value noise over cells of the image's size, mixed with per-pixel noise,
// added to R, G and B: strongest at mid-grey, 40 % of it at black or white.
// The noise depends only on the coordinates and the setting, so the same
// photo at the same pixel size always gets the same grain.
export function applyGrain(data: Uint8ClampedArray, width: number, height: number, g: GrainSetting | null | undefined) {
  if (!hasGrain(g) || !(width > 0) || !(height > 0)) return;
  const cell = Math.max(1, ((0.3 + finiteOr(g.size, DEFAULT_GRAIN.size) * 3) * Math.min(width, height)) / 1000);
  const rough = clamp01(finiteOr(g.rough, DEFAULT_GRAIN.rough));
  const strength = Math.min(1, finiteOr(g.amount, 0)) * 150;
  const inv = 1 / cell;
  for (let y = 0; y < height; y += 1) {
    const v = y * inv;
    const j = Math.floor(v);
    const fv = smooth(v - j);
    // The four corner hashes change only when the cell does.
    let i = Number.NaN;
    let h00 = 0;
    let h10 = 0;
    let h01 = 0;
    let h11 = 0;
    let p = y * width * 4;
    for (let x = 0; x < width; x += 1, p += 4) {
      const u = x * inv;
      const ci = Math.floor(u);
      if (ci !== i) {
        if (ci === i + 1) {
          h00 = h10;
          h01 = h11;
        } else {
          h00 = noiseHash(ci, j);
          h01 = noiseHash(ci, j + 1);
        }
        h10 = noiseHash(ci + 1, j);
        h11 = noiseHash(ci + 1, j + 1);
        i = ci;
      }
      const fu = smooth(u - ci);
      const top = h00 + (h10 - h00) * fu;
      const bottom = h01 + (h11 - h01) * fu;
      const smoothNoise = top + (bottom - top) * fv;
      const fine = h00 * 0.5 + noiseHash(x + 7919, y + 104729) * 0.5;
      const o = smoothNoise * (1 - rough) + fine * rough;
      const r = data[p];
      const gr = data[p + 1];
      const b = data[p + 2];
      const lum = (0.299 * r + 0.587 * gr + 0.114 * b) / 255;
      const d = (o - 0.5) * strength * (1 - Math.abs(2 * lum - 1) * 0.6);
      // The clamped byte array clamps and rounds each sum.
      data[p] = r + d;
      data[p + 1] = gr + d;
      data[p + 2] = b + d;
    }
  }
}

const weightOf = (b: BwSetting, channel: BwChannel) => {
  const adjust = finiteOr(b[channel], 0);
  return BW_BASE_WEIGHTS[channel] + (adjust < -100 ? -100 : adjust > 100 ? 100 : adjust) / 100;
};

// A darkroom colour filter: the grey of each pixel mixes its channels by the
// weights of the hue sector it lies in (which channel is largest and smallest).
export function applyBw(data: Uint8ClampedArray, b: BwSetting | null | undefined) {
  if (!hasBw(b)) return;
  const wR = weightOf(b, 'red');
  const wY = weightOf(b, 'yellow');
  const wG = weightOf(b, 'green');
  const wC = weightOf(b, 'cyan');
  const wB = weightOf(b, 'blue');
  const wM = weightOf(b, 'magenta');
  for (let p = 0; p < data.length; p += 4) {
    const r = data[p];
    const g = data[p + 1];
    const bl = data[p + 2];
    let grey: number;
    if (r >= g && r >= bl) {
      grey = g >= bl ? bl + (g - bl) * wY + (r - g) * wR : g + (bl - g) * wM + (r - bl) * wR;
    } else if (g >= bl) {
      grey = r >= bl ? bl + (r - bl) * wY + (g - r) * wG : r + (bl - r) * wC + (g - bl) * wG;
    } else {
      grey = g >= r ? r + (g - r) * wC + (bl - g) * wB : g + (r - g) * wM + (bl - r) * wB;
    }
    data[p] = grey;
    data[p + 1] = grey;
    data[p + 2] = grey;
  }
}

// The attributes a node carries for the filters.
export const GRAIN_ATTRS = { amount: 'grainAmount', size: 'grainSize', rough: 'grainRough' } as const;
export const BW_ATTR = 'bw';

interface AttrReader {
  getAttr(name: string): unknown;
}
const numAttr = (node: AttrReader, name: string, fallback: number) => {
  const v = node.getAttr(name);
  return typeof v === 'number' && Number.isFinite(v) ? v : fallback;
};

// Filters in the form the canvas library calls them: `this` is the node.
export function grainFilter(this: AttrReader, imageData: ImageData): void {
  applyGrain(imageData.data, imageData.width, imageData.height, {
    amount: numAttr(this, GRAIN_ATTRS.amount, DEFAULT_GRAIN.amount),
    size: numAttr(this, GRAIN_ATTRS.size, DEFAULT_GRAIN.size),
    rough: numAttr(this, GRAIN_ATTRS.rough, DEFAULT_GRAIN.rough),
  });
}

export function bwFilter(this: AttrReader, imageData: ImageData): void {
  const bw = this.getAttr(BW_ATTR);
  if (bw && typeof bw === 'object') applyBw(imageData.data, bw as BwSetting);
}
