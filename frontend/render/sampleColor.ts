// The colour around a box of an image: what lies under a template text on
// its plate, so that a patch can hide the printed text once it is edited.
// Each image is read once, scaled down, and kept per address: the few used
// last, as plates are large, and none after "Clean up".
import { recallRecent, rememberRecent } from '../shared/recentMap';
import { canvasPicture } from '../shared/canvasPicture';

const MAX_SIDE = 700;
const STEPS = 8;
const WHITE = '#ffffff';

export interface Pixels {
  data: Uint8ClampedArray;
  w: number;
  h: number;
}

/** @internal Read by tests. */
export const SAMPLED_IMAGES_MAX = 8;

// In order of use, oldest first (a Map keeps insertion order).
const reads = new Map<string, Promise<Pixels | null>>();

const remember = (url: string, read: Promise<Pixels | null>) => rememberRecent(reads, url, read, SAMPLED_IMAGES_MAX);

export function clearSampledImages(): void {
  reads.clear();
}

/** A copy of the image's pixels, at most 700 pixels a side; null when it does not load or read. */
export function loadPixels(url: string): Promise<Pixels | null> {
  const known = recallRecent(reads, url);
  if (known) return known;
  const pending = new Promise<Pixels | null>((resolve) => {
    const image = canvasPicture();
    image.onload = () => {
      try {
        const scale = Math.min(1, MAX_SIDE / Math.max(image.naturalWidth, image.naturalHeight));
        const w = Math.max(1, Math.round(image.naturalWidth * scale));
        const h = Math.max(1, Math.round(image.naturalHeight * scale));
        const canvas = document.createElement('canvas');
        canvas.width = w;
        canvas.height = h;
        const ctx = canvas.getContext('2d')!;
        ctx.drawImage(image, 0, 0, w, h);
        resolve({ data: ctx.getImageData(0, 0, w, h).data, w, h });
      } catch {
        resolve(null);
      }
    };
    image.onerror = () => resolve(null);
    image.src = url;
  });
  remember(url, pending);
  return pending;
}

export const hex = (v: number) => Math.round(v).toString(16).padStart(2, '0');
const luma = (r: number, g: number, b: number) => (0.299 * r + 0.587 * g + 0.114 * b) / 255;

// The most frequent colour (16 levels a channel, averaged in its bucket) on a
// ring of points around the box grown by `grow` of its size plus 4 pixels.
function ringColour(p: Pixels, x: number, y: number, w: number, h: number, grow: number) {
  const left = x * p.w - (grow / 2) * w * p.w - 4;
  const top = y * p.h - (grow / 2) * h * p.h - 4;
  const right = (x + w) * p.w + (grow / 2) * w * p.w + 4;
  const bottom = (y + h) * p.h + (grow / 2) * h * p.h + 4;
  const buckets = new Map<number, { n: number; r: number; g: number; b: number }>();
  const take = (px: number, py: number) => {
    const cx = Math.min(p.w - 1, Math.max(0, Math.round(px)));
    const cy = Math.min(p.h - 1, Math.max(0, Math.round(py)));
    const i = (cy * p.w + cx) * 4;
    const [r, g, b] = [p.data[i], p.data[i + 1], p.data[i + 2]];
    const key = ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4);
    const bucket = buckets.get(key) ?? { n: 0, r: 0, g: 0, b: 0 };
    bucket.n += 1;
    bucket.r += r;
    bucket.g += g;
    bucket.b += b;
    buckets.set(key, bucket);
  };
  for (let k = 0; k <= STEPS; k += 1) {
    const fx = left + ((right - left) * k) / STEPS;
    const fy = top + ((bottom - top) * k) / STEPS;
    take(fx, top);
    take(fx, bottom);
    take(left, fy);
    take(right, fy);
  }
  let best = { n: 0, r: 255, g: 255, b: 255 };
  for (const bucket of buckets.values()) if (bucket.n > best.n) best = bucket;
  const n = Math.max(1, best.n);
  return best.n ? [best.r / n, best.g / n, best.b / n] : [255, 255, 255];
}

// Box in fractions of the image; "#ffffff" when the image cannot be read.
export async function sampleImageColor(url: string, x: number, y: number, w: number, h: number): Promise<string> {
  const p = await loadPixels(url);
  if (!p) return WHITE;
  let colour = ringColour(p, x, y, w, h, 0.6);
  if (luma(colour[0], colour[1], colour[2]) < 0.5) {
    const wider = ringColour(p, x, y, w, h, 1.4);
    if (luma(wider[0], wider[1], wider[2]) > luma(colour[0], colour[1], colour[2])) colour = wider;
  }
  return `#${colour.map(hex).join('')}`;
}
