// The fill of a rectangle that fades a photo out: opaque black up to `start`,
// transparent from `end`, drawn over the photo with "destination-in".
import type { GradientSetting } from '../album/model';
import { clamp } from '../album/lists';

export interface GradientMaskFill {
  fillLinearGradientStartPoint?: { x: number; y: number };
  fillLinearGradientEndPoint?: { x: number; y: number };
  fillLinearGradientColorStops?: (number | string)[];
  fillRadialGradientStartPoint?: { x: number; y: number };
  fillRadialGradientEndPoint?: { x: number; y: number };
  fillRadialGradientStartRadius?: number;
  fillRadialGradientEndRadius?: number;
  fillRadialGradientColorStops?: (number | string)[];
}

const OPAQUE = 'rgba(0,0,0,1)';
const CLEAR = 'rgba(0,0,0,0)';
const num = (v: unknown, fallback: number) => (typeof v === 'number' && Number.isFinite(v) ? v : fallback);

export function gradientMaskFill(gradient: GradientSetting, w: number, h: number): GradientMaskFill {
  const start = clamp(num(gradient.start, 0), 0, 1);
  const end = clamp(num(gradient.end, 1), start + 0.001, 1);
  const stops = [0, OPAQUE, start, OPAQUE, end, CLEAR, 1, CLEAR];
  if (gradient.dir === 'radial') {
    const centre = { x: w / 2, y: h / 2 };
    return {
      fillRadialGradientStartPoint: centre,
      fillRadialGradientEndPoint: centre,
      fillRadialGradientStartRadius: 0,
      fillRadialGradientEndRadius: Math.hypot(w, h) / 2,
      fillRadialGradientColorStops: stops,
    };
  }
  const ends: Record<string, [number, number, number, number]> = {
    up: [0, h, 0, 0],
    right: [0, 0, w, 0],
    left: [w, 0, 0, 0],
  };
  const [x0, y0, x1, y1] = ends[gradient.dir ?? 'down'] ?? [0, 0, 0, h];
  return {
    fillLinearGradientStartPoint: { x: x0, y: y0 },
    fillLinearGradientEndPoint: { x: x1, y: y1 },
    fillLinearGradientColorStops: stops,
  };
}
