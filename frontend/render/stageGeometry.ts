// The size in pixels of a spread drawn at a resolution, with its bleed, and the
// resolutions that thumbnails and previews are drawn at.
import type { Spread } from '../album/model';
import { pagesOf } from '../album/spreads';
import type { Size2 } from '../templates/sizes';
import { assertCanvasSize } from './canvasLimits';

const CM_PER_INCH = 2.54;
/** Without an album size a spread's long side is taken as 50 cm (landscape) or 35 cm (portrait). */
const LONG_SIDE_CM_WIDE = 50;
const LONG_SIDE_CM_TALL = 35;

export interface StageGeometry {
  /** Trim size in pixels. */
  W: number;
  H: number;
  /** Bleed per side in pixels. */
  B: number;
  /** Scale of the content group so that the trim design covers the bleed. */
  s: number;
  stageW: number;
  stageH: number;
  /** Where the scaled content group sits on the stage. */
  offsetX: number;
  offsetY: number;
  /** The longest side photos are asked for. */
  photoMaxPx: number;
}

const wide = (ratio: number) => ratio >= 1;

export interface StageInput {
  spread: Pick<Spread, 'isCover' | 'pages'>;
  templateRatio: number;
  dpi: number;
  pageCm: Size2 | null;
  bleedCm?: number;
  singlePage?: boolean;
}

/** Throws a message naming the size when the stage is more than a canvas of the web view can hold. */
export function stageGeometry({
  spread,
  templateRatio,
  dpi,
  pageCm,
  bleedCm = 0,
  singlePage = false,
}: StageInput): StageGeometry {
  const pages = singlePage ? 1 : pagesOf(spread, templateRatio, null);
  let W: number;
  let H: number;
  if (pageCm) {
    W = Math.round((dpi * pageCm.w * pages) / CM_PER_INCH);
    H = Math.round((dpi * pageCm.h) / CM_PER_INCH);
  } else {
    const long = Math.round((dpi * (wide(templateRatio) ? LONG_SIDE_CM_WIDE : LONG_SIDE_CM_TALL)) / CM_PER_INCH);
    W = wide(templateRatio) ? long : Math.round(long * templateRatio);
    H = wide(templateRatio) ? Math.round(long / templateRatio) : long;
  }
  const B = Math.round((dpi * bleedCm) / CM_PER_INCH);
  const stageW = W + 2 * B;
  const stageH = H + 2 * B;
  assertCanvasSize(stageW, stageH);
  const s = B > 0 ? Math.max(stageW / W, stageH / H) : 1;
  return {
    W,
    H,
    B,
    s,
    stageW,
    stageH,
    offsetX: (stageW - W * s) / 2,
    offsetY: (stageH - H * s) / 2,
    photoMaxPx: Math.ceil(Math.max(W, H) * s),
  };
}

/** The width in cm of a spread of `pages` pages; the fixed long side without a page size. */
export function spreadWidthCm(pages: number, pageCm: Size2 | null, templateRatio: number): number {
  if (pageCm) return pageCm.w * pages;
  return wide(templateRatio) ? LONG_SIDE_CM_WIDE : LONG_SIDE_CM_TALL;
}

/** The resolution that draws the spread about `widthPx` wide, never below `floorDpi`. */
export const dpiForWidth = (widthPx: number, widthCm: number, floorDpi: number) =>
  Math.max(floorDpi, Math.round((widthPx * CM_PER_INCH) / widthCm));
