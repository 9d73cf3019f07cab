import type { Rect, SlotRect } from './model';

// Frame rectangles are fractions of the area inside the spread's padding;
// `innerAspect` is that area's width over its height.

const REFLOW_TOLERANCE = 0.04;

type Overrides = Readonly<Record<number, SlotRect>> | undefined;

function overlay<T extends Rect>(slot: T, override: SlotRect): T {
  const merged = { ...slot };
  for (const [field, value] of Object.entries(override))
    if (value !== undefined) (merged as Record<string, unknown>)[field] = value;
  return merged;
}

// The template's frames with the spread's overrides laid over them by index;
// the frames nobody moved snap their near-touching edges onto shared lines.
export function effectiveSlotRects<T extends Rect>(
  slots: readonly T[],
  overrides: Overrides,
  innerAspect: number,
): readonly T[] {
  const pinned = new Set<number>();
  slots.forEach((_, i) => overrides?.[i] && pinned.add(i));
  if (pinned.size === 0 && slots.length < 2) return slots;
  const merged = pinned.size ? slots.map((s, i) => (overrides?.[i] ? overlay(s, overrides[i]) : s)) : slots;
  if (pinned.size === slots.length || slots.length < 2) return merged;
  return snapSlotEdges(merged, innerAspect, REFLOW_TOLERANCE, pinned);
}

const mean = (values: number[]) => values.reduce((a, b) => a + b, 0) / values.length;

/** @internal Read by tests. */
export function snapSlotEdges<T extends Rect>(
  rects: readonly T[],
  innerAspect: number,
  tolerance = REFLOW_TOLERANCE,
  pinned: ReadonlySet<number> = new Set(),
): readonly T[] {
  if (rects.length < 2 || !(innerAspect > 0)) return rects;
  const edges = rects.map(() => ({
    left: [] as number[],
    right: [] as number[],
    top: [] as number[],
    bottom: [] as number[],
  }));
  const lineBetween = (mi: number, bi: number, mEdge: number, bEdge: number) =>
    pinned.has(bi) ? bEdge : pinned.has(mi) ? mEdge : (mEdge + bEdge) / 2;
  rects.forEach((m, mi) =>
    rects.forEach((b, bi) => {
      if (mi === bi) return;
      const hGap = (b.x - (m.x + m.w)) * innerAspect;
      const vOverlap = Math.min(m.y + m.h, b.y + b.h) - Math.max(m.y, b.y);
      if (hGap > 1e-6 && hGap <= tolerance && vOverlap >= 0.5 * Math.min(m.h, b.h)) {
        const line = lineBetween(mi, bi, m.x + m.w, b.x);
        edges[mi].right.push(line);
        edges[bi].left.push(line);
      }
      const vGap = b.y - (m.y + m.h);
      const hOverlap = Math.min(m.x + m.w, b.x + b.w) - Math.max(m.x, b.x);
      if (vGap > 1e-6 && vGap <= tolerance && hOverlap >= 0.5 * Math.min(m.w, b.w)) {
        const line = lineBetween(mi, bi, m.y + m.h, b.y);
        edges[mi].bottom.push(line);
        edges[bi].top.push(line);
      }
    }),
  );
  let changed = false;
  const out = rects.map((r, i) => {
    const e = edges[i];
    if (pinned.has(i) || !(e.left.length || e.right.length || e.top.length || e.bottom.length)) return r;
    const left = e.left.length ? mean(e.left) : r.x;
    const right = e.right.length ? mean(e.right) : r.x + r.w;
    const top = e.top.length ? mean(e.top) : r.y;
    const bottom = e.bottom.length ? mean(e.bottom) : r.y + r.h;
    if (!(right - left > 0) || !(bottom - top > 0)) return r;
    changed = true;
    return { ...r, x: left, y: top, w: right - left, h: bottom - top };
  });
  return changed ? out : rects;
}

const complete = (r: SlotRect | undefined) =>
  !!r && [r.x, r.y, r.w, r.h].every((v) => typeof v === 'number' && Number.isFinite(v));

// After one frame of a template was moved or resized, the others are written
// down where they were shown, so snapping against the moved frame does not
// shift them. Removing an override alone changes nothing.
export function reflowKeepGap(
  slots: readonly Rect[],
  previous: Overrides,
  next: Overrides,
  innerAspect: number,
  deletedSlots: readonly number[] = [],
): Overrides {
  if (!next || next === previous || slots.length < 2) return next;
  const touched = Object.keys(next).some((k) => {
    const i = Number(k);
    return i < slots.length && next[i] !== previous?.[i];
  });
  if (!touched) return next;
  const shown = effectiveSlotRects(slots, previous, innerAspect);
  const deleted = new Set(deletedSlots);
  let out: Record<number, SlotRect> | undefined;
  slots.forEach((_, i) => {
    if (deleted.has(i) || complete(next[i])) return;
    const { x, y, w, h } = shown[i];
    out ??= { ...next };
    out[i] = { x, y, w, h, ...definedFields(next[i]) };
  });
  return out ?? next;
}

function definedFields(r: SlotRect | undefined): SlotRect {
  if (!r) return {};
  return Object.fromEntries(Object.entries(r).filter(([, v]) => v !== undefined)) as SlotRect;
}

// How far a frame is turned about its centre, in degrees: its own turn, else
// its template slot's. The canvas, the print and the panels all read it here.
export function frameTurnOf(overrides: Overrides, slots: readonly object[], index: number): number {
  const turn = overrides?.[index]?.rotDeg ?? (slots[index] as { rotDeg?: unknown } | undefined)?.rotDeg;
  return typeof turn === 'number' && Number.isFinite(turn) ? turn : 0;
}
