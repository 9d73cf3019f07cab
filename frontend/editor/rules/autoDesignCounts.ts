// What the auto-design dialog derives from the photos and its options: how
// many photos take part, the photos-per-spread range and the spread counts
// the slider offers.
import type { PhotoSource } from '../../album/spreadActions';
import type { ImageMeta, PhotoMeta } from '../../album/model';

export const MAX_PER_SPREAD = 8;
// Photos per spread that the suggestion aims at.
const SUGGESTED_PER_SPREAD = 3.5;

export const DENSITY_PRESETS = [
  { name: 'Sparse', range: [1, 2], density: 'thua' },
  { name: 'Balanced', range: [3, 4], density: 'can' },
  { name: 'Dense', range: [5, 8], density: 'day' },
] as const;

export interface PhotoCounts {
  usable: number;
  selected: number;
  starred: number;
}

export function photoCounts(
  images: readonly Pick<ImageMeta, 'id'>[],
  photoMeta: Readonly<Record<string, PhotoMeta | undefined>>,
  selectedPhotos: readonly string[],
): PhotoCounts {
  const usable = images.filter((p) => !photoMeta[p.id]?.rejected);
  return {
    usable: usable.length,
    selected: selectedPhotos.length,
    starred: usable.filter((p) => (photoMeta[p.id]?.rating ?? 0) > 0).length,
  };
}

export function liveCount(counts: PhotoCounts, source: PhotoSource): number {
  if (source === 'selected') return counts.selected > 0 ? counts.selected : counts.usable;
  if (source === 'starred') return counts.starred;
  return counts.usable;
}

export interface SpreadBounds {
  lo: number;
  hi: number;
  fewest: number;
  most: number;
  suggested: number;
}

export function spreadBounds(count: number, automatic: boolean, manual: readonly [number, number]): SpreadBounds {
  const lo = automatic ? 1 : manual[0];
  const hi = automatic ? Math.min(MAX_PER_SPREAD, Math.max(1, count)) : manual[1];
  const fewest = count > 0 ? Math.max(1, Math.ceil(count / hi)) : 1;
  const most = count > 0 ? Math.max(fewest, Math.floor(count / Math.max(1, lo))) : 1;
  const suggested = Math.min(most, Math.max(fewest, Math.floor(count / SUGGESTED_PER_SPREAD + 0.5) || 1));
  return { lo, hi, fewest, most, suggested };
}

/** The spread count to build: the user's choice when made, else the suggestion; within the bounds. */
export function spreadsToBuild(bounds: SpreadBounds, chosen: number): number {
  const wanted = chosen > 0 ? chosen : bounds.suggested;
  return Math.min(bounds.most, Math.max(bounds.fewest, wanted));
}
