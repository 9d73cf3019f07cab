// The geometry of one render of the workspace: how big the stage is, where
// each frame and layer lies on it in stage pixels, and the scale in
// centimetres. Pure, so the workspace, the snapping and the tests share it.
import { layerBoxOf } from '../album/layerBoxes';
import { extraFrameIndices, parseLayerKey } from '../album/layerKeys';
import { clamp } from '../album/lists';
import type { Rect, Spread } from '../album/model';
import type { TemplateGeometry, TemplateText } from '../album/templateTypes';
import { effectiveSlotRects } from '../album/slotRects';
import { pagesOf, PT_TO_CM, zKeysOf } from '../album/spreads';
import { heroSlotIndex } from './heroSlot';
import { templateTextBox } from './templateTextBox';
import { parseSizeCm, type Template } from '../templates';

// Room around the fitted stage, and under it for the tool bar.
const STAGE_MARGIN = 28;
const TOOLBAR_ROOM = 40;
const MIN_BOX = 10;
// Frames are never drawn smaller than this, whatever their rectangle says.
const MIN_FRAME_PX = 4;
// The "100%" zoom: 96 pixels per inch.
const PX_PER_INCH = 96;
const ACTUAL_ZOOM_MIN = 0.25;
const ACTUAL_ZOOM_MAX = 6;
const VIEW_ZOOM_MIN = 1;
const VIEW_ZOOM_MAX = 4;

// A zoom that can be drawn: a stored zoom that is not a positive number draws
// at 1, and none is drawn beyond the widest clamp of the actual-size zoom.
const drawableZoom = (zoom: number) =>
  Number.isFinite(zoom) && zoom > 0 ? clamp(zoom, ACTUAL_ZOOM_MIN, ACTUAL_ZOOM_MAX) : 1;

export const clampViewZoom = (zoom: number) =>
  Number.isFinite(zoom) ? clamp(zoom, VIEW_ZOOM_MIN, VIEW_ZOOM_MAX) : VIEW_ZOOM_MIN;

export interface StageFit {
  // The stage at the view zoom.
  W: number;
  H: number;
  // The fitted height before the zoom (what "100%" is measured against).
  fitH: number;
}

// Fits a spread of aspect A into the area less the margins, then applies the zoom.
export function fitStage(areaW: number, areaH: number, aspect: number, viewZoom: number): StageFit {
  const a = Number.isFinite(aspect) && aspect > 0 ? aspect : 2;
  const boxW = Math.max(MIN_BOX, (Number.isFinite(areaW) ? areaW : 0) - 2 * STAGE_MARGIN);
  const boxH = Math.max(MIN_BOX, (Number.isFinite(areaH) ? areaH : 0) - 2 * STAGE_MARGIN - TOOLBAR_ROOM);
  const fitH = boxW / boxH > a ? boxH : boxW / a;
  const zoom = drawableZoom(viewZoom);
  return { W: fitH * a * zoom, H: fitH * zoom, fitH };
}

// The zoom that shows the spread at its printed size; 1 when the size is unknown.
export function actualSizeZoom(spreadHeightCm: number | null | undefined, fittedHeight: number): number {
  if (!spreadHeightCm || !(spreadHeightCm > 0) || !(fittedHeight > 0)) return 1;
  return clamp((spreadHeightCm * PX_PER_INCH) / 2.54 / fittedHeight, ACTUAL_ZOOM_MIN, ACTUAL_ZOOM_MAX);
}

export interface SpreadMeasure {
  pages: number;
  // The spread in centimetres; none when the album size does not parse.
  cm: { w: number; h: number } | null;
  aspect: number;
}

export function measureSpread(
  spread: Pick<Spread, 'isCover' | 'pages'>,
  template: Pick<Template, 'ratioWH'>,
  size: string | null,
): SpreadMeasure {
  const pages = pagesOf(spread, template.ratioWH, size);
  const page = parseSizeCm(size);
  const cm = page ? { w: page.w * pages, h: page.h } : null;
  return { pages, cm, aspect: cm ? cm.w / cm.h : template.ratioWH > 0 ? template.ratioWH : 2 };
}

