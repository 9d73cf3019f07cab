// The maths of the box around several selected layers: its bounds, the live
// move, corner scale and edge stretch while the pointer is down, and the one
// change written to the album at release. Everything here is in stage pixels
// until the release turns it into the fractions the album stores.
import type { Rect as Box } from '../../album/model';
import type { GroupDeltas, GroupScale } from '../../album/selectionActions';

export interface GroupBounds {
  l: number;
  t: number;
  r: number;
  b: number;
}

export interface Travel {
  dx: number;
  dy: number;
}

export interface LiveScale {
  kx: number;
  ky: number;
  ax: number;
  ay: number;
}

export type GroupCorner = 'nw' | 'ne' | 'sw' | 'se';
export type GroupEdge = 'n' | 's' | 'w' | 'e';

// Stage size and the padding (pixels on every side) that frames are measured inside.
export interface GroupStage {
  W: number;
  H: number;
  pad: number;
}

// Pointer travel this small is a click, and a move or a factor this close to nothing is not written.
const CLICK_TRAVEL_PX = 2;
const MIN_MOVE_PX = 2;
const MIN_FACTOR_CHANGE = 0.005;

const clampFactor = (k: number) => Math.min(10, Math.max(0.1, k));

// The smallest rectangle around the members that have a box; none unless at least two have one.
export function groupBounds(boxes: readonly (Box | null | undefined)[]): GroupBounds | null {
  const present = boxes.filter((b): b is Box => !!b);
  if (present.length < 2) return null;
  return {
    l: Math.min(...present.map((b) => b.x)),
    t: Math.min(...present.map((b) => b.y)),
    r: Math.max(...present.map((b) => b.x + b.w)),
    b: Math.max(...present.map((b) => b.y + b.h)),
  };
}

const boxOf = (g: GroupBounds): Box => ({ x: g.l, y: g.t, w: g.r - g.l, h: g.b - g.t });

// Snaps a candidate position of the whole group; answers the snapped top-left corner.
export type GroupSnap = (candidate: Box) => { x: number; y: number };

// The live move for a pointer travel: the group's box moved by it, snapped unless Alt is held.
export function groupMove(bounds: GroupBounds, travel: Travel, alt: boolean, snap?: GroupSnap): Travel {
  const candidate = { ...boxOf(bounds), x: bounds.l + travel.dx, y: bounds.t + travel.dy };
  if (alt || !snap) return travel;
  const at = snap(candidate);
  return { dx: at.x - bounds.l, dy: at.y - bounds.t };
}

// The move at release: a press that barely moved is a click and moves nothing.
export function releasedMove(bounds: GroupBounds, travel: Travel, alt: boolean, snap?: GroupSnap): Travel {
  if (Math.abs(travel.dx) <= CLICK_TRAVEL_PX && Math.abs(travel.dy) <= CLICK_TRAVEL_PX) return { dx: 0, dy: 0 };
  return groupMove(bounds, travel, alt, snap);
}

const CORNERS: Record<GroupCorner, (g: GroupBounds) => [corner: [number, number], anchor: [number, number]]> = {
  nw: (g) => [
    [g.l, g.t],
    [g.r, g.b],
  ],
  ne: (g) => [
    [g.r, g.t],
    [g.l, g.b],
  ],
  sw: (g) => [
    [g.l, g.b],
    [g.r, g.t],
  ],
  se: (g) => [
    [g.r, g.b],
    [g.l, g.t],
  ],
};

// A corner dragged scales the group uniformly about the opposite corner, by
// the ratio of the distances to it, so the group never flips.
export function cornerScale(bounds: GroupBounds, corner: GroupCorner, travel: Travel): LiveScale {
  const [[cx, cy], [ax, ay]] = CORNERS[corner](bounds);
  const length = Math.hypot(cx - ax, cy - ay);
  const k = length === 0 ? 1 : clampFactor(Math.hypot(cx + travel.dx - ax, cy + travel.dy - ay) / length);
  return { kx: k, ky: k, ax, ay };
}

// An edge dragged stretches the group along one axis, the opposite edge held.
export function edgeStretch(bounds: GroupBounds, edge: GroupEdge, travel: Travel): LiveScale {
  const width = bounds.r - bounds.l;
  const height = bounds.b - bounds.t;
  const factor = (size: number, grow: number) => (size === 0 ? 1 : clampFactor((size + grow) / size));
  switch (edge) {
    case 'n':
      return { kx: 1, ky: factor(height, -travel.dy), ax: bounds.l, ay: bounds.b };
    case 's':
      return { kx: 1, ky: factor(height, travel.dy), ax: bounds.l, ay: bounds.t };
    case 'w':
      return { kx: factor(width, -travel.dx), ky: 1, ax: bounds.r, ay: bounds.t };
    case 'e':
      return { kx: factor(width, travel.dx), ky: 1, ax: bounds.l, ay: bounds.t };
  }
}

const inner = ({ W, H, pad }: GroupStage) => ({ w: W - 2 * pad, h: H - 2 * pad });

// The album change of a released move, or none for a move too small to count.
export function moveGroupChange(move: Travel, stage: GroupStage): GroupDeltas | null {
  if (Math.abs(move.dx) <= MIN_MOVE_PX && Math.abs(move.dy) <= MIN_MOVE_PX) return null;
  const { w, h } = inner(stage);
  return {
    slot: { dx: move.dx / w, dy: move.dy / h },
    stage: { dx: move.dx / stage.W, dy: move.dy / stage.H },
  };
}

// The album change of a released corner scale (uniform) or edge stretch, or
// none when the factors are all but 1.
export function scaleGroupChange(scale: LiveScale, stage: GroupStage, uniform: boolean): GroupScale | null {
  if (Math.abs(scale.kx - 1) <= MIN_FACTOR_CHANGE && Math.abs(scale.ky - 1) <= MIN_FACTOR_CHANGE) return null;
  const { w, h } = inner(stage);
  const origins = {
    slot: { ox: (scale.ax - stage.pad) / w, oy: (scale.ay - stage.pad) / h },
    stage: { ox: scale.ax / stage.W, oy: scale.ay / stage.H },
  };
  return uniform
    ? { ...origins, k: clampFactor(scale.kx) }
    : { ...origins, kx: clampFactor(scale.kx), ky: clampFactor(scale.ky) };
}
