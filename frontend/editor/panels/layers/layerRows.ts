// The layers of the current spread as the layers panel lists them, top layer
// first, and the rules the panel applies to them: solo, locks, the shared blend
// mode, opacity, range selection and reordering by drag. Pure functions over
// the spread; the panel and the canvas's "Layers here" menu build on them.
import { effectiveOrder, parseLayerKey, templateTextsOf } from '../../../album/layerKeys';
import { layerBlendOf } from '../../../album/layerMaps';
import type { BlendMode, LockFlag, Spread } from '../../../album/model';
import type { ImageMeta } from '../../../shared/records';
import type { TextSelection } from '../../../album/albumState';
import { typoById as albumTypoById } from '../../../album/typoLookup';
import { cachedElementImage, elementById, typoById as libraryTypoById } from '../../../library/libraryItems';
import { translate } from '../../../shared/translate';

export type LayerType = 'photo' | 'text' | 'typo' | 'element';

export interface LayerRow {
  key: string;
  type: LayerType;
  label: string;
  name?: string;
  thumb?: string;
  hidden: boolean;
  selected: boolean;
  missingFont: boolean;
  color?: string;
}

export interface LayerSelection {
  slot: number | null;
  text: TextSelection | null;
  typo: string | null;
  element: string | null;
  multi: readonly string[];
}

// What the rows need from the libraries, handed in so tests can supply their own.
export interface RowLookups {
  typo(
    id: string,
  ): { category?: string; texts?: unknown[]; preview?: string; partImgs?: Record<string, string> } | undefined;
  element(id: string): { name?: string; src?: string } | undefined;
  elementImage(path: string): string | undefined;
}

const LIBRARY_LOOKUPS: RowLookups = {
  typo: (id) => libraryTypoById(id) ?? albumTypoById(id),
  element: (id) => elementById(id),
  elementImage: (path) => cachedElementImage(path),
};

export const LAYER_COLOR_TAGS = [
  { id: 'red', color: '#e0564f', tip: 'Đỏ' },
  { id: 'orange', color: '#e08a3c', tip: 'Cam' },
  { id: 'yellow', color: '#d8b93c', tip: 'Vàng' },
  { id: 'green', color: '#5aa457', tip: 'Lục' },
  { id: 'blue', color: '#4a7fd0', tip: 'Lam' },
  { id: 'violet', color: '#8a6bd0', tip: 'Tím' },
  { id: 'gray', color: '#8a8a8a', tip: 'Xám' },
] as const;

export const LOCK_KINDS: readonly { kind: LockFlag; tip: string }[] = [
  { kind: 'position', tip: "Lock position — can't move, resize or rotate; content can still be edited" },
  { kind: 'content', tip: "Lock content — photo, crop, colours and text can't change; it can still be moved" },
  { kind: 'all', tip: "Lock all — no moving, editing or deleting; can't be clicked on the page" },
];

const firstLine = (text: string) => text.replace(/\r\n?/g, '\n').split('\n')[0].trim();

const fontOf = (font: unknown) => (typeof font === 'string' ? font : '');

