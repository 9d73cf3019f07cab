// The arithmetic of a photo in its frame, in stage pixels: where the image
// lies, how far it can pan, its print resolution, its border and corners, and
// which pixel effects it needs.
import type { Rect, SlotTransform } from '../album/model';
import { clamp } from '../album/lists';
import { hasBw, hasGrain } from './photoFilters';

export const DEFAULT_SLOT_TRANSFORM: Readonly<SlotTransform> = Object.freeze({
  zoom: 1,
  panX: 0,
  panY: 0,
  fit: 'cover',
});

const SLOT_ZOOM_MIN = 1;
const SLOT_ZOOM_MAX = 6;

export interface PhotoPlacement {
  // Centre of the image, its drawn size, and the overflow per axis.
  cx: number;
  cy: number;
  w: number;
  h: number;
  ox: number;
  oy: number;
  rotation: number;
  scaleX: number;
  scaleY: number;
  // Stage pixels per image pixel.
  scale: number;
}

const quarterTurn = (rot: number | undefined) => (rot === 90 || rot === 180 || rot === 270 ? rot : 0);
const zoomOf = (t: SlotTransform) => (Number.isFinite(t.zoom) && t.zoom! > 0 ? t.zoom! : 1);
const panOf = (v: number | undefined) => (Number.isFinite(v) ? clamp(v!, -1, 1) : 0);

// Stage pixels per image pixel for an image of W × H in a frame of w × h;
// 0 when a size is not positive (such a photo is not drawn).
function photoScale(imgW: number, imgH: number, w: number, h: number, t: SlotTransform): number {
  if (!(imgW > 0 && imgH > 0 && w > 0 && h > 0)) return 0;
  const turned = quarterTurn(t.rot) % 180 !== 0;
  const W = turned ? imgH : imgW;
  const H = turned ? imgW : imgH;
  const fit = t.fit === 'contain' ? Math.min(w / W, h / H) : Math.max(w / W, h / H);
  return fit * zoomOf(t);
}

export function placePhotoInSlot(imgW: number, imgH: number, px: Rect, t: SlotTransform): PhotoPlacement | null {
  const s = photoScale(imgW, imgH, px.w, px.h, t);
  if (!(s > 0)) return null;
  const rotation = quarterTurn(t.rot);
  const turned = rotation % 180 !== 0;
  const ox = Math.max(0, ((turned ? imgH : imgW) * s - px.w) / 2);
  const oy = Math.max(0, ((turned ? imgW : imgH) * s - px.h) / 2);
  return {
    cx: px.x + px.w / 2 + panOf(t.panX) * ox,
    cy: px.y + px.h / 2 + panOf(t.panY) * oy,
    w: imgW * s,
    h: imgH * s,
    ox,
    oy,
    rotation,
    scaleX: t.flipH ? -1 : 1,
    scaleY: t.flipV ? -1 : 1,
    scale: s,
  };
}

// The photo's pixels per inch of print; null without a print size or a
// photo size (then no badge is shown).
export function effectivePpi(ppi: number | undefined, photoW: number, photoH: number, px: Rect, t: SlotTransform) {
  // A record without a size tells no resolution.
  if (!(ppi && ppi > 0) || !(photoW > 0 && photoH > 0)) return null;
  const s = photoScale(photoW, photoH, px.w, px.h, t);
  return s > 0 ? ppi / s : null;
}

export const LOW_PPI_WARN = 200;
const LOW_PPI_BAD = 150;
export function lowPpiColor(ppi: number | null): string | null {
  if (ppi === null || ppi >= LOW_PPI_WARN) return null;
  return ppi < LOW_PPI_BAD ? '#ef4444' : '#f59e0b';
}

// The pan that follows a drag of (dx, dy) pixels from the pan at the press;
// an axis without overflow stays centred.
export function panAfterDrag(start: { panX: number; panY: number }, dx: number, dy: number, ox: number, oy: number) {
  return {
    panX: ox > 0 ? clamp(start.panX + dx / ox, -1, 1) : 0,
    panY: oy > 0 ? clamp(start.panY + dy / oy, -1, 1) : 0,
  };
}

export function zoomAfterWheel(zoom: number | undefined, deltaY: number): number {
  const z = Number.isFinite(zoom) && zoom! > 0 ? zoom! : 1;
  return clamp(z * (deltaY > 0 ? 0.9 : 1.1), SLOT_ZOOM_MIN, SLOT_ZOOM_MAX);
}

export function borderWidthPx(t: SlotTransform, ptPx: number, borderPx: number): number {
  if (typeof t.borderPt === 'number' && Number.isFinite(t.borderPt) && ptPx > 0) return Math.max(0, t.borderPt * ptPx);
  return Math.max(0, borderPx || 0);
}

export function cornerRadiusPx(t: SlotTransform, ptPx: number, w: number, h: number): number {
  const r = (Number.isFinite(t.radiusPt) ? t.radiusPt! : 0) * (ptPx > 0 ? ptPx : 0);
  return Math.max(0, Math.min(r, w / 2, h / 2));
}

export const blurRadiusPx = (t: SlotTransform, w: number, h: number) =>
  (t.blur ?? 0) > 0 ? Math.max(1, t.blur! * Math.min(w, h) * 0.12) : 0;

export type PhotoEffect = 'bw' | 'brighten' | 'contrast' | 'blur' | 'grain';

// The active effects in the order they run on a photo.
export function activeEffects(t: SlotTransform): PhotoEffect[] {
  const out: PhotoEffect[] = [];
  if (hasBw(t.bw)) out.push('bw');
  if ((t.brightness ?? 0) !== 0 || (t.contrast ?? 0) !== 0) out.push('brighten', 'contrast');
  if ((t.blur ?? 0) > 0) out.push('blur');
  if (hasGrain(t.grain)) out.push('grain');
  return out;
}
