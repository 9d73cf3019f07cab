// Album, spread and template actions. Each one is a change: it reads the
// state and answers the partial state to store (or nothing), and the store
// hands that through its update rules. Untouched spreads stay the same objects.
import { getTemplate } from './catalog';
import type { TemplateGeometry } from './templateTypes';
import {
  isSinglePageSize,
  nearestSlotCount,
  nextTemplateAny,
  nextTemplateSameCount,
  randomTemplate,
  setPreferredSource,
} from '../templates';
import { byCapture, byFileName } from './photoOrder';
import { clamp, insertAt, isIndexOf, removeAt, replaceAt } from './lists';
import { DEFAULT_SETTINGS, newId, type AlbumSettings, type Spread, type SpreadBackground } from './model';
import { type ImageMeta } from '../shared/records';
import { blankSpread, gapPtToMargin, normalizeSpread, pagesOf } from './spreads';
import type { AlbumResult, AlbumState } from './albumState';
import { templateElements } from './templateElements';

export const templateOf = (spread: Pick<Spread, 'templateId'>): TemplateGeometry | undefined =>
  spread.templateId ? getTemplate(spread.templateId) : undefined;

export const slotCountOf = (template: TemplateGeometry | undefined): number =>
  template ? (template.slots?.length ?? template.slotCount ?? 0) : 0;

// The photos of a spread: its non-empty photo ids in slot order.
export const photosOf = (spread: Pick<Spread, 'imageIds'>): string[] => spread.imageIds.filter((id) => !!id);

// Photo slots of a template filled with photos in order, empty text for the rest.
export const fillSlots = (photos: readonly string[], slots: number): string[] =>
  Array.from({ length: slots }, (_, i) => photos[i] ?? '');

// Transforms and frames cleared, the stored paint order dropped.
export function resetLayout(spread: Spread): Spread {
  const next: Spread = { ...spread, transforms: {}, slotRects: {} };
  delete next.zOrder;
  return next;
}

const isSlotKey = (key: string) => /^s\d+$/.test(key);

export function withoutHiddenSlots(spread: Spread): Spread {
  if (!spread.hidden?.some(isSlotKey)) return spread;
  return { ...spread, hidden: spread.hidden.filter((k) => !isSlotKey(k)) };
}

export const CLEAR_SELECTION = {
  selectedSlot: null,
  selectedText: null,
  selectedTypo: null,
  selectedElement: null,
} as const;

function withoutCoverMarks(spread: Spread): Spread {
  if (spread.isCover === undefined && spread.pages === undefined) return spread;
  const next = { ...spread };
  delete next.isCover;
  delete next.pages;
  return next;
}

const current = (s: AlbumState): Spread | undefined => s.spreads[s.currentIndex];

// Changes the current spread; nothing without one.
export function onCurrent(
  s: AlbumState,
  change: (spread: Spread) => Spread | null,
  extra: Partial<AlbumState> = {},
): AlbumResult {
  const spread = current(s);
  if (!spread) return null;
  const next = change(spread);
  if (!next) return null;
  return { spreads: replaceAt(s.spreads, s.currentIndex, next), ...extra };
}

// Template ids a spread had before each shuffle, newest last; not saved, not undone.
const SHUFFLE_HISTORY_MAX = 50;
const shuffleHistory = new Map<string, string[]>();

/** @internal Tests start from an empty shuffle history. */
export function clearShuffleHistory(): void {
  shuffleHistory.clear();
}

function pushShuffleHistory(spreadId: string, templateId: string): void {
  const list = shuffleHistory.get(spreadId) ?? [];
  list.push(templateId);
  if (list.length > SHUFFLE_HISTORY_MAX) list.splice(0, list.length - SHUFFLE_HISTORY_MAX);
  shuffleHistory.set(spreadId, list);
}

export type PhotoSource = 'all' | 'selected' | 'starred';

// The photos an automatic fill may use: none that is rejected; with "selected"
// and a tray selection only the selected ones, with "starred" only rated ones.
export function designCandidates(
  s: Pick<AlbumState, 'images' | 'photoMeta' | 'selectedPhotos'>,
  source: PhotoSource = 'all',
): ImageMeta[] {
  let photos = s.images.filter((p) => !s.photoMeta[p.id]?.rejected);
  if (source === 'selected' && s.selectedPhotos.length > 0) {
    const chosen = new Set(s.selectedPhotos);
    photos = photos.filter((p) => chosen.has(p.id));
  } else if (source === 'starred') photos = photos.filter((p) => (s.photoMeta[p.id]?.rating ?? 0) > 0);
  return photos;
}

