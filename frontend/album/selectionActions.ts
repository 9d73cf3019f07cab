// What is selected on the current spread, and the actions that move, scale,
// nudge, align and distribute the selected layers together. Changes as in
// spreadActions.ts; keys that are not layers of the current spread are left out.
import type { AlbumResult, AlbumState, TextSelection } from './albumState';
import { frameMapping, frameRectOf, layerBoxOf, printedAspectOf } from './layerBoxes';
import { keysOfSpread, layerKeysOf, parseLayerKey, templateTextsOf } from './layerKeys';
import { clamp, replaceAt } from './lists';
import { addedTextKey, elementKey, slotKey, textKey, typoKey, type Rect, type Spread } from './model';
import { CLEAR_SELECTION } from './spreadActions';

const current = (s: AlbumState): Spread | undefined => s.spreads[s.currentIndex];

const isLayer = (s: AlbumState, key: string) => {
  const spread = current(s);
  return !!spread && keysOfSpread(spread, s.size, [key]).length > 0;
};

// The selection as layer keys: the multi-selection, else the single selections.
export function selectionKeysOf(s: AlbumState): string[] {
  if (s.multiSel.length) return s.multiSel.slice();
  const keys: string[] = [];
  if (s.selectedSlot !== null) keys.push(slotKey(s.selectedSlot));
  if (s.selectedText)
    keys.push(s.selectedText.kind === 'tpl' ? textKey(s.selectedText.index) : addedTextKey(s.selectedText.id));
  if (s.selectedTypo) keys.push(typoKey(s.selectedTypo));
  if (s.selectedElement) keys.push(elementKey(s.selectedElement));
  return keys;
}

// Whether any layer is selected in the editor.
export const hasLayerSelection = (
  s: Pick<AlbumState, 'multiSel' | 'selectedSlot' | 'selectedText' | 'selectedTypo' | 'selectedElement'>,
): boolean =>
  s.multiSel.length > 0 || s.selectedSlot !== null || !!s.selectedText || !!s.selectedTypo || !!s.selectedElement;

const textSelectionKey = (t: TextSelection) => (t.kind === 'tpl' ? textKey(t.index) : addedTextKey(t.id));

// One click can arrive twice; a second toggle of the same key this soon is the same click.
const TOGGLE_REPEAT_MS = 250;
let lastToggle: { key: string; at: number } | null = null;

export interface GroupDeltas {
  slot?: { dx?: number; dy?: number };
  stage?: { dx?: number; dy?: number };
}

export interface GroupScale {
  k?: number;
  kx?: number;
  ky?: number;
  slot?: { ox?: number; oy?: number };
  stage?: { ox?: number; oy?: number };
}

export type AlignMode = 'left' | 'hcenter' | 'right' | 'top' | 'vmiddle' | 'bottom';

const finite = (...values: number[]) => values.every(Number.isFinite);

type ItemList = 'addedTexts' | 'typos' | 'elements';
const ITEM_LISTS = { a: 'addedTexts', y: 'typos', e: 'elements' } as const;

// One item of a list changed by id; the spread itself when the id is not there.
function editItem(
  spread: Spread,
  list: ItemList,
  id: string,
  change: (item: { x: number; y: number; w: number }) => object,
): Spread {
  const items = (spread[list] ?? []) as { id: string; x: number; y: number; w: number }[];
  const at = items.findIndex((item) => item.id === id);
  if (at < 0) return spread;
  return { ...spread, [list]: replaceAt(items, at, { ...items[at], ...change(items[at]) }) };
}

interface LayerPlace {
  // A frame: its rectangle in frame fractions; the rest: a change of position in spread fractions.
  frame?: (r: Rect) => Rect;
  // A template text: from its offsets and the template's position, its new offsets.
  text?: (dx: number, dy: number, at: { x: number; y: number }) => { dx: number; dy: number; sizeMul?: number };
  item?: (item: { x: number; y: number; w: number }) => object;
}