export interface Geometry extends SpreadMeasure {
  W: number;
  H: number;
  gap: number;
  pad: number;
  innerW: number;
  innerH: number;
  // Slot rectangles by slot index (inner fractions); null for a deleted or incomplete one.
  slots: (Rect | null)[];
  slotCount: number;
  // The hero frame's index, -1 when the layout has none.
  hero: number;
  pxPerCm: number | null;
  halfBorder: number;
}

const isCompleteRect = (r: Partial<Rect> | null | undefined): r is Rect =>
  !!r && [r.x, r.y, r.w, r.h].every((v) => typeof v === 'number' && Number.isFinite(v));

export function spreadGeometry(
  spread: Spread,
  template: Template,
  size: string | null,
  stage: { W: number; H: number },
  borderPt: number,
): Geometry {
  const measure = measureSpread(spread, template, size);
  const { W, H } = stage;
  const pad = (spread.padding ?? 0) * H;
  const gap = (Number.isFinite(spread.margin) ? spread.margin : 0) * H;
  const innerW = W - 2 * pad;
  const innerH = H - 2 * pad;
  const n = template.slots.length;
  const base = effectiveSlotRects(template.slots, spread.slotRects, innerH > 0 ? innerW / innerH : 1);
  const deleted = new Set(spread.deletedSlots ?? []);
  const slots: (Rect | null)[] = [];
  base.forEach((r, i) => (slots[i] = !deleted.has(i) && isCompleteRect(r) ? r : null));
  for (const i of extraFrameIndices(spread, n)) {
    const r = spread.slotRects?.[i];
    slots[i] = !deleted.has(i) && isCompleteRect(r) ? { x: r.x, y: r.y, w: r.w, h: r.h } : null;
  }
  for (let i = 0; i < slots.length; i++) slots[i] ??= null;
  const pxPerCm = measure.cm && H > 0 ? H / measure.cm.h : null;
  const halfBorder = pxPerCm && borderPt > 0 ? (borderPt * PT_TO_CM * pxPerCm) / 2 : 0;
  return {
    ...measure,
    W,
    H,
    gap,
    pad,
    innerW,
    innerH,
    slots,
    slotCount: n,
    hero: heroSlotIndex(slots),
    pxPerCm,
    halfBorder,
  };
}

// A slot rectangle's cell on the stage: the padding taken off, no gap.
export function slotCell(g: Pick<Geometry, 'pad' | 'innerW' | 'innerH'>, r: Rect): Rect {
  return { x: g.pad + r.x * g.innerW, y: g.pad + r.y * g.innerH, w: r.w * g.innerW, h: r.h * g.innerH };
}

// The frame inside its cell: inset by half the gap (the hero frame is not),
// in whatever unit the geometry was made in, without a smallest size.
export function frameBox(g: Pick<Geometry, 'pad' | 'innerW' | 'innerH' | 'gap'>, r: Rect, hero = false): Rect {
  const cell = slotCell(g, r);
  const inset = hero ? 0 : g.gap / 2;
  return { x: cell.x + inset, y: cell.y + inset, w: cell.w - 2 * inset, h: cell.h - 2 * inset };
}

// Where a frame is drawn on the stage: its box, never smaller than a few pixels.
export function slotPx(g: Pick<Geometry, 'pad' | 'innerW' | 'innerH' | 'gap'>, r: Rect, hero = false): Rect {
  const box = frameBox(g, r, hero);
  return { ...box, w: Math.max(MIN_FRAME_PX, box.w), h: Math.max(MIN_FRAME_PX, box.h) };
}

