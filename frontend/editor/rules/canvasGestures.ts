// Small rules of the canvas gestures, kept pure for testing: the wheel's
// spread steps, the marquee's hits and what they select, and the side of the
// spread a background double click edits.
import type { Rect } from '../../album/model';

const WHEEL_STEP = 40;
const WHEEL_LOCK_MS = 250;

// Adds up wheel deltas into spread steps: +1 down, -1 up, 0 nothing yet.
// The sum carries over between gestures; after a step, wheel events are
// ignored (not added up) for a short while.
export function wheelStepper(lockMs = WHEEL_LOCK_MS, step = WHEEL_STEP) {
  let sum = 0;
  let lockedUntil = -Infinity;
  return (deltaY: number, now: number): -1 | 0 | 1 => {
    if (now < lockedUntil || !Number.isFinite(deltaY)) return 0;
    sum += deltaY;
    if (Math.abs(sum) < step) return 0;
    const sign = sum > 0 ? 1 : -1;
    sum = 0;
    lockedUntil = now + lockMs;
    return sign;
  };
}

const ZOOM_WHEEL_FACTOR = 1.12;

// Ctrl+wheel: in by the factor on wheel up, out on wheel down, within 1 … 4.
export function wheelZoom(zoom: number, deltaY: number): number {
  const base = Number.isFinite(zoom) ? zoom : 1;
  const next = deltaY < 0 ? base * ZOOM_WHEEL_FACTOR : deltaY > 0 ? base / ZOOM_WHEEL_FACTOR : base;
  return Math.min(4, Math.max(1, next));
}

export const MARQUEE_THRESHOLD = 4;

const overlaps = (a: Rect, b: Rect) => a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;

// The band between two points, whichever way it was dragged.
export function bandOf(a: { x: number; y: number }, b: { x: number; y: number }): Rect {
  return { x: Math.min(a.x, b.x), y: Math.min(a.y, b.y), w: Math.abs(a.x - b.x), h: Math.abs(a.y - b.y) };
}

export function marqueeHits(band: Rect, keys: readonly string[], bounds: (key: string) => Rect | null): string[] {
  return keys.filter((key) => {
    const b = bounds(key);
    return !!b && overlaps(b, band);
  });
}

export type MarqueeResult = { kind: 'multi'; keys: string[] } | { kind: 'single'; key: string } | { kind: 'none' };

// What a finished marquee selects: with the modifier the hits join the
// multi-selection; else two or more become it and one is selected by its kind.
export function marqueeSelection(
  hits: readonly string[],
  modifier: boolean,
  multiSel: readonly string[],
): MarqueeResult {
  if (hits.length === 0) return { kind: 'none' };
  if (modifier) return { kind: 'multi', keys: [...new Set([...multiSel, ...hits])] };
  if (hits.length === 1) return { kind: 'single', key: hits[0] };
  return { kind: 'multi', keys: [...hits] };
}

export type BackgroundSide = 'both' | 'left' | 'right';

// The side a background double click edits, from its share of the stage's width.
export function backgroundSideAt(fraction: number): BackgroundSide {
  if (fraction < 0.44) return 'left';
  if (fraction > 0.56) return 'right';
  return 'both';
}

// The change of the spread background for a new colour of one side.
export function backgroundChange(
  side: BackgroundSide,
  color: string,
  current: { color: string; colorB: string },
): { color: string; colorB?: string; split: boolean } {
  if (side === 'left') return { split: true, color, colorB: current.colorB };
  if (side === 'right') return { split: true, color: current.color, colorB: color };
  return { color, split: false };
}
