// Photo slots of the current spread: which photo a frame shows and how it
// sits in it, the frames themselves, the spacing between them, swapping
// photos and the background photo. Changes as in spreadActions.ts.
import { nearestSlotCount, randomTemplate } from '../templates';
import { extraFrameIndices } from './layerKeys';
import { withoutExtraFrame, withoutTemplateSlot } from './layerRemoval';
import { replaceAt } from './lists';
import { type FrameShapeKind, type SlotRect, type SlotTransform, type Spread } from './model';
import { isShapeKind } from './shapes';
import { isSoundPart } from './spreadCheck';
import {
  fillSlots,
  onCurrent,
  photosOf,
  resetLayout,
  slotCountOf,
  templateOf,
  withoutHiddenSlots,
} from './spreadActions';
import { gapPtToMargin, stageAspectOf, tplGeomOf } from './spreads';
import type { AlbumResult, AlbumState } from './albumState';

const DEFAULT_TRANSFORM: Readonly<SlotTransform> = Object.freeze({ zoom: 1, panX: 0, panY: 0 });

const templateSlots = (spread: Spread) => slotCountOf(templateOf(spread));
const extraCount = (spread: Spread) => extraFrameIndices(spread, templateSlots(spread)).length;

// A frame of the spread: a template slot, or an extra frame it has.
function isFrameOf(spread: Spread, slot: number): boolean {
  if (!Number.isInteger(slot) || slot < 0) return false;
  return slot < templateSlots(spread) || !!spread.slotRects?.[slot];
}

const transformOf = (spread: Spread, slot: number): SlotTransform => spread.transforms[slot] ?? DEFAULT_TRANSFORM;

function withTransform(spread: Spread, slot: number, transform: SlotTransform | undefined): Spread {
  const transforms = { ...spread.transforms };
  if (transform) transforms[slot] = transform;
  else delete transforms[slot];
  return { ...spread, transforms };
}

// A new transform for a frame of the current spread, refused when the check would mend it.
function onTransform(s: AlbumState, slot: number, make: (old: SlotTransform) => SlotTransform): AlbumResult {
  return onCurrent(s, (spread) => {
    if (!isFrameOf(spread, slot)) return null;
    const next = make(transformOf(spread, slot));
    return isSoundPart('slotTransform', next) ? withTransform(spread, slot, next) : null;
  });
}

function withRect(spread: Spread, slot: number, rect: SlotRect): Spread {
  return { ...spread, slotRects: { ...spread.slotRects, [slot]: rect } };
}

// A frame rectangle as the check keeps it, of a shape the editor draws.
const isFrameRect = (rect: SlotRect) =>
  isSoundPart('slotRect', rect) && (rect.shape === undefined || isShapeKind(rect.shape));

// A spacing fraction that keeps an area inside the padding.
const isSpacing = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v) && v >= 0 && v < 0.5;

// Slot i with an empty entry and no transform; the list is not lengthened for it.
function emptied(spread: Spread, slot: number): Spread {
  const imageIds = slot < spread.imageIds.length ? replaceAt(spread.imageIds, slot, '') : spread.imageIds;
  return withTransform({ ...spread, imageIds }, slot, undefined);
}

