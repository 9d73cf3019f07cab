// The film grain and the black-and-white mixer: pixel filters that run on a
// cached canvas node's RGBA pixels in place (the canvas library's custom
// filter hook), with their settings as attributes of the node. The renderer
// runs the same functions, so the screen and the export match pixel for pixel.
// Both are plain loops over the pixels that allocate nothing.
import type { BwSetting, GrainSetting } from '../album/model';

export const DEFAULT_GRAIN: Readonly<Required<GrainSetting>> = Object.freeze({ amount: 0, size: 0.25, rough: 0.5 });

export const BW_CHANNELS = ['red', 'yellow', 'green', 'cyan', 'blue', 'magenta'] as const;
export type BwChannel = (typeof BW_CHANNELS)[number];

const BW_BASE_WEIGHTS: Readonly<Record<BwChannel, number>> = Object.freeze({
  red: 0.4,
  yellow: 0.6,
  green: 0.4,
  cyan: 0.6,
  blue: 0.2,
  magenta: 0.8,
});

export const hasGrain = (g: GrainSetting | null | undefined): g is GrainSetting => !!g && (g.amount ?? 0) > 0.001;
export const hasBw = (b: BwSetting | null | undefined): b is BwSetting => !!b && b.on === true;

const HASH_A = 374761393;
const HASH_B = 668265263;
const HASH_MIX = 1274126177;
const TO_UNIT = 1 / 4294967296;

// A hash of two integers in [0, 1), in 32-bit arithmetic with wrap-around.
/** @internal Read by tests. */
export function noiseHash(a: number, b: number): number {
  let e = (Math.imul(a, HASH_A) + Math.imul(b, HASH_B)) | 0;
  e = Math.imul(e ^ (e >>> 13), HASH_MIX);
  e ^= e >>> 16;
  return (e >>> 0) * TO_UNIT;
}

const finiteOr = (v: number | undefined, fallback: number) =>
  typeof v === 'number' && Number.isFinite(v) ? v : fallback;
const clamp01 = (v: number) => (v < 0 ? 0 : v > 1 ? 1 : v);
const smooth = (f: number) => f * f * (3 - 2 * f);
const ALPHA = 0xff000000 | 0;
// A channel value clamped to 0 … 255 and rounded to the nearest integer.
const toByte = (v: number) => (v <= 0 ? 0 : v >= 255 ? 255 : (v + 0.5) | 0);

// Scratch space of the grain, kept between runs and grown only when an image
// is wider than any before: per column, the cell index and eased offset, and
// for the current row of cells the part of the noise that does not change
// down the row (base) and its change from the row's top to its bottom (slope),
// both already scaled by the strength and the base shifted by −0.5 × strength.
let columnCell = new Int32Array(0);
let columnEase = new Float64Array(0);
let columnBase = new Float64Array(0);
let columnSlope = new Float64Array(0);

function growScratch(width: number) {
  if (columnCell.length >= width) return;
  columnCell = new Int32Array(width);
  columnEase = new Float64Array(width);
  columnBase = new Float64Array(width);
  columnSlope = new Float64Array(width);
}

// A channel plus a whole-level offset, clamped to a byte, by table instead of
// two comparisons per channel: index = channel + offset + CLAMP_ZERO.
const CLAMP_ZERO = 256;
// Filled by a builtin, not a loop: a loop at the top level of the page's one script would have
// the engine compile all of that script's top-level code while the page starts.
const CLAMP_TABLE = Uint8Array.from({ length: 768 }, (_, i) => Math.min(255, Math.max(0, i - CLAMP_ZERO)));
// 1000 × 255 × luminance is the whole number 299 R + 587 G + 114 B.
const LUMA_FULL = 255000;
const WEIGHT_PER_LUMA = 1.2 / LUMA_FULL;

// Works out the row of cells j into the scratch arrays.
function fillRowOfCells(width: number, j: number, rough: number, strength: number) {
  const smoothShare = (1 - rough) * strength;
  const cornerShare = 0.5 * rough * strength;
  const shift = 0.5 * strength;
  let lastCell = Number.NaN;
  let h00 = 0;
  let h10 = 0;
  let h01 = 0;
  let h11 = 0;
  for (let x = 0; x < width; x += 1) {
    const i = columnCell[x];
    if (i !== lastCell) {
      // The next cell's left corners are this cell's right ones.
      if (i === lastCell + 1) {
        h00 = h10;
        h01 = h11;
      } else {
        h00 = noiseHash(i, j);
        h01 = noiseHash(i, j + 1);
      }
      h10 = noiseHash(i + 1, j);
      h11 = noiseHash(i + 1, j + 1);
      lastCell = i;
    }
    const fu = columnEase[x];
    const top = h00 + (h10 - h00) * fu;
    const bottom = h01 + (h11 - h01) * fu;
    columnBase[x] = top * smoothShare + h00 * cornerShare - shift;
    columnSlope[x] = (bottom - top) * smoothShare;
  }
}