export function layerRows(
  spread: Spread,
  size: string | null,
  photos: readonly ImageMeta[],
  selection: LayerSelection,
  missingFonts: readonly string[],
  lookups: RowLookups = LIBRARY_LOOKUPS,
): LayerRow[] {
  const byId = new Map(photos.map((p) => [p.id, p]));
  const texts = templateTextsOf(spread, size);
  const missing = new Set(missingFonts);
  const multi = new Set(selection.multi);
  const rows: LayerRow[] = [];
  for (const key of [...effectiveOrder(spread, size)].reverse()) {
    const ref = parseLayerKey(key);
    if (!ref) continue;
    const base = {
      key,
      hidden: (spread.hidden ?? []).includes(key),
      name: spread.layerNames?.[key] || undefined,
      color: spread.layerColors?.[key] || undefined,
      missingFont: false,
    };
    if (ref.kind === 's') {
      const photo = byId.get(spread.imageIds[ref.index] ?? '');
      rows.push({
        ...base,
        type: 'photo',
        label: photo?.name || translate('Empty frame {n}', { n: ref.index + 1 }),
        thumb: photo?.thumb || undefined,
        selected: selection.slot === ref.index || multi.has(key),
      });
    } else if (ref.kind === 't') {
      const edit = spread.textEdits[ref.index];
      const text = texts[ref.index];
      if (!text || edit?.deleted) continue;
      const font = fontOf(edit?.font ?? text.font);
      rows.push({
        ...base,
        type: 'text',
        label: firstLine(edit?.content ?? text.content ?? '') || translate('Text {n}', { n: ref.index + 1 }),
        selected: (selection.text?.kind === 'tpl' && selection.text.index === ref.index) || multi.has(key),
        missingFont: font !== '' && missing.has(font),
      });
    } else if (ref.kind === 'a') {
      const added = spread.addedTexts.find((t) => t.id === ref.id);
      if (!added) continue;
      const font = fontOf(added.font);
      rows.push({
        ...base,
        type: 'text',
        label: firstLine(added.content) || translate('Added text'),
        selected: (selection.text?.kind === 'added' && selection.text.id === ref.id) || multi.has(key),
        missingFont: font !== '' && missing.has(font),
      });
    } else if (ref.kind === 'y') {
      const placed = spread.typos.find((t) => t.id === ref.id);
      if (!placed) continue;
      rows.push({
        ...base,
        ...typoRow(placed.typoId, placed.part, lookups),
        selected: selection.typo === ref.id || multi.has(key),
      });
    } else {
      const element = spread.elements?.find((e) => e.id === ref.id);
      if (!element) continue;
      const library = lookups.element(element.elementId);
      rows.push({
        ...base,
        type: 'element',
        label: element.vector ? translate('Shape') : library?.name || translate('Element'),
        thumb:
          element.src ||
          (element.srcPath ? lookups.elementImage(element.srcPath) : undefined) ||
          library?.src ||
          undefined,
        selected: selection.element === ref.id || multi.has(key),
      });
    }
  }
  return rows;
}

function typoRow(
  typoId: string,
  part: string | undefined,
  lookups: RowLookups,
): Pick<LayerRow, 'type' | 'label' | 'thumb'> {
  const typo = lookups.typo(typoId);
  const thumb = (part && typo?.partImgs?.[part]) || typo?.preview || undefined;
  const textIndex = part && /^t\d+$/.test(part) ? Number(part.slice(1)) : null;
  if (textIndex !== null) {
    const text = typo?.texts?.[textIndex] as { content?: unknown } | undefined;
    const content = typeof text?.content === 'string' ? text.content.replace(/\s+/g, ' ').trim().slice(0, 40) : '';
    return { type: 'text', label: content, thumb: undefined };
  }
  if (part && /^e\d+$/.test(part)) return { type: 'element', label: translate('Element'), thumb };
  const label = translate('Typo') + (typo?.category ? ' · ' + typo.category : '');
  return { type: 'typo', label, thumb };
}

// The name a row shows.
export const shownName = (row: Pick<LayerRow, 'name' | 'label'>) => row.name || row.label;

// The keys the panel's controls act on: the multi-selection, else the rows marked selected.
export function selectedKeys(rows: readonly LayerRow[], multi: readonly string[]): string[] {
  return multi.length ? [...multi] : rows.filter((r) => r.selected).map((r) => r.key);
}

// Alt-click on an eye: show everything when every other current layer is
// hidden and this one is not; otherwise hide every other layer. Sets, not
// counts, so stale keys of removed layers do not spoil the choice.
export function soloHidden(key: string, allKeys: readonly string[], hidden: readonly string[]): string[] {
  const hiddenSet = new Set(hidden);
  const others = allKeys.filter((k) => k !== key);
  if (!hiddenSet.has(key) && others.every((k) => hiddenSet.has(k))) return [];
  return others;
}

