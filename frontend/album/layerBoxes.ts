// Where the layers of a spread are: frame rectangles as shown, boxes of every
// layer in fractions of the spread, and the way between the two coordinate
// systems (frames are fractions of the area inside the padding).
import { spreadCmFor } from './catalog';
import { parseLayerKey, templateTextsOf } from './layerKeys';
import type { ElementRef, Rect, Spread, TypoRef } from './model';
import { effectiveSlotRects } from './slotRects';
import { addedTextBox } from './textBox';
import { innerAspectOf, stageAspectOf, tplGeomOf } from './spreads';
import { declareProviderHook } from '../shared/providers';

const finiteRect = (r: Partial<Rect> | undefined): r is Rect =>
  !!r && [r.x, r.y, r.w, r.h].every((v) => typeof v === 'number' && Number.isFinite(v));

// A spread's frame rectangles where the canvas draws them: a template frame
// with its override (snapped against its neighbours), or an extra frame's own;
// none for a deleted frame or one without a complete rectangle. The template's
// frames are snapped once, on the first ask, for every frame asked after.
function frameRectsOf(spread: Spread, size: string | null): (index: number) => Rect | null {
  let slots: readonly Rect[] | null = null;
  let snapped: readonly Rect[] | null = null;
  return (index) => {
    if (!Number.isInteger(index) || index < 0 || (spread.deletedSlots ?? []).includes(index)) return null;
    slots ??= tplGeomOf(spread, size)?.slots ?? [];
    const r =
      index < slots.length
        ? (snapped ??= effectiveSlotRects(slots, spread.slotRects, innerAspectOf(spread, size)))[index]
        : spread.slotRects?.[index];
    return finiteRect(r) ? { x: r.x, y: r.y, w: r.w, h: r.h } : null;
  };
}

export const frameRectOf = (spread: Spread, size: string | null, index: number): Rect | null =>
  frameRectsOf(spread, size)(index);

// Frame fractions to spread fractions and back; the padding is a fraction of
// the spread height on every side.
export function frameMapping(spread: Spread, size: string | null) {
  const a = stageAspectOf(spread, size);
  const p = spread.padding ?? 0;
  const px = a > 0 ? p / a : 0;
  const sx = 1 - 2 * px > 0 ? 1 - 2 * px : 1;
  const sy = 1 - 2 * p > 0 ? 1 - 2 * p : 1;
  return {
    toStage: (r: Rect): Rect => ({ x: px + r.x * sx, y: p + r.y * sy, w: r.w * sx, h: r.h * sy }),
    fromStageX: (x: number) => (x - px) / sx,
    fromStageY: (y: number) => (y - p) / sy,
  };
}

// The ratios of library items, which the library stores know; they register
// them while the page runs. Nothing registered, no ratio.
export interface LibraryRatios {
  element(elementId: string): number | undefined;
  typo(ref: TypoRef): number | undefined;
}

let libraryRatios: LibraryRatios | null = null;

export function setLibraryRatios(ratios: LibraryRatios | null): void {
  libraryRatios = ratios;
}
declareProviderHook('libraryRatios', () => libraryRatios !== null);

// The stage height texts are measured at when no stage is given.
const MEASURE_STAGE_H = 1000;

const positive = (...values: (number | undefined)[]) => values.find((v) => typeof v === 'number' && v > 0) ?? 1;

// The spread's width over its height as printed (2 when the size is unknown).
export function printedAspectOf(spread: Spread, size: string | null): number {
  const cm = size ? spreadCmFor({ ratioWH: tplGeomOf(spread, size)?.ratioWH ?? 2 }, size) : null;
  return cm && cm.h > 0 ? cm.w / cm.h : 2;
}

const elementBox = (e: ElementRef, c: number): Rect => ({
  x: e.x,
  y: e.y,
  w: e.w * (e.scaleX ?? 1),
  h: ((e.w * c) / positive(e.ratioWH, libraryRatios?.element(e.elementId))) * (e.scaleY ?? 1),
});

// What the boxes of one spread share, worked out once for all of them.
interface BoxShared {
  frame: (index: number) => Rect | null;
  toStage: (r: Rect) => Rect;
  aspect: number;
  stageH: number;
}

function boxShared(spread: Spread, size: string | null, aspect?: number, stageH = MEASURE_STAGE_H): BoxShared {
  let mapping: ReturnType<typeof frameMapping> | null = null;
  return {
    frame: frameRectsOf(spread, size),
    toStage: (r) => (mapping ??= frameMapping(spread, size)).toStage(r),
    aspect: aspect ?? printedAspectOf(spread, size),
    stageH,
  };
}

// The box of one layer in fractions of the spread, as alignment sees it; none
// for a layer that is not there (or not drawn, like a deleted template text).
// Texts are measured on a stage stageH pixels high (their sizes have a floor in pixels);
// `c` is the spread's width over its height, when the caller knows it.
export function layerBoxOf(
  spread: Spread,
  size: string | null,
  key: string,
  c?: number,
  stageH = MEASURE_STAGE_H,
): Rect | null {
  return boxIn(spread, size, key, boxShared(spread, size, c, stageH));
}

/** The boxes of many layers of one spread, as `layerBoxOf` gives each. */
export function layerBoxesOf(
  spread: Spread,
  size: string | null,
  keys: readonly string[],
): Record<string, Rect | null> {
  const shared = boxShared(spread, size);
  const boxes: Record<string, Rect | null> = {};
  for (const key of keys) boxes[key] = boxIn(spread, size, key, shared);
  return boxes;
}

function boxIn(spread: Spread, size: string | null, key: string, shared: BoxShared): Rect | null {
  const { aspect: c, stageH } = shared;
  const ref = parseLayerKey(key);
  if (!ref) return null;
  if (ref.kind === 's') {
    const r = shared.frame(ref.index);
    return r && shared.toStage(r);
  }
  if (ref.kind === 't') {
    const text = templateTextsOf(spread, size)[ref.index];
    const edit = spread.textEdits[ref.index];
    if (!text || edit?.deleted) return null;
    return {
      x: text.x + (edit?.dx ?? 0),
      y: text.y + (edit?.dy ?? 0),
      w: text.w * (edit?.scaleX ?? 1),
      h: text.h * (edit?.scaleY ?? 1),
    };
  }
  if (ref.kind === 'a') {
    const t = spread.addedTexts.find((a) => a.id === ref.id);
    if (!t) return null;
    const W = c * stageH;
    const b = addedTextBox(t, W, stageH);
    return { x: b.x / W, y: b.y / stageH, w: b.w / W, h: b.h / stageH };
  }
  if (ref.kind === 'e') {
    const e = spread.elements?.find((el) => el.id === ref.id);
    return e ? elementBox(e, c) : null;
  }
  const typo = spread.typos.find((t) => t.id === ref.id);
  if (!typo) return null;
  return {
    x: typo.x,
    y: typo.y,
    w: typo.w * (typo.scaleX ?? 1),
    h: ((typo.w * c) / positive(libraryRatios?.typo(typo))) * (typo.scaleY ?? 1),
  };
}