export const slotChanges = {
  // Photo in a slot.
  setSlotImage(s: AlbumState, slot: number, imageId: string): AlbumResult {
    if (!imageId || !s.images.some((m) => m.id === imageId)) return null;
    return onCurrent(
      s,
      (spread) => {
        if (!isFrameOf(spread, slot)) return null;
        const imageIds = spread.imageIds.slice();
        while (imageIds.length < slot) imageIds.push('');
        imageIds[slot] = imageId;
        const next = withTransform({ ...spread, imageIds }, slot, undefined);
        if (spread.deletedSlots?.includes(slot)) next.deletedSlots = spread.deletedSlots.filter((i) => i !== slot);
        return next;
      },
      { selectedSlot: slot, selectedText: null },
    );
  },

  clearSlot(s: AlbumState, slot: number): AlbumResult {
    return onCurrent(s, (spread) => {
      if (!isFrameOf(spread, slot) || (!spread.imageIds[slot] && !spread.transforms[slot])) return null;
      return emptied(spread, slot);
    });
  },

  setSlotTransform(s: AlbumState, slot: number, transform: SlotTransform): AlbumResult {
    return onTransform(s, slot, () => transform);
  },

  setSlotFit(s: AlbumState, slot: number, fit: 'cover' | 'contain'): AlbumResult {
    if (fit !== 'cover' && fit !== 'contain') return null;
    return onTransform(s, slot, (old) => ({ ...old, zoom: 1, panX: 0, panY: 0, fit }));
  },

  rotateSlot(s: AlbumState, slot: number): AlbumResult {
    return onTransform(s, slot, (old) => ({ ...old, rot: ((old.rot ?? 0) + 90) % 360, zoom: 1, panX: 0, panY: 0 }));
  },

  flipSlot(s: AlbumState, slot: number, axis: 'h' | 'v'): AlbumResult {
    if (axis !== 'h' && axis !== 'v') return null;
    const field = axis === 'h' ? 'flipH' : 'flipV';
    return onTransform(s, slot, (old) => ({ ...old, [field]: !old[field] }));
  },

  adjustGroupPhotos(s: AlbumState, partial: Partial<SlotTransform>): AlbumResult {
    return onCurrent(s, (spread) => {
      let next = spread;
      for (const key of s.multiSel) {
        const slot = /^s\d+$/.test(key) ? Number(key.slice(1)) : -1;
        if (!isFrameOf(spread, slot) || !spread.imageIds[slot]) continue;
        const transform = { ...transformOf(spread, slot), ...partial };
        if (!isSoundPart('slotTransform', transform)) return null;
        next = withTransform(next, slot, transform);
      }
      return next === spread ? null : next;
    });
  },

  beginSwap(s: AlbumState, slot: number): AlbumResult {
    const spread = s.spreads[s.currentIndex];
    return spread && isFrameOf(spread, slot) ? { swapSource: slot } : null;
  },

  cancelSwap(): AlbumResult {
    return { swapSource: null };
  },

  swapImages(s: AlbumState, a: number, b: number): AlbumResult {
    if (a === b) return null;
    return onCurrent(
      s,
      (spread) => {
        if (!isFrameOf(spread, a) || !isFrameOf(spread, b)) return null;
        const imageIds = spread.imageIds.slice();
        while (imageIds.length <= Math.max(a, b)) imageIds.push('');
        [imageIds[a], imageIds[b]] = [imageIds[b], imageIds[a]];
        const ta = spread.transforms[a];
        const tb = spread.transforms[b];
        return withTransform(withTransform({ ...spread, imageIds }, a, tb), b, ta);
      },
      { swapSource: null, selectedSlot: b },
    );
  },

  // Frames.
  setSlotRect(s: AlbumState, slot: number, rect: SlotRect): AlbumResult {
    if (!isFrameRect(rect)) return null;
    return onCurrent(s, (spread) => (isFrameOf(spread, slot) ? withRect(spread, slot, rect) : null));
  },

  // Only a template slot goes back to its designed place: an extra frame is
  // nothing but its rectangle, and losing it would orphan its photo.
  resetSlotRect(s: AlbumState, slot: number): AlbumResult {
    return onCurrent(s, (spread) => {
      if (!isFrameOf(spread, slot) || slot >= templateSlots(spread) || !spread.slotRects?.[slot]) return null;
      const slotRects = { ...spread.slotRects };
      delete slotRects[slot];
      return { ...spread, slotRects };
    });
  },

  setSlotShape(s: AlbumState, slot: number, shape: FrameShapeKind): AlbumResult {
    if (!isShapeKind(shape)) return null;
    return onCurrent(s, (spread) => {
      if (!isFrameOf(spread, slot)) return null;
      let rect = spread.slotRects?.[slot];
      if (!rect) {
        const geometry = tplGeomOf(spread, s.size)?.slots?.[slot];
        if (!geometry) return null;
        rect = { x: geometry.x, y: geometry.y, w: geometry.w, h: geometry.h };
        if (geometry.rotDeg !== undefined) rect.rotDeg = geometry.rotDeg;
      }
      return withRect(spread, slot, { ...rect, shape });
    });
  },

  removeSlot(s: AlbumState, slot: number): AlbumResult {
    return onCurrent(s, (spread) => withoutTemplateSlot(spread, slot), { selectedSlot: null });
  },

  addPhotoFrame(s: AlbumState): AlbumResult {
    if (!s.size) return null;
    const size = s.size;
    const spread = s.spreads[s.currentIndex];
    if (!spread) return null;
    const n = tplGeomOf(spread, size)?.slots?.length ?? 0;
    const e = extraFrameIndices(spread, n).length;
    const a = stageAspectOf(spread, size);
    const h = 0.4;
    const w = (0.4 * (2 / 3)) / a;
    const centre = a >= 1.2 ? 0.75 : 0.5;
    const rect = { x: Math.min(1 - w, centre - w / 2 + 0.03 * e), y: Math.min(1 - h, 0.5 - h / 2 + 0.03 * e), w, h };
    return {
      spreads: replaceAt(s.spreads, s.currentIndex, withRect(spread, n + e, rect)),
      selectedSlot: n + e,
      selectedText: null,
      selectedTypo: null,
      selectedElement: null,
      tool: 'select',
    };
  },

  addDrawnSlot(s: AlbumState, rect: SlotRect): AlbumResult {
    const spread = s.spreads[s.currentIndex];
    if (!spread || !isFrameRect(rect)) return null;
    const index = templateSlots(spread) + extraCount(spread);
    return {
      spreads: replaceAt(s.spreads, s.currentIndex, withRect(spread, index, rect)),
      selectedSlot: index,
      tool: 'select',
    };
  },

  // A frame locked whole stays, as every other locked layer does when deleted.
  removeDrawnSlot(s: AlbumState, slot: number): AlbumResult {
    return onCurrent(s, (spread) => withoutExtraFrame(spread, slot), { selectedSlot: null });
  },

  // Spacing.
  setMargin(s: AlbumState, margin: number): AlbumResult {
    if (!isSpacing(margin)) return null;
    return onCurrent(s, (spread) => (spread.margin === margin ? null : { ...spread, margin }));
  },

  setPadding(s: AlbumState, padding: number): AlbumResult {
    if (!isSpacing(padding)) return null;
    return onCurrent(s, (spread) => (spread.padding === padding ? null : { ...spread, padding }));
  },

  setGapPt(s: AlbumState, gapPt: number, allSpreads = false): AlbumResult {
    if (!Number.isFinite(gapPt)) return null;
    const g = Math.max(0, Math.round(gapPt));
    const margin = s.size ? gapPtToMargin(g, s.size) : 0;
    const spreads = s.spreads.map((spread, i) =>
      (allSpreads || i === s.currentIndex) && spread.margin !== margin ? { ...spread, margin } : spread,
    );
    const changed = spreads.some((spread, i) => spread !== s.spreads[i]);
    if (!changed && s.settings.gapPt === g) return null;
    return {
      spreads: changed ? spreads : s.spreads,
      settings: s.settings.gapPt === g ? s.settings : { ...s.settings, gapPt: g },
    };
  },

  applySpacingAll(s: AlbumState): AlbumResult {
    const source = s.spreads[s.currentIndex];
    if (!source) return null;
    const spreads = s.spreads.map((spread) => {
      if (spread.margin === source.margin && spread.padding === source.padding) return spread;
      const next: Spread = { ...spread, margin: source.margin, padding: source.padding };
      if (source.padding === undefined) delete next.padding;
      return next;
    });
    return spreads.some((spread, i) => spread !== s.spreads[i]) ? { spreads } : null;
  },

  // Background photo.
  setAsBackground(s: AlbumState, slot: number): AlbumResult {
    return onCurrent(
      s,
      (spread) => {
        const id = isFrameOf(spread, slot) ? spread.imageIds[slot] : '';
        if (!id) return null;
        return { ...emptied(spread, slot), bgImageId: id, bgTransform: null };
      },
      { selectedSlot: null },
    );
  },

  removeBackground(s: AlbumState): AlbumResult {
    return onCurrent(s, (spread) => (spread.bgImageId ? { ...spread, bgImageId: null, bgTransform: null } : null));
  },

  setBgTransform(s: AlbumState, transform: Spread['bgTransform']): AlbumResult {
    if (!isSoundPart('bgTransform', transform)) return null;
    return onCurrent(s, (spread) => (spread.bgImageId ? { ...spread, bgTransform: transform } : null));
  },

  // The background photo joins the spread's photos on a template for them all.
  // A new template starts without deleted or hidden slots: those indices
  // named frames of the old one.
  backgroundToSlot(s: AlbumState): AlbumResult {
    const size = s.size;
    if (!size) return null;
    return onCurrent(
      s,
      (spread) => {
        if (!spread.bgImageId) return null;
        const photos = [...photosOf(spread), spread.bgImageId];
        const cover = !!spread.isCover;
        const c = nearestSlotCount(size, photos.length, cover);
        const template = randomTemplate(size, c || 1, null, cover);
        const next: Spread = template
          ? withoutHiddenSlots({
              ...spread,
              templateId: template.id,
              imageIds: fillSlots(photos, slotCountOf(template)),
              deletedSlots: [],
            })
          : { ...spread, imageIds: photos };
        return resetLayout({ ...next, bgImageId: null, bgTransform: null });
      },
      { selectedSlot: null },
    );
  },
};
