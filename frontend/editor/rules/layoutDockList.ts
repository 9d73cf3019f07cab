// Which built-in and custom layouts the layout dock offers for the current
// spread, best-fitting first for the photos already in it.
import type { Spread } from '../../album/model';
import type { ImageMeta } from '../../shared/records';
import type { LayoutEntry } from '../../shared/layoutCommands';
import {
  categorySize,
  coverTemplates,
  getTemplate,
  isCoverCat,
  nativeCropCost,
  sizeFits,
  slotCoverage,
  sourceOf,
  templatesForSize,
  worstSlotCrop,
  type SourcePreference,
  type Template,
} from '../../templates';

// A photo cropped by more than this (|ln| of the aspects) fits badly.
const WORST_CROP_LIMIT = 0.25;
const FEW_GOOD_FITS = 6;
const LOWEST_COST_COUNT = 8;

const slotCountOf = (spread: Spread) => getTemplate(spread.templateId)?.slotCount ?? 0;
const extraFrames = (spread: Spread, n: number) =>
  Object.keys(spread.slotRects ?? {})
    .map(Number)
    .filter((i) => Number.isInteger(i) && i >= n);

/** The frames a spread uses now: template slots plus extra frames, less the deleted ones. */
export function spotCount(spread: Spread): number {
  const n = slotCountOf(spread);
  return Math.max(0, n + extraFrames(spread, n).length - (spread.deletedSlots?.length ?? 0));
}

/** The ratios of the photos in the spread's usable frames, positive ones only. */
function photoTargets(spread: Spread, images: readonly Pick<ImageMeta, 'id' | 'ratio'>[]): number[] {
  const n = slotCountOf(spread);
  const deleted = new Set(spread.deletedSlots ?? []);
  const frames = [
    ...Array.from({ length: n }, (_, i) => i).filter((i) => !deleted.has(i)),
    ...extraFrames(spread, n).sort((a, b) => a - b),
  ];
  const ratioOf = new Map(images.map((p) => [p.id, p.ratio]));
  return frames
    .map((i) => ratioOf.get(spread.imageIds[i] ?? ''))
    .filter((r): r is number => typeof r === 'number' && Number.isFinite(r) && r > 0);
}

const byId = (a: Template, b: Template) => a.id.localeCompare(b.id);

let cache: { key: string; list: Template[] } | null = null;

function sortedCandidates(size: string, cover: boolean, spots: number, targets: number[]): Template[] {
  const candidates = (cover ? coverTemplates() : templatesForSize(size)).filter((t) => sourceOf(t) !== 'kalemo');
  const key = [
    size,
    cover ? 1 : 0,
    spots,
    targets.map((r) => r.toFixed(3)).join(','),
    candidates.length,
    candidates[0]?.id ?? '',
    candidates[candidates.length - 1]?.id ?? '',
  ].join('|');
  if (cache?.key === key) return cache.list;
  const aims = targets.length > 0 ? targets : undefined;
  const cost = new Map(candidates.map((t) => [t, Math.round(10 * nativeCropCost(t, size, aims))]));
  const list = [...candidates].sort(
    (a, b) =>
      (spots > 0 ? Number(b.slotCount === spots) - Number(a.slotCount === spots) : 0) ||
      a.slotCount - b.slotCount ||
      cost.get(a)! - cost.get(b)! ||
      slotCoverage(b) - slotCoverage(a) ||
      byId(a, b),
  );
  cache = { key, list };
  return list;
}

/** The built-in and custom layouts for the spread, in the dock's order. */
export function dockTemplates(
  size: string | null,
  spread: Spread | undefined,
  images: readonly Pick<ImageMeta, 'id' | 'ratio'>[],
): Template[] {
  if (!size || !spread) return [];
  const spots = spotCount(spread);
  const targets = photoTargets(spread, images);
  let list = sortedCandidates(size, !!spread.isCover, spots, targets);
  if (spots > 0) list = list.filter((t) => t.slotCount === Math.max(1, spots));
  if (targets.length === 0) return list;
  const good = list.filter((t) => worstSlotCrop(t, size, targets) <= WORST_CROP_LIMIT);
  const chosen =
    good.length >= FEW_GOOD_FITS
      ? good
      : [...list]
          .sort((a, b) => nativeCropCost(a, size, targets) - nativeCropCost(b, size, targets))
          .slice(0, LOWEST_COST_COUNT);
  const cost = new Map(chosen.map((t) => [t, Math.round(10 * nativeCropCost(t, size, targets))]));
  return chosen.sort((a, b) => cost.get(a)! - cost.get(b)! || slotCoverage(b) - slotCoverage(a) || byId(a, b));
}

/** The templates one source tab shows. */
export function inTab(list: readonly Template[], tab: SourcePreference): Template[] {
  if (tab === 'all') return [...list];
  if (tab === 'kalemo') return [];
  return list.filter((t) => sourceOf(t) === tab);
}

/** The library layouts for the spread: covers for a cover, of a size that fits, with the wanted slot count. */
export function dockLibraryLayouts(
  layouts: readonly LayoutEntry[],
  size: string | null,
  spread: Spread | undefined,
): LayoutEntry[] {
  if (!size || !spread) return [];
  const spots = spotCount(spread);
  return layouts.filter(
    (entry) =>
      isCoverCat(entry.category) === !!spread.isCover &&
      sizeFits(categorySize(entry.category), size) &&
      (spots === 0 || entry.slotCount === Math.max(1, spots)),
  );
}
