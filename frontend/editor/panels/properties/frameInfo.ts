// What the panel knows of one photo frame of the current spread: its
// rectangle (inner fractions, as the canvas draws it), where it lies on the
// spread in centimetres, the printed photo's box and its resolution.
import { useMemo } from 'react';
import type { Rect, SlotRect, SlotTransform, Spread } from '../../../album/model';
import { useAlbum } from '../../../album/store';
import { frameTurnOf } from '../../../album/slotRects';
import { tplGeomOf } from '../../../album/spreads';
import { frameCellCm, framePrintBox, printGeometry, printPpi } from '../../../render/framePrint';
import { spreadGeometry, type Geometry } from '../../../render/workspaceGeometry';
import { resolveShownSpread } from '../../rules/shownSpread';

export const NO_TRANSFORM: Readonly<SlotTransform> = Object.freeze({ zoom: 1, panX: 0, panY: 0 });

export interface FrameInfo {
  spread: Spread;
  rect: Rect | null;
  // Position and size on the spread (padding taken into account), in centimetres.
  cellCm: Rect | null;
  // The printed photo, in centimetres.
  printCm: Rect | null;
  geometry: Geometry | null;
}

function frameInfoOf(spread: Spread, size: string | null, slot: number): FrameInfo {
  const shown = resolveShownSpread(spread, null, size);
  if (!shown) return { spread, rect: null, cellCm: null, printCm: null, geometry: null };
  const g = printGeometry(spread, shown.template, size);
  const rect = (g ?? spreadGeometry(spread, shown.template, size, { W: 2, H: 1 }, 0)).slots[slot] ?? null;
  return {
    spread,
    rect,
    cellCm: g && frameCellCm(g, slot),
    printCm: g && framePrintBox(g, slot),
    geometry: g,
  };
}

export function useFrameInfo(slot: number): FrameInfo | null {
  const spread = useAlbum((s) => s.spreads[s.currentIndex]);
  const size = useAlbum((s) => s.size);
  return useMemo(() => (spread ? frameInfoOf(spread, size, slot) : null), [spread, size, slot]);
}

// The rectangle to store for a frame: the new box over what the frame keeps
// besides it (its rotation and shape, or the template slot's rotation).
export function rectToStore(
  spread: Spread,
  size: string | null,
  slot: number,
  box: Rect,
  extra: SlotRect = {},
): SlotRect {
  const own = spread.slotRects?.[slot];
  const base: SlotRect = own ? { ...own } : {};
  const designed = tplGeomOf(spread, size)?.slots?.[slot]?.rotDeg;
  if (!own && designed !== undefined) base.rotDeg = designed;
  return { ...base, x: box.x, y: box.y, w: box.w, h: box.h, ...extra };
}

// How far the frame is turned: its own turn, else the template slot's.
export const frameRotDeg = (spread: Spread, size: string | null, slot: number): number =>
  frameTurnOf(spread.slotRects, tplGeomOf(spread, size)?.slots ?? [], slot);

export const ppiOf = (
  photo: { width: number; height: number } | undefined,
  info: FrameInfo | null,
  t: SlotTransform,
) => (photo && info ? printPpi(photo.width, photo.height, info.printCm, t) : null);