// The photos a spread shows at most: its template's slots and its extra
// frames; without a template, its frames (drawn frames are all extra) or
// its photo list, whichever is longer; at least one.
export function slotTotalOf(spread: Spread): number {
  const template = templateOf(spread);
  const frames = Object.keys(spread.slotRects ?? {})
    .map(Number)
    .filter(Number.isInteger);
  if (!template) return Math.max(1, spread.imageIds.length, frames.length);
  const n = slotCountOf(template);
  return Math.max(1, n + frames.filter((i) => i >= n).length);
}

export interface FillOptions {
  source?: PhotoSource;
  order?: 'date' | 'name';
}

// The photos poured into every spread but the cover, in order; `left`
// counts the photos beyond the album's last slot.
export function fillRun(s: AlbumState, options: FillOptions = {}): { result: AlbumResult; left: number } {
  if (!s.size || s.images.length === 0) return { result: null, left: 0 };
  const photos = designCandidates(s, options.source).sort(options.order === 'name' ? byFileName : byCapture);
  if (photos.length === 0) return { result: null, left: 0 };
  let next = 0;
  const spreads = s.spreads.map((spread) => {
    if (spread.isCover) return spread;
    const taken = photos.slice(next, next + slotTotalOf(spread)).map((p) => p.id);
    next += taken.length;
    return { ...spread, imageIds: taken, transforms: {} };
  });
  return { result: { spreads, ...CLEAR_SELECTION }, left: photos.length - next };
}

export interface CreateAlbumOptions {
  settings?: AlbumSettings;
  bgColor?: string;
}

// A spread of the given template with the spread's photos filled into its slots.
function redesigned(spread: Spread, templateId: string, slots: number, keepTextEdits: boolean): Spread {
  const next = resetLayout({ ...spread, templateId, imageIds: fillSlots(photosOf(spread), slots) });
  if (!keepTextEdits) next.textEdits = {};
  return next;
}