// A lock kind is on for the selection when every selected key has it.
export function lockOn(spread: Pick<Spread, 'locks'>, keys: readonly string[], kind: LockFlag): boolean {
  return keys.length > 0 && keys.every((k) => !!spread.locks?.[k]?.[kind]);
}

// "everything" when locked as a whole, else the kinds set, joined by " + ".
export function lockSummary(lock: { position?: boolean; content?: boolean; all?: boolean } | undefined): string {
  if (!lock) return '';
  if (lock.all) return translate('everything');
  return (['position', 'content'] as const)
    .filter((k) => lock[k])
    .map((k) => translate(k))
    .join(' + ');
}

export const hasAnyLock = (lock: { position?: boolean; content?: boolean; all?: boolean } | undefined) =>
  !!(lock?.position || lock?.content || lock?.all);

// The blend select's value: the mode every key shares ("normal" for none),
// empty when they differ; "normal" for an empty selection.
export function sharedBlend(spread: Pick<Spread, 'blend'>, keys: readonly string[]): BlendMode | 'normal' | '' {
  const modes = new Set(keys.map((k) => layerBlendOf(spread, k) ?? 'normal'));
  if (modes.size === 0) return 'normal';
  return modes.size === 1 ? [...modes][0] : '';
}

// The opacity the panel shows for one layer (1 when none is set), or null for
// a layer without one (typos) or a selection that is not one layer.
export function layerOpacity(spread: Spread, keys: readonly string[]): number | null {
  if (keys.length !== 1) return null;
  const ref = parseLayerKey(keys[0]);
  if (!ref || ref.kind === 'y') return null;
  let value: number | undefined;
  if (ref.kind === 's') value = spread.transforms[ref.index]?.opacity;
  else if (ref.kind === 't') value = spread.textEdits[ref.index]?.opacity;
  else if (ref.kind === 'a') value = spread.addedTexts.find((t) => t.id === ref.id)?.opacity;
  else value = spread.elements?.find((e) => e.id === ref.id)?.opacity;
  return typeof value === 'number' && Number.isFinite(value) ? value : 1;
}

// A typed opacity in percent: whole numbers clamped to 0 … 100, anything else ignored.
export function typedPercent(text: string): number | null {
  const value = Number(text.trim());
  if (text.trim() === '' || !Number.isFinite(value)) return null;
  return Math.max(0, Math.min(100, Math.round(value)));
}

// The keys from the anchor to the clicked row, both included, in list order.
export function rangeKeys(shown: readonly string[], anchor: string, key: string): string[] | null {
  const a = shown.indexOf(anchor);
  const b = shown.indexOf(key);
  if (a < 0 || b < 0) return null;
  return shown.slice(Math.min(a, b), Math.max(a, b) + 1);
}

// Where a dragged row lands: the number of other rows whose centre lies above
// the dragged row's centre moved by the offset.
export function dragTarget(centres: readonly number[], start: number, offset: number): number {
  const moved = centres[start] + offset;
  return centres.filter((c, i) => i !== start && c < moved).length;
}

// How far a row at shown position p moves while the row at `start` is dragged to `target`.
export function rowShift(p: number, start: number, target: number, h: number): number {
  if (target > start && p > start && p <= target) return -h;
  if (target < start && p >= target && p < start) return h;
  return 0;
}

// The full top-first order after moving `key` to the place of the target-th
// shown row (before that row's key, or after the last shown row when the
// target is past the end). Rows hidden by the filter keep their places.
export function reorderedKeys(
  allTopFirst: readonly string[],
  shown: readonly string[],
  key: string,
  target: number,
): string[] {
  const others = shown.filter((k) => k !== key);
  if (others.length === 0) return [...allTopFirst];
  const rest = allTopFirst.filter((k) => k !== key);
  const at = target < others.length ? rest.indexOf(others[target]) : rest.indexOf(others[others.length - 1]) + 1;
  return [...rest.slice(0, at), key, ...rest.slice(at)];
}
