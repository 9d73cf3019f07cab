// The photo tray's rules: which photos show in which order, how clicks select
// and what the tray's keys do. Kept apart from the component for testing.
import type { PhotoMeta, Spread } from '../album/model';
import type { ImageMeta } from '../shared/records';

export const IMPORT_EXTENSIONS = ['jpg', 'jpeg', 'png', 'tif', 'tiff', 'heic', 'heif'] as const;
export const isHeic = (name: string) => /\.(heic|heif)$/i.test(name);

export const TRAY_THUMB_MIN = 80;
export const TRAY_THUMB_MAX = 200;
export const TRAY_THUMB_START = 110;
export const TRAY_GAP = 10;

export const LABEL_COLORS = [null, '#ef4444', '#f59e0b', '#10b981', '#3b82f6'] as const;

export type TrayFilter = 'all' | 'used' | 'unused' | 'starred' | 'rejected';
export type TraySort = 'date' | 'name' | 'rating';

export const trayFilters: readonly { id: TrayFilter; label: string }[] = [
  { id: 'all', label: 'All' },
  { id: 'used', label: 'Used' },
  { id: 'unused', label: 'Unused' },
  { id: 'starred', label: '★' },
  { id: 'rejected', label: 'Rejected' },
];

export interface TrayView {
  sort: TraySort;
  filter: TrayFilter;
  label: number | null;
  search: string;
}

// How many photo slots of all spreads hold each photo (background photos not counted).
export function photoUseCounts(spreads: readonly Spread[]): Map<string, number> {
  const counts = new Map<string, number>();
  for (const spread of spreads) for (const id of spread.imageIds) if (id) counts.set(id, (counts.get(id) ?? 0) + 1);
  return counts;
}

import { byCapture, byFileName } from '../album/photoOrder';

export function visiblePhotos(
  images: readonly ImageMeta[],
  meta: Readonly<Record<string, PhotoMeta>>,
  counts: ReadonlyMap<string, number>,
  view: TrayView,
): ImageMeta[] {
  const rating = (image: ImageMeta) => meta[image.id]?.rating ?? 0;
  const sorted = images.slice();
  if (view.sort === 'name') sorted.sort(byFileName);
  else if (view.sort === 'rating') sorted.sort((a, b) => rating(b) - rating(a) || byCapture(a, b));
  else sorted.sort(byCapture);

  const rejected = (image: ImageMeta) => meta[image.id]?.rejected === true;
  const used = (image: ImageMeta) => (counts.get(image.id) ?? 0) > 0;
  let out =
    view.filter === 'rejected'
      ? sorted.filter(rejected)
      : sorted.filter((image) => {
          if (rejected(image)) return false;
          if (view.filter === 'used') return used(image);
          if (view.filter === 'unused') return !used(image);
          if (view.filter === 'starred') return rating(image) > 0;
          return true;
        });
  if (view.label !== null) out = out.filter((image) => meta[image.id]?.label === view.label);
  const needle = view.search.trim().toLowerCase();
  if (needle) out = out.filter((image) => image.name.toLowerCase().includes(needle));
  return out;
}

export interface ClickResult {
  selection: string[];
  anchor: string;
}

// Shift extends from the anchor over the visible order, Ctrl/Cmd toggles, a
// plain click selects one; the clicked photo becomes the anchor except on a range.
export function clickSelection(
  visibleIds: readonly string[],
  selection: readonly string[],
  anchor: string | null,
  id: string,
  mods: { shift: boolean; toggle: boolean },
): ClickResult {
  if (mods.shift && anchor) {
    const from = visibleIds.indexOf(anchor);
    const to = visibleIds.indexOf(id);
    if (from >= 0 && to >= 0) {
      const [lo, hi] = from <= to ? [from, to] : [to, from];
      return { selection: visibleIds.slice(lo, hi + 1), anchor };
    }
  }
  if (mods.toggle) {
    const next = selection.includes(id) ? selection.filter((x) => x !== id) : [...selection, id];
    return { selection: next, anchor: id };
  }
  return { selection: [id], anchor: id };
}

// Photos of the selection placed on a page, in a slot or as a background.
export function placedCount(ids: readonly string[], spreads: readonly Spread[]): number {
  const placed = new Set<string>();
  for (const spread of spreads) {
    for (const id of spread.imageIds) if (id) placed.add(id);
    if (spread.bgImageId) placed.add(spread.bgImageId);
  }
  return ids.filter((id) => placed.has(id)).length;
}

// The rows of the grid that the scroll position shows, with a margin, so
// thousands of photos cost only the cells on screen.
export interface GridWindow {
  columns: number;
  cell: number;
  rowHeight: number;
  first: number;
  last: number;
  totalHeight: number;
}

export function gridWindow(
  count: number,
  width: number,
  thumb: number,
  scrollTop: number,
  height: number,
  overscan = 2,
): GridWindow {
  const columns = Math.max(1, Math.floor((width + TRAY_GAP) / (thumb + TRAY_GAP)));
  const cell = Math.max(thumb, (width - TRAY_GAP * (columns - 1)) / columns);
  const rowHeight = cell + TRAY_GAP;
  const rows = Math.ceil(count / columns);
  const firstRow = Math.max(0, Math.floor(scrollTop / rowHeight) - overscan);
  const lastRow = Math.min(rows, Math.ceil((scrollTop + height) / rowHeight) + overscan);
  return {
    columns,
    cell,
    rowHeight,
    first: firstRow * columns,
    last: Math.min(count, lastRow * columns),
    totalHeight: Math.max(0, rows * rowHeight - TRAY_GAP),
  };
}
