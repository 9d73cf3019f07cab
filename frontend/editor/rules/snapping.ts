// Snapping of moved, resized and drawn boxes onto the page's quarter lines,
// the ruler guides, the other layers' edges and centres, and (for photo
// frames) the places that repeat the spread's gap; and the distance badges
// that measure the gaps around a moving box. All in stage pixels.
import type { Rect } from '../../album/model';

export const SNAP_GROUP_KEY = '__group';

interface SnapTarget {
  p: number;
  page?: boolean;
  // Gap targets: "lo" is where a moving frame's high edge should lie, "hi" its low edge.
  side?: 'lo' | 'hi';
}

export interface SnapGuides {
  v: SnapTarget[];
  h: SnapTarget[];
}

// What the snapping sees of the shown spread.
export interface SnapScene {
  W: number;
  H: number;
  gap: number;
  halfBorder: number;
  pxPerCm: number | null;
  pages: number;
  // Ruler guides in fractions of the stage.
  guides: { v: readonly number[]; h: readonly number[] };
  // Layer keys in default order, deleted frames left out.
  keys: readonly string[];
  hidden: ReadonlySet<string>;
  bounds(key: string): Rect | null;
  snapBox(key: string): Rect | null;
  multiSel: readonly string[];
  selectedSlot: number | null;
  altHeld: boolean;
}

const PLAIN_REACH = 6;
const GAP_REACH = 10;
const GAP_BONUS = 3;
const DRAWN_REACH = 7;
const MIN_FRAME = 24;
const MIN_GAP_FOR_TARGETS = 0.5;
const MIN_BADGE_GAP = 2;

const isSlotKey = (key: string) => /^s\d+$/.test(key);
const movingSet = (moving: string | readonly string[] | null | undefined) =>
  new Set(moving == null ? [] : typeof moving === 'string' ? [moving] : moving);

/** @internal Read by tests. */
export function snapTargets(
  scene: SnapScene,
  moving: string | readonly string[] | null | undefined,
  extra = 0,
): { xs: SnapTarget[]; ys: SnapTarget[] } {
  const M = movingSet(moving);
  const frameMove = [...M].some(isSlotKey);
  const { W, H } = scene;
  const xs: SnapTarget[] = [0, W / 4, W / 2, (3 * W) / 4, W].map((p) => ({ p, page: true }));
  const ys: SnapTarget[] = [0, H / 4, H / 2, (3 * H) / 4, H].map((p) => ({ p, page: true }));
  for (const f of scene.guides.v) xs.push({ p: f * W, page: true });
  for (const f of scene.guides.h) ys.push({ p: f * H, page: true });
  const others = scene.keys.filter((key) => !M.has(key) && !scene.hidden.has(key));
  for (const key of others) {
    const b = scene.snapBox(key);
    if (!b) continue;
    xs.push({ p: b.x }, { p: b.x + b.w / 2 }, { p: b.x + b.w });
    ys.push({ p: b.y }, { p: b.y + b.h / 2 }, { p: b.y + b.h });
  }
  const g = scene.gap;
  if (frameMove && g > MIN_GAP_FOR_TARGETS) {
    for (const key of others) {
      const b = isSlotKey(key) ? scene.bounds(key) : null;
      if (!b) continue;
      xs.push({ p: b.x - g - extra, side: 'lo' }, { p: b.x + b.w + g + extra, side: 'hi' });
      ys.push({ p: b.y - g - extra, side: 'lo' }, { p: b.y + b.h + g + extra, side: 'hi' });
    }
  }
  return { xs, ys };
}

type EdgeKind = 'low' | 'mid' | 'high';

interface Found {
  target: SnapTarget;
  d: number;
  score: number;
}

const accepts = (t: SnapTarget, edge: EdgeKind) =>
  t.side === 'lo' ? edge === 'high' : t.side === 'hi' ? edge === 'low' : true;

// The best target for the given edges, in edge order then target order; the
// first of equal scores stays. `strict` makes the reach an open bound.
function bestTarget(
  edges: readonly { value: number; kind: EdgeKind }[],
  targets: readonly SnapTarget[],
  plainReach: number,
  strict: boolean,
): Found | null {
  let best: Found | null = null;
  for (const edge of edges) {
    for (const target of targets) {
      if (!accepts(target, edge.kind)) continue;
      const d = target.p - edge.value;
      const reach = target.side ? GAP_REACH : plainReach;
      const within = strict ? Math.abs(d) < reach : Math.abs(d) <= reach;
      if (!within) continue;
      const score = Math.abs(d) - (target.side ? GAP_BONUS : 0);
      if (!best || score < best.score) best = { target, d, score };
    }
  }
  return best;
}

export interface MoveSnap {
  x: number;
  y: number;
  v: SnapTarget[];
  h: SnapTarget[];
}

export function snapMove(scene: SnapScene, rect: Rect, moving: string | readonly string[] | null): MoveSnap {
  if (scene.altHeld) return { x: rect.x, y: rect.y, v: [], h: [] };
  const e = typeof moving === 'string' && isSlotKey(moving) ? scene.halfBorder : 0;
  const { xs, ys } = snapTargets(scene, moving, e);
  const edges = (lo: number, size: number) => [
    { value: lo + e, kind: 'low' as const },
    { value: lo + size / 2, kind: 'mid' as const },
    { value: lo + size - e, kind: 'high' as const },
  ];
  const bx = bestTarget(edges(rect.x, rect.w), xs, PLAIN_REACH, false);
  const by = bestTarget(edges(rect.y, rect.h), ys, PLAIN_REACH, false);
  return {
    x: rect.x + (bx?.d ?? 0),
    y: rect.y + (by?.d ?? 0),
    v: bx ? [bx.target] : [],
    h: by ? [by.target] : [],
  };
}