// Each layer of the keys given its new place; keys of missing layers are skipped.
function placeLayers(
  spread: Spread,
  size: string | null,
  keys: readonly string[],
  place: (key: string) => LayerPlace | null,
): Spread | null {
  let out = spread;
  for (const key of keys) {
    const ref = parseLayerKey(key);
    const how = ref && place(key);
    if (!ref || !how) continue;
    if (ref.kind === 's') {
      // Where the frame is drawn before any of the frames moves: a frame
      // moved first would otherwise change how its neighbours snap.
      const r = how.frame && frameRectOf(spread, size, ref.index);
      if (!r || !how.frame) continue;
      out = {
        ...out,
        slotRects: { ...out.slotRects, [ref.index]: { ...out.slotRects?.[ref.index], ...how.frame(r) } },
      };
    } else if (ref.kind === 't') {
      const text = templateTextsOf(out, size)[ref.index];
      const edit = out.textEdits[ref.index];
      if (!text || edit?.deleted || !how.text) continue;
      const to = how.text(edit?.dx ?? 0, edit?.dy ?? 0, text);
      const next = { ...edit, dx: to.dx, dy: to.dy };
      if (to.sizeMul !== undefined) next.sizeScale = (edit?.sizeScale ?? 1) * to.sizeMul;
      out = { ...out, textEdits: { ...out.textEdits, [ref.index]: next } };
    } else if (how.item) {
      out = editItem(out, ITEM_LISTS[ref.kind], ref.id, how.item);
    }
  }
  return out === spread ? null : out;
}

function moveLayers(s: AlbumState, keys: readonly string[], d: GroupDeltas): AlbumResult {
  const spread = current(s);
  const sx = d?.slot?.dx ?? 0;
  const sy = d?.slot?.dy ?? 0;
  const tx = d?.stage?.dx ?? 0;
  const ty = d?.stage?.dy ?? 0;
  if (!spread || !finite(sx, sy, tx, ty)) return null;
  const layers = keysOfSpread(spread, s.size, keys);
  if (!layers.length) return null;
  const next = placeLayers(spread, s.size, layers, () => ({
    frame: (r) => ({ ...r, x: r.x + sx, y: r.y + sy }),
    text: (dx, dy) => ({ dx: dx + tx, dy: dy + ty }),
    item: (item) => ({ x: item.x + tx, y: item.y + ty }),
  }));
  return next && { spreads: replaceAt(s.spreads, s.currentIndex, next) };
}

// New positions of the layers' boxes (spread fractions) per layer key, written
// back in each layer's own terms: frames as overrides, template texts as
// offsets, the rest moved by as much as their box (a text's box need not
// start where the text does).
function moveLayersTo(
  s: AlbumState,
  spread: Spread,
  targets: Map<string, { x?: number; y?: number }>,
  boxes: readonly Boxed[],
): AlbumResult {
  const map = frameMapping(spread, s.size);
  const next = placeLayers(spread, s.size, [...targets.keys()], (key) => {
    const t = targets.get(key)!;
    const box = boxes.find((b) => b.key === key)?.box;
    return {
      frame: (r) => ({
        ...r,
        x: t.x === undefined ? r.x : map.fromStageX(t.x),
        y: t.y === undefined ? r.y : map.fromStageY(t.y),
      }),
      text: (dx, dy, at) => ({ dx: t.x === undefined ? dx : t.x - at.x, dy: t.y === undefined ? dy : t.y - at.y }),
      item: (item) => ({
        x: t.x === undefined ? item.x : item.x + t.x - (box?.x ?? item.x),
        y: t.y === undefined ? item.y : item.y + t.y - (box?.y ?? item.y),
      }),
    };
  });
  return next && { spreads: replaceAt(s.spreads, s.currentIndex, next) };
}

interface Boxed {
  key: string;
  box: Rect;
}

function boxesOf(s: AlbumState): { spread: Spread; boxes: Boxed[]; twoPages: boolean } | null {
  const spread = current(s);
  if (!spread) return null;
  const keys = keysOfSpread(spread, s.size, selectionKeysOf(s));
  const c = printedAspectOf(spread, s.size);
  const boxes: Boxed[] = [];
  for (const key of keys) {
    const box = layerBoxOf(spread, s.size, key, c);
    if (box) boxes.push({ key, box });
  }
  return boxes.length ? { spread, boxes, twoPages: c >= 1.2 } : null;
}

