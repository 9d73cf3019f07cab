// The album size and photo gap widgets' arithmetic.
import { gapPtToMargin, marginToPt } from '../../album/spreads';

export const PAGE_CM_MIN = 5;
export const PAGE_CM_MAX = 60;
const NO_SIZE_GAP_MAX = 40;

// The largest photo gap in points: 5 % of the page height, at least 1.
export function photoGapMax(size: string | null): number {
  if (!size || gapPtToMargin(1e9, size) === 0) return NO_SIZE_GAP_MAX;
  return Math.max(1, Math.floor(marginToPt(gapPtToMargin(1e9, size), size)));
}

// A custom one-page size: both sides rounded to a tenth of a centimetre and
// within the limits, named like the listed sizes ("27.5x30"); null when not.
export function customSizeId(w: number, h: number): string | null {
  const rw = Math.round(w * 10) / 10;
  const rh = Math.round(h * 10) / 10;
  const ok = (v: number) => Number.isFinite(v) && v >= PAGE_CM_MIN && v <= PAGE_CM_MAX;
  return ok(rw) && ok(rh) ? `${rw}x${rh}` : null;
}
