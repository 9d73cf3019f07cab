// Where a template text's ink lies on the plate that carries it, so that hiding or
// editing the text can cut out or cover exactly that ink: on the foreground plate
// (transparent around its texts) the opaque pixels, with the colour around them when
// the plate is opaque there; on the opaque background plate the dark pixels.
import type { Rect } from '../album/model';
import type { TemplateGeometry } from '../album/templateTypes';
import { hashText } from './plates';
import { hex, loadPixels, type Pixels } from './sampleColor';

/** @internal Read by tests. */
export interface InkStats {
  box: Rect;
  // The plate's colour around the ink, when the plate is opaque there.
  cover?: string;
}

interface Bounds {
  minX: number;
  maxX: number;
  minY: number;
  maxY: number;
}

const clampInt = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

// The bounds of the ink pixels in the region grown by (gx, gy) of the copy, or null when
// the ink is less than `minShare` of the searched window.
function inkBounds(
  p: Pixels,
  r: Rect,
  grow: { x: number; y: number },
  isInk: (i: number) => boolean,
  minShare: number,
): Bounds | null {
  const c0 = clampInt(Math.floor((r.x - grow.x) * p.w), 0, p.w - 1);
  const c1 = clampInt(Math.ceil((r.x + r.w + grow.x) * p.w), 0, p.w - 1);
  const r0 = clampInt(Math.floor((r.y - grow.y) * p.h), 0, p.h - 1);
  const r1 = clampInt(Math.ceil((r.y + r.h + grow.y) * p.h), 0, p.h - 1);
  if (c1 < c0 || r1 < r0) return null;
  let n = 0;
  const b: Bounds = { minX: Infinity, maxX: -Infinity, minY: Infinity, maxY: -Infinity };
  for (let y = r0; y <= r1; y++)
    for (let x = c0; x <= c1; x++) {
      if (!isInk((y * p.w + x) * 4)) continue;
      n++;
      if (x < b.minX) b.minX = x;
      if (x > b.maxX) b.maxX = x;
      if (y < b.minY) b.minY = y;
      if (y > b.maxY) b.maxY = y;
    }
  const window = (c1 - c0 + 1) * (r1 - r0 + 1);
  return n > 0 && n >= minShare * window ? b : null;
}

const boxOf = (p: Pixels, b: Bounds): Rect => ({
  x: b.minX / p.w,
  y: b.minY / p.h,
  w: (b.maxX - b.minX + 1) / p.w,
  h: (b.maxY - b.minY + 1) / p.h,
});

// The most frequent colour (16 levels a channel, averaged in its bucket) on a ring just
// outside the ink, when more than 60 % of the ring is opaque.
function coverAround(p: Pixels, b: Bounds): string | undefined {
  const mx = (b.maxX - b.minX) * 0.18 + 4;
  const my = (b.maxY - b.minY) * 0.5 + 4;
  const buckets = new Map<number, { n: number; r: number; g: number; b: number }>();
  let samples = 0;
  let opaque = 0;
  const take = (px: number, py: number) => {
    samples++;
    const i = (clampInt(Math.round(py), 0, p.h - 1) * p.w + clampInt(Math.round(px), 0, p.w - 1)) * 4;
    if (p.data[i + 3] <= 128) return;
    opaque++;
    const [r, g, bl] = [p.data[i], p.data[i + 1], p.data[i + 2]];
    const key = ((r >> 4) << 8) | ((g >> 4) << 4) | (bl >> 4);
    const bucket = buckets.get(key) ?? { n: 0, r: 0, g: 0, b: 0 };
    bucket.n++;
    bucket.r += r;
    bucket.g += g;
    bucket.b += bl;
    buckets.set(key, bucket);
  };
  for (let k = 0; k <= 10; k++) {
    const t = k / 10;
    const x = b.minX + (b.maxX - b.minX) * t;
    const y = b.minY + (b.maxY - b.minY) * t;
    take(x, b.minY - my);
    take(x, b.maxY + my);
    take(b.minX - mx, y);
    take(b.maxX + mx, y);
  }
  if (opaque <= 0.6 * samples) return undefined;
  let best = { n: 0, r: 0, g: 0, b: 0 };
  for (const bucket of buckets.values()) if (bucket.n > best.n) best = bucket;
  return `#${[best.r, best.g, best.b].map((v) => hex(v / best.n)).join('')}`;
}

