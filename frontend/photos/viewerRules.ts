// The photo viewer's and compare view's rules apart from the screen: zoom
// steps and limits, stepping through the photos, where the loupe sits and which photos
// the compare view shows.
import type { ImageMeta } from '../shared/records';

/** @internal Read by tests. */
export const ZOOM_MIN = 1;
/** @internal Read by tests. */
export const ZOOM_MAX = 8;
export const ZOOM_STEP = 1.25;
const WHEEL_ZOOM_STEP = 1.12;
export const LOUPE_SIZE = 360;
const COMPARE_MAX = 4;

/** @internal Read by tests. */
export const clampZoom = (zoom: number): number =>
  Number.isFinite(zoom) ? Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, zoom)) : ZOOM_MIN;

// Ctrl or Cmd with the wheel: up zooms in, down zooms out.
export const wheelZoom = (zoom: number, deltaY: number): number =>
  deltaY === 0 ? zoom : clampZoom(deltaY < 0 ? zoom * WHEEL_ZOOM_STEP : zoom / WHEEL_ZOOM_STEP);

export interface ViewState {
  zoom: number;
  pan: { x: number; y: number };
}

export const FIT: ViewState = Object.freeze({ zoom: 1, pan: Object.freeze({ x: 0, y: 0 }) }) as ViewState;

// A double-click: 2 from fit, else back to fit with no pan.
export const doubleClickView = (view: ViewState): ViewState => (view.zoom === 1 ? { zoom: 2, pan: view.pan } : FIT);

// A zoom change keeps the pan, except that fit has none.
export const zoomedView = (view: ViewState, zoom: number): ViewState => {
  const z = clampZoom(zoom);
  return z === 1 ? FIT : { zoom: z, pan: view.pan };
};

// The zoom button's text: "Fit" at 1, else the shown width over the display image's own.
export function zoomPercent(shownWidth: number, naturalWidth: number): number | null {
  if (!(shownWidth > 0) || !(naturalWidth > 0)) return null;
  return Math.round((shownWidth / naturalWidth) * 100);
}

export const startIndex = (ids: readonly string[], start: string): number => Math.max(0, ids.indexOf(start));

// A click on star k: k, or clearing when k is the rating already.
export const starClick = (rating: number | undefined, k: number): number => ((rating ?? 0) === k ? 0 : k);

export function goIndex(index: number, to: 'next' | 'prev' | 'first' | 'last', count: number): number {
  if (count <= 0) return 0;
  if (to === 'first') return 0;
  if (to === 'last') return count - 1;
  return Math.min(count - 1, Math.max(0, index + (to === 'next' ? 1 : -1)));
}

// The first four ids that are photos of the album, in the order given.
export function comparePhotos(ids: readonly string[], images: readonly ImageMeta[]): ImageMeta[] {
  const byId = new Map(images.map((i) => [i.id, i]));
  return ids
    .map((id) => byId.get(id))
    .filter((p): p is ImageMeta => !!p)
    .slice(0, COMPARE_MAX);
}

// Columns and rows of the compare grid: side by side for two or three, two by two for four.
export const compareGrid = (n: number): { columns: number; rows: number } =>
  n >= 4 ? { columns: 2, rows: 2 } : { columns: Math.max(1, n), rows: 1 };

// The loupe: centred on the pointer, its centre kept half its size inside the window.
export function loupeCentre(x: number, y: number, winW: number, winH: number): { x: number; y: number } {
  const half = LOUPE_SIZE / 2;
  const keep = (v: number, max: number) => (max < LOUPE_SIZE ? max / 2 : Math.min(max - half, Math.max(half, v)));
  return { x: keep(x, winW), y: keep(y, winH) };
}

// Where the display image sits inside the loupe (its own pixel size) so the
// point under the pointer lies at the loupe's centre. `fraction` is that
// point as a fraction of the image.
export const loupeImageOffset = (fraction: { x: number; y: number }, natural: { w: number; h: number }) => ({
  x: LOUPE_SIZE / 2 - fraction.x * natural.w,
  y: LOUPE_SIZE / 2 - fraction.y * natural.h,
});