// Value noise over cells of the image's size, mixed with per-pixel noise,
// added to R, G and B: strongest at mid-grey, 40 % of it at black or white.
// The noise depends only on the coordinates and the setting, so the same
// photo at the same pixel size always gets the same grain. What depends on
// the column alone or the row of cells alone is worked out once, not per pixel:
// (noise − 0.5) × strength = base + slope × (eased row offset) + fine hash × share.
// The pixel loop stays in integers but for that sum and the luminance weight:
// the offset d is rounded once (R + d rounds as R + round(d), R being whole)
// and the three channels are clamped by table.
/** @internal Read by tests and benchmarks. */
export function applyGrain(data: Uint8ClampedArray, width: number, height: number, g: GrainSetting | null | undefined) {
  if (!hasGrain(g) || !(width > 0) || !(height > 0)) return;
  const cell = Math.max(1, ((0.3 + finiteOr(g.size, DEFAULT_GRAIN.size) * 3) * Math.min(width, height)) / 1000);
  const rough = clamp01(finiteOr(g.rough, DEFAULT_GRAIN.rough));
  const strength = Math.min(1, finiteOr(g.amount, 0)) * 150;
  const inv = 1 / cell;
  // One pixel per 32-bit word (R in the low byte on the little-endian
  // machines the page runs on): one read and one write per pixel. A signed
  // view, as opaque pixels would not fit a small integer unsigned.
  const words = new Int32Array(data.buffer, data.byteOffset, width * height);
  growScratch(width);
  for (let x = 0; x < width; x += 1) {
    const u = x * inv;
    const i = Math.floor(u);
    columnCell[x] = i;
    columnEase[x] = smooth(u - i);
  }
  const fineShare = rough * 0.5 * strength * TO_UNIT;
  // Adding CLAMP_ZERO + 0.5 keeps the value positive, so truncation rounds.
  const roundBias = CLAMP_ZERO + 0.5;
  let rowOfCells = Number.NaN;
  for (let y = 0; y < height; y += 1) {
    const v = y * inv;
    const j = Math.floor(v);
    const fv = smooth(v - j);
    if (j !== rowOfCells) {
      fillRowOfCells(width, j, rough, strength);
      rowOfCells = j;
    }
    // The fine hash's first step, a × A + b × B, grows by A per column.
    let fineSeed = (Math.imul(7919, HASH_A) + Math.imul(y + 104729, HASH_B)) | 0;
    let k = y * width;
    for (let x = 0; x < width; x += 1, k += 1, fineSeed = (fineSeed + HASH_A) | 0) {
      let e = Math.imul(fineSeed ^ (fineSeed >>> 13), HASH_MIX);
      e ^= e >>> 16;
      const noise = columnBase[x] + columnSlope[x] * fv + (e >>> 0) * fineShare;
      const px = words[k];
      const r = px & 255;
      const gr = (px >>> 8) & 255;
      const b = (px >>> 16) & 255;
      // 1 − |2L − 1| × 0.6 = 0.4 + 1.2 × min(L, 1 − L).
      const luma = 299 * r + 587 * gr + 114 * b;
      const nearEnd = luma < LUMA_FULL - luma ? luma : LUMA_FULL - luma;
      // round(d) + CLAMP_ZERO, the table index of a channel of 0 moved by d.
      const at = (noise * (0.4 + nearEnd * WEIGHT_PER_LUMA) + roundBias) | 0;
      words[k] = (px & ALPHA) | (CLAMP_TABLE[b + at] << 16) | (CLAMP_TABLE[gr + at] << 8) | CLAMP_TABLE[r + at];
    }
  }
}

const weightOf = (b: BwSetting, channel: BwChannel) => {
  const adjust = finiteOr(b[channel], 0);
  return BW_BASE_WEIGHTS[channel] + (adjust < -100 ? -100 : adjust > 100 ? 100 : adjust) / 100;
};

// A darkroom colour filter: the grey of each pixel mixes its channels by the
// weights of the hue sector it lies in (which channel is largest and smallest).
/** @internal Read by tests and benchmarks. */
export function applyBw(data: Uint8ClampedArray, b: BwSetting | null | undefined) {
  if (!hasBw(b)) return;
  const wR = weightOf(b, 'red');
  const wY = weightOf(b, 'yellow');
  const wG = weightOf(b, 'green');
  const wC = weightOf(b, 'cyan');
  const wB = weightOf(b, 'blue');
  const wM = weightOf(b, 'magenta');
  const words = new Uint32Array(data.buffer, data.byteOffset, data.length >>> 2);
  for (let k = 0; k < words.length; k += 1) {
    const px = words[k];
    const r = px & 255;
    const g = (px >>> 8) & 255;
    const bl = (px >>> 16) & 255;
    let grey: number;
    if (r >= g && r >= bl) {
      grey = g >= bl ? bl + (g - bl) * wY + (r - g) * wR : g + (bl - g) * wM + (r - bl) * wR;
    } else if (g >= bl) {
      grey = r >= bl ? bl + (r - bl) * wY + (g - r) * wG : r + (bl - r) * wC + (g - bl) * wG;
    } else {
      grey = g >= r ? r + (g - r) * wC + (bl - g) * wB : g + (r - g) * wM + (bl - r) * wB;
    }
    const v = toByte(grey);
    words[k] = (px & ALPHA) | (v << 16) | (v << 8) | v;
  }
}

// The attributes a node carries for the filters.
const GRAIN_ATTRS = { amount: 'grainAmount', size: 'grainSize', rough: 'grainRough' } as const;
const BW_ATTR = 'bw';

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
