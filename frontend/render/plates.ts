// Plates of a letterboxed template: the template's full-page pictures re-drawn
// at the spread's ratio of sides, with the design placed in its rectangle.
// Composing and encoding a full-page PNG is slow, so the last few are kept.
import type { Rect } from '../album/model';
import { letterboxTemplate } from '../album/letterbox';
import type { Template } from '../templates';
import { loadImageElement } from './imageLoad';

const PLATE_MAX_PX = 2400;
const PLATE_CACHE_SIZE = 10;

const PLATE_FIELDS = ['bg', 'fg', 'textBg', 'textFg'] as const;

export function loadPlateImage(url: string): Promise<HTMLImageElement> {
  return loadImageElement(url).catch(() => Promise.reject(new Error('plate load failed')));
}

// The plate on a transparent page whose design area is `rect`, at the plate's
// own resolution relative to the design unless the page would pass maxPx.
export async function composePlate(url: string, rect: Rect, maxPx: number = PLATE_MAX_PX): Promise<string> {
  const image = await loadPlateImage(url);
  const iw = image.naturalWidth;
  const ih = image.naturalHeight;
  const pw = iw / rect.w;
  const ph = ih / rect.h;
  const d = Math.min(1, maxPx / Math.max(pw, ph));
  const canvas = document.createElement('canvas');
  canvas.width = Math.max(1, Math.round(pw * d));
  canvas.height = Math.max(1, Math.round(ph * d));
  const ctx = canvas.getContext('2d');
  if (!ctx) throw new Error('plate encode failed');
  ctx.drawImage(image, Math.round(rect.x * canvas.width), Math.round(rect.y * canvas.height), iw * d, ih * d);
  const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, 'image/png'));
  canvas.width = 0;
  canvas.height = 0;
  if (!blob) throw new Error('plate encode failed');
  return URL.createObjectURL(blob);
}

// A 64-bit hash of a text as 16 hex digits: two independent 32-bit
// multiplicative hashes side by side. Plates are megabytes of data URI, so each
// text is hashed once and remembered by its value (the templates hold the
// texts anyway, so the memo keeps nothing alive for long).
const hashes = new Map<string, string>();
const HASH_MEMO_MAX = PLATE_CACHE_SIZE * PLATE_FIELDS.length;

export function hashText(text: string): string {
  const known = hashes.get(text);
  if (known) return known;
  let a = 0x811c9dc5;
  let b = 0x9747b28c;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    a = Math.imul(a ^ c, 0x01000193);
    b = Math.imul(b ^ c, 0x5bd1e995);
    b ^= b >>> 15;
  }
  const hex = (n: number) => (n >>> 0).toString(16).padStart(8, '0');
  const hash = hex(a) + hex(b);
  if (hashes.size >= HASH_MEMO_MAX) hashes.delete(hashes.keys().next().value as string);
  hashes.set(text, hash);
  return hash;
}

// The plates' contents decide the key, not only their lengths: plates reloaded
// with other data of the same length must not show the old picture.
/** @internal Read by tests. */
export function plateCacheKey(template: Template, rect: Rect): string {
  const plates = PLATE_FIELDS.map((field) => (template[field] ? hashText(template[field]) : '0')).join(',');
  const textImages = (template.texts ?? []).filter((t) => t.imgSrc).length;
  const box = [rect.x, rect.y, rect.w, rect.h].map((n) => n.toFixed(5)).join(',');
  return `${template.id}|${plates}|${textImages}|${box}`;
}

interface PlateEntry {
  tpl: Template;
  /** Object URLs the entry owns, revoked when it leaves the cache. */
  urls: string[];
}

type Composer = (url: string, rect: Rect) => Promise<string>;

export interface PlateCache {
  loadPlate(template: Template, rect: Rect): Promise<Template>;
  cachedPlate(template: Template, rect: Rect): Template | null;
  size(): number;
}

/** @internal Read by tests. */
export function createPlateCache(
  compose: Composer = (url, rect) => composePlate(url, rect),
  revoke: (url: string) => void = (url) => URL.revokeObjectURL(url),
  capacity: number = PLATE_CACHE_SIZE,
): PlateCache {
  // A Map keeps insertion order: the first key is the least recently used.
  const entries = new Map<string, PlateEntry>();
  const inFlight = new Map<string, Promise<PlateEntry>>();

  const touch = (key: string): PlateEntry | undefined => {
    const entry = entries.get(key);
    if (entry) {
      entries.delete(key);
      entries.set(key, entry);
    }
    return entry;
  };

  const store = (key: string, entry: PlateEntry) => {
    entries.delete(key);
    entries.set(key, entry);
    while (entries.size > capacity) {
      const [oldest, gone] = entries.entries().next().value as [string, PlateEntry];
      entries.delete(oldest);
      gone.urls.forEach(revoke);
    }
  };

  const build = async (template: Template, rect: Rect): Promise<PlateEntry> => {
    const mapped: Template = { ...letterboxTemplate(template, rect) };
    const urls: string[] = [];
    // One after the other: each composition holds a full-page canvas.
    for (const field of PLATE_FIELDS) {
      const source = template[field];
      delete mapped[field];
      if (!source) continue;
      try {
        const url = await compose(source, rect);
        urls.push(url);
        mapped[field] = url;
      } catch {
        // A plate that cannot be composed is left out; the design still shows.
      }
    }
    return { tpl: mapped, urls };
  };

  return {
    async loadPlate(template, rect) {
      const key = plateCacheKey(template, rect);
      const hit = touch(key);
      if (hit) return hit.tpl;
      let pending = inFlight.get(key);
      if (!pending) {
        pending = build(template, rect).then((entry) => {
          store(key, entry);
          return entry;
        });
        const settled = () => inFlight.delete(key);
        pending.then(settled, settled);
        inFlight.set(key, pending);
      }
      return (await pending).tpl;
    },
    cachedPlate(template, rect) {
      return touch(plateCacheKey(template, rect))?.tpl ?? null;
    },
    size: () => entries.size,
  };
}

const pageCache = createPlateCache();

export const loadPlate = (template: Template, rect: Rect) => pageCache.loadPlate(template, rect);
export const cachedPlate = (template: Template, rect: Rect) => pageCache.cachedPlate(template, rect);

export function platesFor(template: Template, rect: Rect | null): Promise<Template> {
  return rect ? loadPlate(template, rect) : Promise.resolve(template);
}
