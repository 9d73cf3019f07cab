// Colour arithmetic of the colour picker: hex texts, RGB triples, HSV, and the
// colours that dominate a picture.

import { clamp } from '../../album/lists';

export type Rgb = [number, number, number];

export interface Hsv {
  h: number; // 0 … 360
  s: number; // 0 … 1
  v: number; // 0 … 1
}

const channelHex = (c: number) =>
  Math.min(255, Math.max(0, Math.round(c)))
    .toString(16)
    .padStart(2, '0');

export function rgbToHex(r: number, g: number, b: number): string {
  return `#${channelHex(r)}${channelHex(g)}${channelHex(b)}`;
}

// "#rrggbb" or "#rgb", the "#" optional, any case, blanks around allowed.
export function parseHexColor(text: string | null | undefined): Rgb | null {
  const m = /^#?([0-9a-f]{3}|[0-9a-f]{6})$/i.exec((text ?? '').trim());
  if (!m) return null;
  const digits = m[1].length === 3 ? [...m[1]].map((d) => d + d).join('') : m[1];
  return [0, 2, 4].map((i) => parseInt(digits.slice(i, i + 2), 16)) as Rgb;
}

// What the hex field accepts: exactly six hex digits, with or without "#".
export function hexFieldColor(text: string): string | null {
  const m = /^#?([0-9a-f]{6})$/i.exec(text.trim());
  return m ? `#${m[1].toLowerCase()}` : null;
}

/** @internal Read by tests. */
export function colorDistance(a: Rgb, b: Rgb): number {
  return Math.hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

// An invalid text counts as white.
export function hexToHsv(text: string): Hsv {
  const [r, g, b] = (parseHexColor(text) ?? [255, 255, 255]).map((c) => c / 255);
  const max = Math.max(r, g, b);
  const d = max - Math.min(r, g, b);
  let h = 0;
  if (d > 0) {
    if (max === r) h = 60 * ((g - b) / d);
    else if (max === g) h = 60 * ((b - r) / d + 2);
    else h = 60 * ((r - g) / d + 4);
    if (h < 0) h += 360;
  }
  return { h, s: max === 0 ? 0 : d / max, v: max };
}

export function hsvToHex(h: number, s: number, v: number): string {
  const channel = (n: number) => {
    const k = (((n + h / 60) % 6) + 6) % 6;
    return v - v * s * Math.max(0, Math.min(k, 4 - k, 1));
  };
  return rgbToHex(channel(5) * 255, channel(3) * 255, channel(1) * 255);
}

// Up to max colours that cover most of an RGBA picture, no two closer than
// minDistance: pixels (at least half opaque) are counted in 4,096 buckets by
// the top four bits of each channel, and the busiest buckets' mean colours win.
export function designPalette(pixels: ArrayLike<number>, max = 8, minDistance = 48): string[] {
  const count = new Uint32Array(4096);
  const sums = new Float64Array(4096 * 3);
  for (let i = 0; i + 3 < pixels.length; i += 4) {
    if (pixels[i + 3] < 128) continue;
    const r = pixels[i];
    const g = pixels[i + 1];
    const b = pixels[i + 2];
    const key = ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4);
    count[key] += 1;
    sums[key * 3] += r;
    sums[key * 3 + 1] += g;
    sums[key * 3 + 2] += b;
  }
  const buckets = [...count.keys()].filter((key) => count[key] > 0).sort((a, b) => count[b] - count[a]);
  const accepted: Rgb[] = [];
  for (const key of buckets) {
    if (accepted.length >= max) break;
    const n = count[key];
    const mean: Rgb = [sums[key * 3] / n, sums[key * 3 + 1] / n, sums[key * 3 + 2] / n];
    if (accepted.every((c) => colorDistance(c, mean) >= minDistance)) accepted.push(mean);
  }
  return accepted.map((c) => rgbToHex(...c));
}

const MAX_SWATCHES = 14;
const SWATCH_MIN_DISTANCE = 18;

// The swatches of the popover: the design's own colours first, then the
// picture's, each as "#rrggbb", leaving out texts that are no colour and
// colours too near one already kept.
export function mergeSwatches(used: readonly (string | null | undefined)[], image: readonly string[]): string[] {
  const kept: Rgb[] = [];
  for (const text of [...used, ...image]) {
    if (kept.length >= MAX_SWATCHES) break;
    const rgb = parseHexColor(text);
    if (rgb && kept.every((c) => colorDistance(c, rgb) >= SWATCH_MIN_DISTANCE)) kept.push(rgb);
  }
  return kept.map((c) => rgbToHex(...c));
}

// The new HSV for a point of the saturation/value square or the hue bar, the
// point given as fractions (clamped to 0 … 1) across and down the control.
export function hsvAtPoint(control: 'square' | 'hue', hsv: Hsv, u: number, t: number): Hsv {
  const across = clamp(u, 0, 1);
  const down = clamp(t, 0, 1);
  if (control === 'square') return { h: hsv.h, s: across, v: 1 - down };
  return { h: Math.min(359.9, across * 360), s: hsv.s, v: hsv.v };
}
