// Typos, elements, vector shapes and the layers of a PSD on the current
// spread. New layers go on top of the spread's effective paint order.
// Changes as in spreadActions.ts.
import { effectiveOrder, extraFrameIndices, renameLayerKeys } from './layerKeys';
import { clamp, replaceAt } from './lists';
import {
  addedTextKey,
  newId,
  slotKey,
  typoKey,
  type ElementRef,
  type FrameShapeKind,
  type Rect,
  type SlotRect,
  type Spread,
  type TypoRef,
} from './model';
import { psdLayersToElements } from './psdLayers';
import { type OutPsd } from '../shared/records';
import { getShapeStyle, isShapeKind, setShapeStyle } from './shapes';
import { isSoundPart } from './spreadCheck';
import { CLEAR_SELECTION, onCurrent, slotCountOf, templateOf } from './spreadActions';
import { pagesOf, stageAspectOf } from './spreads';
import { typoById } from './typoLookup';
import { explodeTypo, isSocialCategory, typoDefaultWidth, typoDropBox, typoPartAsText, type Typo } from './typoParts';
import type { AlbumResult, AlbumState } from './albumState';

export interface ShapeBox {
  x: number;
  y: number;
  w: number;
  ratioWH: number;
}

const finite = (...values: unknown[]) => values.every((v) => typeof v === 'number' && Number.isFinite(v));
const ratioOf = (typo: Typo) => (typo.ratioWH && typo.ratioWH > 0 ? typo.ratioWH : 1);

// A rectangle of the spread as a frame rectangle, which is measured inside the padding.
function toFrameRect(rect: Rect & { rotDeg?: number }, padding: number, aspect: number): SlotRect {
  const px = padding / aspect;
  const iw = 1 - 2 * px;
  const ih = 1 - 2 * padding;
  if (!(padding > 0) || !(iw > 0) || !(ih > 0)) return rect;
  const out: SlotRect = { x: (rect.x - px) / iw, y: (rect.y - padding) / ih, w: rect.w / iw, h: rect.h / ih };
  if (rect.rotDeg !== undefined) out.rotDeg = rect.rotDeg;
  return out;
}

// A typo made of parts: its photo slots become extra frames, its parts typo
// layers, all grouped and selected together.
function placeTypoParts(
  s: AlbumState,
  spread: Spread,
  typo: Typo,
  typoId: string,
  box: Rect | null,
  x: number,
  y: number,
): AlbumResult {
  const a = stageAspectOf(spread, s.size);
  const ratio = ratioOf(typo);
  const w = box ? box.w : typoDefaultWidth(ratio, a);
  const h = (w * a) / ratio;
  const px = box ? box.x : clamp(x, 0, Math.max(0, 1 - w));
  const py = box ? box.y : clamp(y, 0, Math.max(0, 1 - h));
  const { parts, slots } = explodeTypo({ ...typo, id: typoId }, px, py, w, a);
  const n = slotCountOf(templateOf(spread));
  const first = n + extraFrameIndices(spread, n).length;
  const slotRects = { ...spread.slotRects };
  const slotKeys = slots.map((rect, k) => {
    slotRects[first + k] = toFrameRect(rect, spread.padding ?? 0, a);
    return slotKey(first + k);
  });
  const refs: TypoRef[] = parts.map((part) => ({ ...part, id: newId('ty') }));
  const keys = [...slotKeys, ...refs.map((r) => typoKey(r.id))];
  if (!keys.length) return null;
  const group = { id: newId('gr'), name: typo.category ? `Typo · ${typo.category}` : 'Typo', keys };
  const next: Spread = {
    ...spread,
    slotRects: slots.length ? slotRects : spread.slotRects,
    typos: [...spread.typos, ...refs],
    zOrder: [...effectiveOrder(spread, s.size), ...keys],
    groups: [...(spread.groups ?? []), group],
  };
  if (!next.slotRects) delete next.slotRects;
  return { spreads: replaceAt(s.spreads, s.currentIndex, next), multiSel: keys, ...CLEAR_SELECTION };
}

function withElement(spread: Spread, element: ElementRef): Spread | null {
  return isSoundPart('element', element) ? { ...spread, elements: [...(spread.elements ?? []), element] } : null;
}

const selectElement = (id: string) => ({ ...CLEAR_SELECTION, selectedElement: id });

