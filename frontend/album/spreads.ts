import { translate } from '../shared/translate';
import { getTemplate, isSinglePageSize, parseSizeCm } from './catalog';
import { letterboxedTemplateFor } from './letterbox';
import type { TemplateGeometry } from './templateTypes';
import {
  addedTextKey,
  elementKey,
  newId,
  slotKey,
  textKey,
  typoKey,
  type Spread,
  type SpreadBackground,
} from './model';

export const PT_TO_CM = 2.54 / 72;

export function spreadLabel(spreads: readonly Pick<Spread, 'isCover'>[], index: number): string {
  const hasCover = !!spreads[0]?.isCover;
  if (index === 0 && hasCover) return translate('Cover');
  return translate('Spread {n}', { n: hasCover ? index : index + 1 });
}

export function pagesOf(
  spread: Pick<Spread, 'isCover' | 'pages'>,
  templateRatio: number | undefined,
  size: string | null,
): number {
  if (isSinglePageSize(size ?? '')) return 1;
  if (spread.isCover) return spread.pages ?? 2;
  return (templateRatio ?? 2) >= 1 ? 2 : 1;
}

// The album's page count as the status line shows it; 0 without a size.
export function albumPageCount(
  spreads: readonly Pick<Spread, 'templateId' | 'isCover' | 'pages'>[],
  size: string | null,
): number {
  if (!size) return 0;
  return spreads.reduce(
    (n, s) => n + pagesOf(s, (s.templateId ? getTemplate(s.templateId)?.ratioWH : undefined) ?? 2, size),
    0,
  );
}

// The spread's template fitted to the album size (letterboxed when designed).
export function tplGeomOf(
  spread: Pick<Spread, 'templateId' | 'isCover' | 'pages'>,
  size: string | null,
): TemplateGeometry | undefined {
  const template = spread.templateId ? getTemplate(spread.templateId) : undefined;
  if (!template) return undefined;
  return letterboxedTemplateFor(template, size, pagesOf(spread, template.ratioWH, size)) ?? undefined;
}

export function stageAspectOf(spread: Pick<Spread, 'templateId' | 'isCover' | 'pages'>, size: string | null): number {
  const template = spread.templateId ? getTemplate(spread.templateId) : undefined;
  const page = size ? parseSizeCm(size) : null;
  if (page && page.h > 0) return (page.w * pagesOf(spread, template?.ratioWH, size)) / page.h;
  return template?.ratioWH || 2;
}

// Width over height of the area inside the spread's padding (a fraction of
// the spread height on all four sides), which frame rectangles are fractions of.
export function innerAspectOf(
  spread: Pick<Spread, 'templateId' | 'isCover' | 'pages' | 'padding'>,
  size: string | null,
): number {
  const a = stageAspectOf(spread, size);
  const p = spread.padding ?? 0;
  return 1 - 2 * p > 0 ? (a - 2 * p) / (1 - 2 * p) : a;
}

// The stored keys that still exist, once each and in stored order, then the
// keys the stored order does not know yet.
export function orderKeys(stored: readonly string[] | undefined, current: readonly string[]): string[] {
  const known = new Set(current);
  const seen = new Set<string>();
  const out: string[] = [];
  for (const key of stored ?? []) {
    if (known.has(key) && !seen.has(key)) {
      seen.add(key);
      out.push(key);
    }
  }
  for (const key of current) if (!seen.has(key)) out.push(key);
  return out;
}

// The default paint order, bottom first.
export function zKeysOf(spread: Spread, slotTotal: number, textCount: number): string[] {
  const elements = spread.elements ?? [];
  const deleted = new Set(spread.deletedSlots ?? []);
  const keys: string[] = [];
  for (const e of elements) if (e.underPhotos) keys.push(elementKey(e.id));
  for (let i = 0; i < slotTotal; i++) if (!deleted.has(i)) keys.push(slotKey(i));
  for (const e of elements) if (e.fromTemplate && !e.underPhotos) keys.push(elementKey(e.id));
  for (let i = 0; i < textCount; i++) keys.push(textKey(i));
  for (const t of spread.addedTexts ?? []) keys.push(addedTextKey(t.id));
  for (const t of spread.typos ?? []) keys.push(typoKey(t.id));
  for (const e of elements) if (!e.fromTemplate && !e.underPhotos) keys.push(elementKey(e.id));
  return keys;
}