export const spreadChanges = {
  // Album.
  createAlbum(s: AlbumState, size: string, count = 1, options: CreateAlbumOptions = {}): AlbumResult {
    const settings = options.settings ?? s.settings;
    setPreferredSource(settings.layoutSource);
    const margin = gapPtToMargin(settings.gapPt, size);
    const spreads: Spread[] = [];
    if (!isSinglePageSize(size)) spreads.push({ ...blankSpread(margin), isCover: true, pages: 2 });
    for (let i = 0; i < Math.max(1, Math.floor(count) || 0); i++) spreads.push(blankSpread(margin));
    return {
      size,
      settings,
      spreads,
      bgColor: options.bgColor ?? s.bgColor,
      currentIndex: 0,
      selectedSlot: null,
      images: [],
      selectedPhotos: [],
      photoMeta: {},
    };
  },

  resetAlbum(): AlbumResult {
    setPreferredSource('all');
    return {
      size: null,
      spreads: [],
      images: [],
      selectedPhotos: [],
      currentIndex: 0,
      selectedSlot: null,
      photoMeta: {},
      settings: { ...DEFAULT_SETTINGS },
      bgColor: '#ffffff',
    };
  },

  setSettings(s: AlbumState, partial: Partial<AlbumSettings>): AlbumResult {
    const settings = { ...s.settings, ...partial };
    setPreferredSource(settings.layoutSource);
    return { settings };
  },

  setSize(s: AlbumState, size: string): AlbumResult {
    if (!size || size === s.size) return { size };
    const spreads = s.spreads.map((spread) => {
      const cover = !!spread.isCover;
      const wanted = nearestSlotCount(size, Math.max(1, photosOf(spread).length), cover);
      const template = templateOf(spread);
      const fits = template && (template.size === size || template.size === '*');
      if (fits && slotCountOf(template) === wanted) return spread;
      const chosen = randomTemplate(size, wanted, null, cover);
      if (!chosen) return spread;
      const next: Spread = { ...spread, templateId: chosen.id, slotRects: {}, textEdits: {} };
      delete next.zOrder;
      return next;
    });
    return {
      size,
      spreads,
      previewTemplateId: null,
      selectedSlot: null,
      selectedText: null,
      selectedTypo: null,
      multiSel: [],
    };
  },

  resizeKeepDesign(s: AlbumState, size: string): AlbumResult {
    if (!size || size === s.size) return null;
    if (isSinglePageSize(size) && s.spreads[0]?.isCover && s.spreads.length > 1) {
      return { size, spreads: s.spreads.slice(1), currentIndex: Math.max(0, s.currentIndex - 1) };
    }
    return { size };
  },

  replaceDesign(s: AlbumState, spreads: readonly Spread[], bgColor?: string): AlbumResult {
    return {
      spreads: spreads.map((spread, i) =>
        i === 0 ? normalizeSpread(spread) : withoutCoverMarks(normalizeSpread(spread)),
      ),
      bgColor: bgColor ?? s.bgColor,
      currentIndex: 0,
      ...CLEAR_SELECTION,
      multiSel: [],
    };
  },

  // Spreads.
  addSpread(s: AlbumState): AlbumResult {
    if (!s.size) return null;
    return { spreads: [...s.spreads, blankSpread(0)], currentIndex: s.spreads.length, selectedSlot: null };
  },

  addSpreadAfter(s: AlbumState, index: number): AlbumResult {
    if (!s.size || !isIndexOf(s.spreads, index)) return null;
    return { spreads: insertAt(s.spreads, index + 1, blankSpread(0)), currentIndex: index + 1, selectedSlot: null };
  },

  addCover(s: AlbumState): AlbumResult {
    if (!s.size || s.spreads[0]?.isCover || isSinglePageSize(s.size)) return null;
    const cover: Spread = { ...blankSpread(s.spreads[0]?.margin ?? 0), isCover: true, pages: 2 };
    return { spreads: [cover, ...s.spreads], currentIndex: 0, selectedSlot: null };
  },

  removeCover(s: AlbumState): AlbumResult {
    if (!s.spreads[0]?.isCover || s.spreads.length < 2) return null;
    const spreads = s.spreads.slice(1);
    return { spreads, currentIndex: Math.min(s.currentIndex, spreads.length - 1), ...CLEAR_SELECTION };
  },

  setCoverPages(s: AlbumState, pages: 1 | 2): AlbumResult {
    const cover = s.spreads[0];
    if (!cover?.isCover || (cover.pages ?? 2) === pages || (pages !== 1 && pages !== 2)) return null;
    return { spreads: replaceAt(s.spreads, 0, { ...cover, pages }) };
  },

  duplicateSpread(s: AlbumState, index: number): AlbumResult {
    if (!isIndexOf(s.spreads, index)) return null;
    const copy = withoutCoverMarks({ ...structuredClone(s.spreads[index]), id: newId('sp') });
    return { spreads: insertAt(s.spreads, index + 1, copy), currentIndex: index + 1, selectedSlot: null };
  },

  removeSpread(s: AlbumState, index: number): AlbumResult {
    if (s.spreads.length <= 1 || !isIndexOf(s.spreads, index)) return null;
    const spreads = removeAt(s.spreads, index);
    return { spreads, currentIndex: Math.min(s.currentIndex, spreads.length - 1), selectedSlot: null };
  },

  moveSpread(s: AlbumState, from: number, to: number): AlbumResult {
    const first = s.spreads[0]?.isCover ? 1 : 0;
    const last = s.spreads.length - 1;
    if (!isIndexOf(s.spreads, from) || from < first || !Number.isFinite(to)) return null;
    const target = clamp(Math.trunc(to), first, last);
    if (target === from) return null;
    const spreads = removeAt(s.spreads, from);
    spreads.splice(target, 0, s.spreads[from]);
    return { spreads, currentIndex: target, selectedSlot: null, previewTemplateId: null };
  },

  setSpreadDesign(s: AlbumState, index: number, design: Spread, insert = false): AlbumResult {
    const old = s.spreads[index];
    if (!isIndexOf(s.spreads, index) || !old) return null;
    const clean = { ...CLEAR_SELECTION, multiSel: [] };
    if (insert) {
      const added = withoutCoverMarks({ ...normalizeSpread(design), id: newId('sp') });
      return { spreads: insertAt(s.spreads, index + 1, added), currentIndex: index + 1, ...clean };
    }
    const replaced = withoutCoverMarks({ ...normalizeSpread(design), id: old.id });
    if (old.isCover !== undefined) replaced.isCover = old.isCover;
    if (old.pages !== undefined) replaced.pages = old.pages;
    return { spreads: replaceAt(s.spreads, index, replaced), currentIndex: index, ...clean };
  },

  setCurrent(s: AlbumState, index: number): AlbumResult {
    if (!isIndexOf(s.spreads, index)) return null;
    return {
      currentIndex: index,
      ...CLEAR_SELECTION,
      swapSource: null,
      cropSlot: null,
      previewTemplateId: null,
      alignAnchor: null,
      spreadSelected: false,
      multiSel: [],
    };
  },

  setSpreadBg(s: AlbumState, partial: Partial<SpreadBackground>): AlbumResult {
    return onCurrent(s, (spread) => ({
      ...spread,
      bg: { ...(spread.bg ?? { color: s.bgColor, opacity: 1, noise: 0 }), ...partial },
    }));
  },

  resetSpreadBg(s: AlbumState): AlbumResult {
    return onCurrent(s, (spread) => {
      if (!spread.bg) return null;
      const next = { ...spread };
      delete next.bg;
      return next;
    });
  },

  // Templates of the current spread.
  setTemplate(s: AlbumState, templateId: string): AlbumResult {
    return onCurrent(s, (spread) => ({ ...spread, templateId }));
  },

  applyTemplate(s: AlbumState, templateId: string): AlbumResult {
    const template = getTemplate(templateId);
    if (!template) return null;
    return onCurrent(
      s,
      (spread) => {
        const ownElements = (spread.elements ?? []).filter((e) => !e.fromTemplate);
        const pages = pagesOf(spread, template.ratioWH ?? 2, s.size);
        const next = withoutHiddenSlots(
          resetLayout({
            ...spread,
            templateId,
            imageIds: fillSlots(photosOf(spread), slotCountOf(template)),
            textEdits: {},
            deletedSlots: [],
            elements: [...ownElements, ...templateElements(template, s.size, pages)],
            elementsFrom: templateId,
          }),
        );
        return next;
      },
      { previewTemplateId: null, selectedSlot: null, selectedText: null },
    );
  },

  redesignSpread(s: AlbumState): AlbumResult {
    const size = s.size;
    if (!size) return null;
    return onCurrent(
      s,
      (spread) => {
        const template = templateOf(spread);
        const n = template ? slotCountOf(template) : Math.max(1, photosOf(spread).length);
        const chosen = randomTemplate(size, n, spread.templateId, !!spread.isCover);
        return chosen ? redesigned(spread, chosen.id, n, false) : null;
      },
      { selectedSlot: null, selectedText: null },
    );
  },

  changeSlotCount(s: AlbumState, delta: number): AlbumResult {
    const size = s.size;
    if (!size) return null;
    return onCurrent(
      s,
      (spread) => {
        const template = templateOf(spread);
        const count = template ? slotCountOf(template) : 1;
        const wanted = nearestSlotCount(size, count + delta, !!spread.isCover);
        if (wanted === count) return null;
        const chosen = randomTemplate(size, wanted, null, !!spread.isCover);
        return chosen ? redesigned(spread, chosen.id, wanted, true) : null;
      },
      { selectedSlot: null, selectedText: null },
    );
  },

  shuffleCurrent(s: AlbumState): AlbumResult {
    const size = s.size;
    const spread = current(s);
    if (!size || !spread) return null;
    const cover = !!spread.isCover;
    if (spread.templateId) pushShuffleHistory(spread.id, spread.templateId);
    const next =
      (spread.imageIds.length === 0
        ? nextTemplateAny(size, spread.templateId, cover)
        : nextTemplateSameCount(size, spread.templateId)) ??
      randomTemplate(size, nearestSlotCount(size, spread.imageIds.length || 1, cover), null, cover);
    if (!next) return { selectedText: null };
    return {
      spreads: replaceAt(s.spreads, s.currentIndex, resetLayout({ ...spread, templateId: next.id, textEdits: {} })),
      selectedText: null,
    };
  },

  shuffleBack(s: AlbumState): AlbumResult {
    const spread = current(s);
    const history = spread && shuffleHistory.get(spread.id);
    if (!spread || !history?.length) return null;
    const templateId = history.pop()!;
    if (!getTemplate(templateId)) return null;
    return {
      spreads: replaceAt(s.spreads, s.currentIndex, resetLayout({ ...spread, templateId, textEdits: {} })),
      selectedText: null,
    };
  },

  clearTemplate(s: AlbumState): AlbumResult {
    return onCurrent(
      s,
      (spread) => {
        const next: Spread = { ...spread, templateId: '', textEdits: {}, deletedSlots: [] };
        delete next.zOrder;
        return next;
      },
      { selectedSlot: null, selectedText: null },
    );
  },

  // Every layout kept; the photos poured into the spreads again, in order.
  fillTemplateSlots(s: AlbumState, options: FillOptions = {}): AlbumResult {
    return fillRun(s, options).result;
  },

  refreshTemplateUse(s: AlbumState, templateId: string): AlbumResult {
    if (!templateId || !s.spreads.some((sp) => sp.templateId === templateId)) return null;
    return {
      spreads: s.spreads.map((sp) => (sp.templateId === templateId ? { ...sp, elementsFrom: '__rebuilt__' } : sp)),
    };
  },

  // The unchanged list through the update rules, which bring every spread's
  // template elements in line (after templates finished loading).
  resyncTemplateElements(s: AlbumState): AlbumResult {
    return { spreads: s.spreads };
  },
};
