// Where a spread's background photo lies: a cover fit over the box, zoomed,
// and panned no further than the zoomed photo overflows, so no edge of the
// box ever shows. The editor and the renderer place it with the same rule.
import type { BackgroundTransform } from '../album/model';
import { clamp } from '../album/lists';

/** @internal Read by tests. */
export const BG_ZOOM_MAX = 4;

// A type, not an interface, so that it is a background transform as the album stores it.
export type BgPlacement = { zoom: number; x: number; y: number };

export interface PlacedRect {
  x: number;
  y: number;
  w: number;
  h: number;
}

// A missing, zero or too small zoom counts as 1.
const zoomOf = (t: BackgroundTransform | null | undefined) =>
  clamp(Number.isFinite(t?.zoom) && t!.zoom! > 0 ? t!.zoom! : 1, 1, BG_ZOOM_MAX);
const panOf = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
const positive = (...sizes: number[]) => sizes.every((s) => Number.isFinite(s) && s > 0);

// The cover scale at the zoom and the pan limits (fractions of the box) per axis.
function coverOf(photoW: number, photoH: number, boxW: number, boxH: number, zoom: number) {
  const s = Math.max(boxW / photoW, boxH / photoH) * zoom;
  const cx = Math.max(0, (photoW * s - boxW) / 2) / boxW;
  const cy = Math.max(0, (photoH * s - boxH) / 2) / boxH;
  return { s, cx, cy };
}

export function clampBgTransform(
  t: BackgroundTransform | null | undefined,
  photoW: number,
  photoH: number,
  boxW: number,
  boxH: number,
): BgPlacement {
  const zoom = zoomOf(t);
  if (!positive(photoW, photoH, boxW, boxH)) return { zoom, x: 0, y: 0 };
  const { cx, cy } = coverOf(photoW, photoH, boxW, boxH, zoom);
  // Adding 0 turns a clamped −0 into 0, which stores and compares plainly.
  return { zoom, x: clamp(panOf(t?.x), -cx, cx) + 0, y: clamp(panOf(t?.y), -cy, cy) + 0 };
}

// The photo's rectangle in box pixels; null when a size is not positive, so
// that nothing is drawn rather than a division by zero.
export function placeBackgroundPhoto(
  photoW: number,
  photoH: number,
  boxW: number,
  boxH: number,
  t?: BackgroundTransform | null,
): PlacedRect | null {
  if (!positive(photoW, photoH, boxW, boxH)) return null;
  const { zoom, x, y } = clampBgTransform(t, photoW, photoH, boxW, boxH);
  const { s } = coverOf(photoW, photoH, boxW, boxH, zoom);
  const w = photoW * s;
  const h = photoH * s;
  return { x: (boxW - w) / 2 + x * boxW, y: (boxH - h) / 2 + y * boxH, w, h };
}