export interface ResolvedBackground {
  color: string;
  colorB: string;
  split: boolean;
  opacity: number;
  noise: number;
}

export function resolveSpreadBg(spread: { bg?: SpreadBackground }, albumColor: string): ResolvedBackground {
  const bg = spread.bg ?? {};
  const color = bg.color || albumColor;
  return { color, colorB: bg.colorB || color, split: !!bg.split, opacity: bg.opacity ?? 1, noise: bg.noise || 0 };
}

export function gapPtToMargin(pt: number, size: string | null): number {
  const page = size ? parseSizeCm(size) : null;
  if (!page || !(page.h > 0) || !(pt > 0)) return 0;
  return Math.min(0.05, (pt * 2.54) / (72 * page.h));
}

export function marginToPt(margin: number, size: string | null): number {
  const page = size ? parseSizeCm(size) : null;
  if (!page || !(page.h > 0) || !Number.isFinite(margin)) return 0;
  return Math.round((margin * page.h * 72) / 2.54);
}

export function blankSpread(margin = 0): Spread {
  return {
    id: newId('sp'),
    templateId: '',
    imageIds: [],
    addedTexts: [],
    typos: [],
    transforms: {},
    textEdits: {},
    margin,
  };
}

// Photo ids of the visible frames: template slots in order, then extra frames.
export function visibleImageIds(spread: Spread): string[] {
  const slotCount = getTemplate(spread.templateId)?.slots?.length ?? 0;
  const extras = Object.keys(spread.slotRects ?? {})
    .map(Number)
    .filter((i) => i >= slotCount)
    .sort((a, b) => a - b);
  const deleted = new Set(spread.deletedSlots ?? []);
  const hidden = new Set(spread.hidden ?? []);
  const indices = [...Array.from({ length: slotCount }, (_, i) => i), ...extras];
  return indices
    .filter((i) => !deleted.has(i) && !hidden.has(slotKey(i)))
    .map((i) => spread.imageIds[i] ?? '')
    .filter((id) => id !== '');
}

const isTemplateUnderKey = (spread: Spread, key: string) =>
  (spread.elements ?? []).some((e) => e.fromTemplate && e.underPhotos && elementKey(e.id) === key);
const isTemplateOverKey = (spread: Spread, key: string) =>
  (spread.elements ?? []).some((e) => e.fromTemplate && !e.underPhotos && elementKey(e.id) === key);

// Template elements back in their bands of a stored paint order: the ones
// under the photos at the bottom, the others just below the template texts.
// Only the keys out of their band move: an element the user sent further down
// (an over-photo element below the photos) stays where it was put.
/** @internal Read by tests. */
export function repairUnderPhotoOrder(spread: Spread): Spread {
  const order = spread.zOrder;
  if (!order) return spread;
  let next = order;
  const firstSlot = next.findIndex((k) => k.startsWith('s'));
  const underAbove = firstSlot >= 0 ? next.slice(firstSlot + 1).filter((k) => isTemplateUnderKey(spread, k)) : [];
  if (underAbove.length) {
    const moved = new Set(underAbove);
    next = [...underAbove, ...next.filter((k) => !moved.has(k))];
  }
  const firstText = next.findIndex((k) => k.startsWith('t'));
  const overAbove = firstText >= 0 ? next.slice(firstText + 1).filter((k) => isTemplateOverKey(spread, k)) : [];
  if (overAbove.length) {
    const moved = new Set(overAbove);
    const rest = next.filter((k) => !moved.has(k));
    const at = rest.findIndex((k) => k.startsWith('t'));
    next = [...rest.slice(0, at), ...overAbove, ...rest.slice(at)];
  }
  return next === order ? spread : { ...spread, zOrder: next };
}

export function normalizeSpread(spread: Spread): Spread {
  const repaired = repairUnderPhotoOrder(spread);
  const missing = (['imageIds', 'typos', 'elements', 'hidden', 'deletedSlots'] as const).filter(
    (f) => !Array.isArray(repaired[f]),
  );
  if (!missing.length) return repaired;
  const next = { ...repaired };
  for (const f of missing) (next as Record<string, unknown>)[f] = [];
  return next;
}