// The inverse of slotPx: a drawn frame back to inner fractions.
export function slotFromPx(g: Pick<Geometry, 'pad' | 'innerW' | 'innerH' | 'gap'>, px: Rect, hero = false): Rect {
  const inset = hero ? 0 : g.gap / 2;
  const iw = g.innerW > 0 ? g.innerW : 1;
  const ih = g.innerH > 0 ? g.innerH : 1;
  return {
    x: (px.x - inset - g.pad) / iw,
    y: (px.y - inset - g.pad) / ih,
    w: (px.w + 2 * inset) / iw,
    h: (px.h + 2 * inset) / ih,
  };
}

// Every layer key of the shown spread in default order (deleted frames left out).
export function defaultKeysOf(spread: Spread, g: Pick<Geometry, 'slots'>, template: Template): string[] {
  return zKeysOf(spread, g.slots.length, template.texts.length);
}

// The unrotated box of a layer in stage pixels, and the point it turns about.
export interface LayerPlacement {
  box: Rect;
  pivot: { x: number; y: number };
  rotDeg: number;
}

export function layerPlacement(
  spread: Spread,
  template: Template,
  size: string | null,
  g: Geometry,
  key: string,
  // Where each template text's ink lies on the background plate, in stage fractions, when found.
  bgInks: readonly (Rect | undefined)[] = [],
): LayerPlacement | null {
  const ref = parseLayerKey(key);
  if (!ref) return null;
  const { W, H } = g;
  if (ref.kind === 's') {
    const r = g.slots[ref.index];
    if (!r) return null;
    const box = slotPx(g, r, g.hero === ref.index);
    return { box, pivot: { x: box.x, y: box.y }, rotDeg: 0 };
  }
  if (ref.kind === 't') {
    const text = template.texts[ref.index];
    const edit = spread.textEdits[ref.index];
    if (!text || edit?.deleted) return null;
    const x = (text.x + (edit?.dx ?? 0)) * W;
    const y = (text.y + (edit?.dy ?? 0)) * H;
    const box = templateTextBox(
      template as TemplateGeometry,
      text as TemplateText,
      edit,
      spread,
      W,
      H,
      bgInks[ref.index],
    );
    return { box, pivot: { x, y }, rotDeg: edit?.rotDeg ?? 0 };
  }
  // Added texts, typos and elements keep their boxes in spread fractions.
  const f = layerBoxOf(spread, size, key, H > 0 ? W / H : 2, H);
  if (!f) return null;
  const box = { x: f.x * W, y: f.y * H, w: Math.max(4, f.w * W), h: Math.max(4, f.h * H) };
  const item =
    ref.kind === 'a'
      ? spread.addedTexts.find((t) => t.id === ref.id)
      : ref.kind === 'y'
        ? spread.typos.find((t) => t.id === ref.id)
        : spread.elements?.find((e) => e.id === ref.id);
  return { box, pivot: { x: box.x, y: box.y }, rotDeg: item?.rotDeg ?? 0 };
}

// The axis-aligned box around a placement turned about its pivot.
export function boundsOf(p: LayerPlacement): Rect {
  const turn = ((p.rotDeg % 360) + 360) % 360;
  if (turn < 0.01 || 360 - turn < 0.01) return p.box;
  const a = (p.rotDeg * Math.PI) / 180;
  const cos = Math.cos(a);
  const sin = Math.sin(a);
  const { x, y, w, h } = p.box;
  const corners = [
    [x, y],
    [x + w, y],
    [x + w, y + h],
    [x, y + h],
  ].map(([cx, cy]) => {
    const dx = cx - p.pivot.x;
    const dy = cy - p.pivot.y;
    return [p.pivot.x + dx * cos - dy * sin, p.pivot.y + dx * sin + dy * cos];
  });
  const xs = corners.map((c) => c[0]);
  const ys = corners.map((c) => c[1]);
  const left = Math.min(...xs);
  const top = Math.min(...ys);
  return { x: left, y: top, w: Math.max(...xs) - left, h: Math.max(...ys) - top };
}

export const insetRect = (r: Rect, e: number): Rect => ({ x: r.x + e, y: r.y + e, w: r.w - 2 * e, h: r.h - 2 * e });
