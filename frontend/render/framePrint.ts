// A photo frame as it is printed: the spread's geometry laid out in
// centimetres, so the properties panel, the photo's information rows and the
// canvas badge read one box. Frame rectangles are fractions of the area
// inside the padding; the printed photo is that cell less half the photo gap
// on each side (not for the hero frame), exactly as the canvas draws it.
import type { Rect, SlotTransform, Spread } from '../album/model';
import type { Template } from '../templates';
import { effectivePpi } from './slotPlacement';
import { frameBox, slotCell, spreadGeometry, type Geometry } from './workspaceGeometry';

/** @internal Read by tests. */
export const CM_PER_INCH = 2.54;

// The spread's geometry with centimetres as its unit; none without a print size.
export function printGeometry(spread: Spread, template: Template, size: string | null): Geometry | null {
  const probe = spreadGeometry(spread, template, size, { W: 1, H: 1 }, 0);
  if (!probe.cm || !(probe.cm.w > 0 && probe.cm.h > 0)) return null;
  return spreadGeometry(spread, template, size, { W: probe.cm.w, H: probe.cm.h }, 0);
}

// Where a frame lies on the spread, in centimetres from the spread's top left
// corner: its cell with the padding taken into account, no gap.
export function frameCellCm(g: Geometry, index: number): Rect | null {
  const r = g.slots[index];
  return r ? slotCell(g, r) : null;
}

// The inverse of frameCellCm: centimetres on the spread back to inner fractions.
export function frameFromCellCm(g: Pick<Geometry, 'pad' | 'innerW' | 'innerH'>, cm: Rect): Rect | null {
  if (!(g.innerW > 0 && g.innerH > 0)) return null;
  return {
    x: (cm.x - g.pad) / g.innerW,
    y: (cm.y - g.pad) / g.innerH,
    w: cm.w / g.innerW,
    h: cm.h / g.innerH,
  };
}

// The printed photo's box in centimetres; none for a frame that is not there
// or has no area left once the gap is taken off.
export function framePrintBox(g: Geometry, index: number): Rect | null {
  const r = g.slots[index];
  if (!r) return null;
  const box = frameBox(g, r, g.hero === index);
  return box.w > 0 && box.h > 0 ? box : null;
}

// The photo's pixels per inch of print in a box measured in centimetres,
// whole; none when the photo or the box has no size.
export function printPpi(photoW: number, photoH: number, boxCm: Rect | null, t: SlotTransform): number | null {
  if (!boxCm) return null;
  const ppi = effectivePpi(CM_PER_INCH, photoW, photoH, boxCm, t);
  return ppi === null ? null : Math.round(ppi);
}