/**
 * The opaque ink of a text on a transparent plate, with its cover colour; null when none is found.
 * @internal Read by tests.
 */
export async function imageRegionStats(url: string, x: number, y: number, w: number, h: number) {
  const p = await loadPixels(url);
  if (!p) return null;
  const grow = { x: w * 0.5 + 6 / p.w, y: h + 6 / p.h };
  const b = inkBounds(p, { x, y, w, h }, grow, (i) => p.data[i + 3] > 128, 0.0008);
  if (!b) return null;
  const stats: InkStats = { box: boxOf(p, b) };
  const cover = coverAround(p, b);
  if (cover) stats.cover = cover;
  return stats;
}

/**
 * The dark ink of a text on an opaque plate; null when none is found.
 * @internal Read by tests.
 */
export async function darkInkBox(url: string, x: number, y: number, w: number, h: number): Promise<Rect | null> {
  const p = await loadPixels(url);
  if (!p) return null;
  const grow = { x: w * 0.6 + 10 / p.w, y: h * 1.4 + 10 / p.h };
  const dark = (i: number) => 0.299 * p.data[i] + 0.587 * p.data[i + 1] + 0.114 * p.data[i + 2] < 140;
  const b = inkBounds(p, { x, y, w, h }, grow, dark, 0.0006);
  return b ? boxOf(p, b) : null;
}

/** The measured ink of each template text on the plates, by text index; a text whose search fails has none. */
export interface PlateInks {
  bg: readonly (Rect | undefined)[];
  fg: readonly (InkStats | undefined)[];
}

export const NO_PLATE_INKS: PlateInks = { bg: [], fg: [] };

// Per plate and text boxes: measured once, the last few kept (plates are large).
const PLATE_INKS_MAX = 12;
const measured = new Map<string, Promise<PlateInks>>();

const plateInksKey = (T: TemplateGeometry) =>
  [
    T.bg ? hashText(T.bg) : '',
    T.fg ? hashText(T.fg) : '',
    T.bgHasText === false ? 'clean' : '',
    ...(T.texts ?? []).map((t) => `${t.x},${t.y},${t.w},${t.h}`),
  ].join('|');

async function measure(T: TemplateGeometry): Promise<PlateInks> {
  const texts = T.texts ?? [];
  const [fg, bg] = await Promise.all([
    T.fg ? Promise.all(texts.map((t) => imageRegionStats(T.fg!, t.x, t.y, t.w, t.h).catch(() => null))) : [],
    T.bg && T.bgHasText !== false
      ? Promise.all(texts.map((t) => darkInkBox(T.bg!, t.x, t.y, t.w, t.h).catch(() => null)))
      : [],
  ]);
  return { bg: bg.map((b) => b ?? undefined), fg: fg.map((f) => f ?? undefined) };
}

/** The ink boxes of the template's texts on its foreground and background plates. */
export function plateTextInks(T: TemplateGeometry): Promise<PlateInks> {
  if (!(T.texts ?? []).length || (!T.fg && !T.bg)) return Promise.resolve(NO_PLATE_INKS);
  const key = plateInksKey(T);
  let inks = measured.get(key);
  if (!inks) inks = measure(T);
  measured.delete(key);
  measured.set(key, inks);
  while (measured.size > PLATE_INKS_MAX) measured.delete(measured.keys().next().value as string);
  return inks;
}

export function clearPlateInks(): void {
  measured.clear();
}