export interface ResizeSnap {
  rect: Rect;
  v: SnapTarget[];
  h: SnapTarget[];
}

function resizeAxis(lo: number, size: number, e: number, targets: SnapTarget[]) {
  const low = bestTarget([{ value: lo + e, kind: 'low' }], targets, PLAIN_REACH, false);
  const high = bestTarget([{ value: lo + size - e, kind: 'high' }], targets, PLAIN_REACH, false);
  let nextLo = lo;
  let nextSize = size;
  if (low) {
    nextLo = low.target.p - e;
    nextSize = lo + size - nextLo;
  }
  if (high) nextSize = high.target.p + e - nextLo;
  const used = [low, high].filter((f): f is Found => !!f).map((f) => f.target);
  return { lo: nextLo, size: Math.max(MIN_FRAME, nextSize), used };
}

export function snapResize(scene: SnapScene, rect: Rect, slotKey: string): ResizeSnap {
  if (scene.altHeld) return { rect, v: [], h: [] };
  const e = scene.halfBorder;
  const { xs, ys } = snapTargets(scene, slotKey, e);
  const x = resizeAxis(rect.x, rect.w, e, xs);
  const y = resizeAxis(rect.y, rect.h, e, ys);
  return { rect: { x: x.lo, y: y.lo, w: x.size, h: y.size }, v: x.used, h: y.used };
}

// A drawn frame: its edges move onto the nearest lines; no guides are shown.
export function snapDrawn(scene: SnapScene, rect: Rect): Rect {
  const moving = scene.selectedSlot === null ? null : `s${scene.selectedSlot}`;
  const { xs, ys } = snapTargets(scene, moving, 0);
  const nearest = (value: number, kind: EdgeKind, targets: SnapTarget[]) =>
    bestTarget([{ value, kind }], targets, DRAWN_REACH, true);
  const axis = (lo: number, size: number, targets: SnapTarget[]) => {
    // The far edge is tried only when the near edge found nothing, so a
    // frame already on a line keeps that edge and changes its size instead.
    const low = nearest(lo, 'low', targets);
    const high = low ? null : nearest(lo + size, 'high', targets);
    const nextLo = low ? low.target.p : high ? high.target.p - size : lo;
    const far = nearest(nextLo + size, 'high', targets);
    const nextSize = (far ? far.target.p : nextLo + size) - nextLo;
    return { lo: nextLo, size: nextSize > MIN_FRAME ? nextSize : size };
  };
  const x = axis(rect.x, rect.w, xs);
  const y = axis(rect.y, rect.h, ys);
  return { x: x.lo, y: y.lo, w: x.size, h: y.size };
}

export interface DistanceBadge {
  left: number;
  top: number;
  text: string;
  line: { x1: number; y1: number; x2: number; y2: number };
}

const centimetreText = (px: number, pxPerCm: number) => (px / pxPerCm).toFixed(1).replace('.', ',');

const overlapsX = (a: Rect, b: Rect) => a.x < b.x + b.w && b.x < a.x + a.w;
const overlapsY = (a: Rect, b: Rect) => a.y < b.y + b.h && b.y < a.y + a.h;

export function distanceBadges(scene: SnapScene, rect: Rect | null, key: string | null): DistanceBadge[] {
  const pxPerCm = scene.pxPerCm;
  if (!rect || !key || !pxPerCm) return [];
  const e = isSlotKey(key) ? scene.halfBorder : 0;
  const r = { x: rect.x + e, y: rect.y + e, w: rect.w - 2 * e, h: rect.h - 2 * e };
  const excluded = new Set(key === SNAP_GROUP_KEY ? scene.multiSel : [key]);
  const sideOf = (b: Rect) => (scene.pages === 2 && b.x + b.w / 2 >= scene.W / 2 ? 1 : 0);
  const side = sideOf(r);
  const neighbours: Rect[] = [];
  for (const k of scene.keys) {
    if (excluded.has(k) || scene.hidden.has(k)) continue;
    const b = scene.snapBox(k);
    if (b && sideOf(b) === side) neighbours.push(b);
  }
  const badges: DistanceBadge[] = [];
  // Above and below: the boxes that share some of r's width, top to bottom.
  const column = [r, ...neighbours.filter((b) => overlapsX(b, r))].sort((a, b) => a.y - b.y);
  for (let i = 1; i < column.length; i++) {
    const a = column[i - 1];
    const b = column[i];
    const gap = b.y - (a.y + a.h);
    if (gap <= MIN_BADGE_GAP) continue;
    const x = (Math.max(a.x, b.x) + Math.min(a.x + a.w, b.x + b.w)) / 2;
    badges.push({
      left: x,
      top: a.y + a.h + gap / 2,
      text: centimetreText(gap, pxPerCm),
      line: { x1: x, y1: a.y + a.h, x2: x, y2: b.y },
    });
  }
  const row = [r, ...neighbours.filter((b) => overlapsY(b, r))].sort((a, b) => a.x - b.x);
  for (let i = 1; i < row.length; i++) {
    const a = row[i - 1];
    const b = row[i];
    const gap = b.x - (a.x + a.w);
    if (gap <= MIN_BADGE_GAP) continue;
    const y = (Math.max(a.y, b.y) + Math.min(a.y + a.h, b.y + b.h)) / 2;
    badges.push({
      left: a.x + a.w + gap / 2,
      top: y,
      text: centimetreText(gap, pxPerCm),
      line: { x1: a.x + a.w, y1: y, x2: b.x, y2: y },
    });
  }
  return badges;
}