export const elementChanges = {
  addTypo(s: AlbumState, typoId: string, x: number, y: number): AlbumResult {
    const typo = typoById(typoId);
    const spread = s.spreads[s.currentIndex];
    if (!typo || !spread || !finite(x, y)) return null;
    const a = stageAspectOf(spread, s.size);
    const box = isSocialCategory(typo)
      ? typoDropBox(ratioOf(typo), a, pagesOf(spread, templateOf(spread)?.ratioWH, s.size))
      : null;
    if (typo.parts) return placeTypoParts(s, spread, typo, typoId, box, x, y);
    const ref: TypoRef = {
      id: newId('ty'),
      typoId,
      x: box ? box.x : x,
      y: box ? box.y : y,
      w: box ? box.w : 0.32,
      color: null,
    };
    return {
      spreads: replaceAt(s.spreads, s.currentIndex, { ...spread, typos: [...spread.typos, ref] }),
      ...CLEAR_SELECTION,
      selectedTypo: ref.id,
    };
  },

  // A typo's text part becomes an added text in the typo's place: its layer
  // key is renamed wherever the spread names it, its lock included.
  typoPartToText(s: AlbumState, id: string): AlbumResult {
    const spread = s.spreads[s.currentIndex];
    const ref = spread?.typos.find((t) => t.id === id);
    const typo = ref && typoById(ref.typoId);
    const text = ref && typo && typoPartAsText(ref, typo, stageAspectOf(spread, s.size));
    if (!spread || !text) return null;
    const added = { ...text, id: newId('at') };
    if (!isSoundPart('addedText', added)) return null;
    const placed: Spread = {
      ...spread,
      zOrder: effectiveOrder(spread, s.size),
      typos: spread.typos.filter((t) => t.id !== id),
      addedTexts: [...spread.addedTexts, added],
    };
    const next = renameLayerKeys(placed, new Map([[typoKey(id), addedTextKey(added.id)]]));
    return {
      spreads: replaceAt(s.spreads, s.currentIndex, next),
      ...CLEAR_SELECTION,
      selectedText: { kind: 'added', id: added.id },
    };
  },

  updateTypo(s: AlbumState, id: string, partial: Partial<TypoRef>): AlbumResult {
    if (!partial || typeof partial !== 'object') return null;
    return onCurrent(s, (spread) => {
      const old = spread.typos.find((t) => t.id === id);
      const next = old && { ...old, ...partial, id };
      if (!next || !isSoundPart('typo', next)) return null;
      return { ...spread, typos: spread.typos.map((t) => (t === old ? next : t)) };
    });
  },

  removeTypo(s: AlbumState, id: string): AlbumResult {
    return onCurrent(
      s,
      (spread) =>
        spread.typos.some((t) => t.id === id) ? { ...spread, typos: spread.typos.filter((t) => t.id !== id) } : null,
      { selectedTypo: null },
    );
  },

  addElement(s: AlbumState, elementId: string, x: number, y: number, w = 0.24): AlbumResult {
    if (!elementId || !finite(x, y, w) || !(w > 0)) return null;
    const element: ElementRef = { id: newId('el'), elementId, x, y, w, opacity: 1 };
    return onCurrent(s, (spread) => withElement(spread, element), selectElement(element.id));
  },

  addShapeElement(s: AlbumState, box: ShapeBox, shape: FrameShapeKind): AlbumResult {
    if (!box || !finite(box.x, box.y, box.w, box.ratioWH) || !isShapeKind(shape)) return null;
    const element: ElementRef = {
      id: newId('el'),
      elementId: '',
      x: box.x,
      y: box.y,
      w: Math.max(0.005, box.w),
      ratioWH: Math.max(0.01, box.ratioWH),
      opacity: 1,
      vector: { ...getShapeStyle(), shape },
    };
    return onCurrent(s, (spread) => withElement(spread, element), { ...selectElement(element.id), tool: 'select' });
  },

  // A change of a shape's style is also the style the next shape is drawn in.
  // Its vector is merged into the shape's own, so a new fill keeps the outline.
  updateElement(s: AlbumState, id: string, partial: Partial<ElementRef>): AlbumResult {
    if (!partial || typeof partial !== 'object') return null;
    return onCurrent(s, (spread) => {
      const old = (spread.elements ?? []).find((e) => e.id === id);
      if (!old) return null;
      const next: ElementRef = { ...old, ...partial, id };
      if (partial.vector) next.vector = { ...(old.vector ?? getShapeStyle()), ...partial.vector };
      if (!isSoundPart('element', next)) return null;
      if (partial.vector) setShapeStyle({ ...getShapeStyle(), ...partial.vector });
      return { ...spread, elements: spread.elements!.map((e) => (e === old ? next : e)) };
    });
  },

  removeElement(s: AlbumState, id: string): AlbumResult {
    return onCurrent(
      s,
      (spread) => {
        const elements = spread.elements ?? [];
        return elements.some((e) => e.id === id) ? { ...spread, elements: elements.filter((e) => e.id !== id) } : null;
      },
      { selectedElement: null },
    );
  },

  addPsdLayers(s: AlbumState, name: string, psd: OutPsd): AlbumResult {
    const spread = s.spreads[s.currentIndex];
    if (!spread || !psd || !Array.isArray(psd.layers)) return null;
    const placed = psdLayersToElements(name, psd, stageAspectOf(spread, s.size), newId);
    if (!placed.keys.length || !placed.elements.every((e) => isSoundPart('element', e))) return null;
    const next: Spread = {
      ...spread,
      elements: [...(spread.elements ?? []), ...placed.elements],
      zOrder: [...effectiveOrder(spread, s.size), ...placed.keys],
      layerNames: { ...spread.layerNames, ...placed.layerNames },
      groups: [...(spread.groups ?? []), ...placed.groups],
    };
    if (Object.keys(placed.blend).length) next.blend = { ...spread.blend, ...placed.blend };
    return { spreads: replaceAt(s.spreads, s.currentIndex, next), multiSel: placed.keys, ...CLEAR_SELECTION };
  },
};
