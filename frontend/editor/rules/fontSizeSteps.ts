// The font size control's arithmetic: sizes in points over a base size.
import { clamp } from '../../album/lists';

export const FONT_SIZE_PRESETS: readonly number[] = [6, 8, 9, 10, 11, 12, 14, 16, 18, 24, 30, 36, 48, 60, 72];
const FALLBACK_BASE_PT = 15;
const SCALE_MIN = 0.05;
const SCALE_MAX = 8;

const basePtOf = (basePt: number) => (Number.isFinite(basePt) && basePt > 0 ? basePt : FALLBACK_BASE_PT);

// The size shown for a scale, to a tenth of a point.
export const shownPt = (basePt: number, scale: number) =>
  Math.round(basePtOf(basePt) * (Number.isFinite(scale) ? scale : 1) * 10) / 10;

// The scale that gives a size; null for a size that is not positive.
export function scaleForPt(basePt: number, pt: number): number | null {
  if (!(Number.isFinite(pt) && pt > 0)) return null;
  return clamp(pt / basePtOf(basePt), SCALE_MIN, SCALE_MAX);
}

export function stepUp(v: number): number {
  return FONT_SIZE_PRESETS.find((p) => p > v + 0.01) ?? Math.round(v + 1);
}

export function stepDown(v: number): number {
  const below = FONT_SIZE_PRESETS.filter((p) => p < v - 0.01);
  return below.length ? below[below.length - 1] : Math.max(1, Math.round(v - 1));
}

export const presetNear = (v: number) => FONT_SIZE_PRESETS.find((p) => Math.abs(p - v) <= 0.5) ?? null;