const centreX = (b: Rect) => b.x + b.w / 2;

export const selectionChanges = {
  selectSlot(s: AlbumState, slot: number | null): AlbumResult {
    if (slot !== null && !isLayer(s, slotKey(slot))) return null;
    return {
      ...CLEAR_SELECTION,
      selectedSlot: slot,
      swapSource: null,
      cropSlot: null,
      multiSel: [],
      ...(slot !== null ? { selectedPhotos: [] } : {}),
    };
  },

  selectText(s: AlbumState, text: TextSelection | null): AlbumResult {
    if (text !== null && !isLayer(s, textSelectionKey(text))) return null;
    return {
      ...CLEAR_SELECTION,
      selectedText: text,
      swapSource: null,
      multiSel: [],
      spreadSelected: true,
      ...(text ? { selectedPhotos: [] } : {}),
    };
  },

  selectTypo(s: AlbumState, id: string | null): AlbumResult {
    if (id !== null && !isLayer(s, typoKey(id))) return null;
    return {
      ...CLEAR_SELECTION,
      selectedTypo: id,
      swapSource: null,
      multiSel: [],
      spreadSelected: true,
      ...(id ? { selectedPhotos: [] } : {}),
    };
  },

  selectElement(s: AlbumState, id: string | null): AlbumResult {
    if (id !== null && !isLayer(s, elementKey(id))) return null;
    return {
      ...CLEAR_SELECTION,
      selectedElement: id,
      swapSource: null,
      multiSel: [],
      spreadSelected: true,
      ...(id ? { selectedPhotos: [] } : {}),
    };
  },

  selectSpread(): AlbumResult {
    return {
      ...CLEAR_SELECTION,
      spreadSelected: true,
      swapSource: null,
      cropSlot: null,
      multiSel: [],
      selectedPhotos: [],
    };
  },

  clearSelection(): AlbumResult {
    return { ...CLEAR_SELECTION, swapSource: null, spreadSelected: false, multiSel: [] };
  },

  setMultiSel(s: AlbumState, keys: readonly string[]): AlbumResult {
    const spread = current(s);
    const layers = spread ? keysOfSpread(spread, s.size, keys) : [];
    if (keys.length && !layers.length) return null;
    return { ...CLEAR_SELECTION, multiSel: layers, ...(layers.length ? { selectedPhotos: [] } : {}) };
  },

  toggleMultiSel(s: AlbumState, key: string): AlbumResult {
    if (!isLayer(s, key)) return null;
    const now = Date.now();
    if (lastToggle && lastToggle.key === key && now - lastToggle.at < TOGGLE_REPEAT_MS) return null;
    lastToggle = { key, at: now };
    const base = selectionKeysOf(s);
    const multiSel = base.includes(key) ? base.filter((k) => k !== key) : [...base, key];
    return { ...CLEAR_SELECTION, multiSel };
  },

  selectAllLayers(s: AlbumState): AlbumResult {
    const spread = current(s);
    if (!spread) return null;
    const keys = layerKeysOf(spread, s.size).filter((key) => {
      const ref = parseLayerKey(key);
      if (ref?.kind === 's') return !!spread.imageIds[ref.index];
      if (ref?.kind === 't') return !spread.textEdits[ref.index]?.deleted;
      return true;
    });
    return keys.length ? { ...CLEAR_SELECTION, multiSel: keys } : null;
  },

  moveGroup(s: AlbumState, deltas: GroupDeltas): AlbumResult {
    return moveLayers(s, s.multiSel, deltas);
  },

  nudgeSelection(s: AlbumState, deltas: GroupDeltas): AlbumResult {
    return moveLayers(s, selectionKeysOf(s), deltas);
  },

  scaleGroup(s: AlbumState, f: GroupScale): AlbumResult {
    const spread = current(s);
    const rawX = f?.kx ?? f?.k ?? 1;
    const rawY = f?.ky ?? f?.k ?? 1;
    const so = { x: f?.slot?.ox ?? 0, y: f?.slot?.oy ?? 0 };
    const to = { x: f?.stage?.ox ?? 0, y: f?.stage?.oy ?? 0 };
    if (!spread || !s.multiSel.length || !(rawX > 0) || !(rawY > 0) || !finite(rawX, rawY, so.x, so.y, to.x, to.y))
      return null;
    const kx = clamp(rawX, 0.1, 10);
    const ky = clamp(rawY, 0.1, 10);
    const u = Math.sqrt(kx * ky);
    const layers = keysOfSpread(spread, s.size, s.multiSel);
    const next = placeLayers(spread, s.size, layers, () => ({
      frame: (r) => ({ x: so.x + (r.x - so.x) * kx, y: so.y + (r.y - so.y) * ky, w: r.w * kx, h: r.h * ky }),
      text: (dx, dy, at) => ({
        dx: to.x + (at.x + dx - to.x) * kx - at.x,
        dy: to.y + (at.y + dy - to.y) * ky - at.y,
        sizeMul: u,
      }),
      item: (item) => {
        const moved = { x: to.x + (item.x - to.x) * kx, y: to.y + (item.y - to.y) * ky };
        return 'sizeFrac' in item ? { ...moved, sizeFrac: (item.sizeFrac as number) * u } : { ...moved, w: item.w * u };
      },
    }));
    return next && { spreads: replaceAt(s.spreads, s.currentIndex, next) };
  },

  alignGroup(s: AlbumState, mode: AlignMode): AlbumResult {
    const found = boxesOf(s);
    if (!found || !['left', 'hcenter', 'right', 'top', 'vmiddle', 'bottom'].includes(mode)) return null;
    const targets = new Map<string, { x?: number; y?: number }>();
    for (const { key, box } of found.boxes) {
      const [start, end] = !found.twoPages ? [0, 1] : centreX(box) >= 0.5 ? [0.5, 1] : [0, 0.5];
      const fitX = (x: number) => (box.w <= end - start ? clamp(x, start, end - box.w) : x);
      if (mode === 'left') targets.set(key, { x: fitX(start) });
      else if (mode === 'hcenter') targets.set(key, { x: fitX((start + end) / 2 - box.w / 2) });
      else if (mode === 'right') targets.set(key, { x: fitX(end - box.w) });
      else if (mode === 'top') targets.set(key, { y: 0 });
      else if (mode === 'vmiddle') targets.set(key, { y: 0.5 - box.h / 2 });
      else targets.set(key, { y: 1 - box.h });
    }
    return moveLayersTo(s, found.spread, targets, found.boxes);
  },

  distributeGroup(s: AlbumState, axis: 'h' | 'v'): AlbumResult {
    const found = boxesOf(s);
    if (!found || (axis !== 'h' && axis !== 'v')) return null;
    const start = (b: Rect) => (axis === 'h' ? b.x : b.y);
    const length = (b: Rect) => (axis === 'h' ? b.w : b.h);
    const parts = found.twoPages
      ? [found.boxes.filter((b) => centreX(b.box) < 0.5), found.boxes.filter((b) => centreX(b.box) >= 0.5)]
      : [found.boxes];
    const targets = new Map<string, { x?: number; y?: number }>();
    for (const part of parts) {
      if (part.length < 3) continue;
      const sorted = [...part].sort((a, b) => start(a.box) - start(b.box));
      const first = sorted[0].box;
      const last = sorted[sorted.length - 1].box;
      const total = sorted.reduce((sum, b) => sum + length(b.box), 0);
      const gap = (start(last) + length(last) - start(first) - total) / (sorted.length - 1);
      let at = start(first);
      for (const { key, box } of sorted) {
        targets.set(key, axis === 'h' ? { x: at } : { y: at });
        at += length(box) + gap;
      }
    }
    return targets.size ? moveLayersTo(s, found.spread, targets, found.boxes) : null;
  },
};
