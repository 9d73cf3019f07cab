// Quick pictures of a spread from display images: previews at a wanted width
// and the thumbnails of the pages strip.
import type { Spread } from '../album/model';
import type { ImageMeta } from '../shared/records';
import { pagesOf } from '../album/spreads';
import { completeLayoutForDrawing } from '../library/layoutCompletion';
import { getDisplayImage } from '../shared/imageCache';
import { BLANK_TEMPLATE, getTemplate, parseSizeCm } from '../templates';
import { renderSpread, type RenderedSpread } from './renderSpread';
import { ensureSpreadFonts } from './spreadFonts';
import { setThumbRenderer, type ThumbInputs } from './spreadThumbs';
import { dpiForWidth, spreadWidthCm } from './stageGeometry';

export interface SpreadImageOptions {
  images: readonly ImageMeta[];
  bgColor: string;
  /** The album size; it gives the page size. */
  size: string | null;
  borderPt: number;
  borderColor: string;
  /** Wanted output width in pixels. */
  targetW: number;
  singlePage?: boolean;
  /** Lowest resolution drawn at, so that small pictures keep legible detail. */
  floorDpi?: number;
  /** Thumbnails: numbered stand-ins in empty frames, photos from the records' own thumbnails, encoded at `targetW`. */
  thumbnail?: boolean;
}

const PREVIEW_QUALITY = 82;
const THUMB_QUALITY = 78;
const PREVIEW_FLOOR_DPI = 72;
const THUMB_FLOOR_DPI = 96;

export async function renderSpreadImage(spread: Spread, options: SpreadImageOptions): Promise<RenderedSpread> {
  // A library layout is drawn with its plates, masks and images, which its scan does not read.
  await completeLayoutForDrawing(spread.templateId);
  const template = (spread.templateId ? getTemplate(spread.templateId) : undefined) ?? BLANK_TEMPLATE;
  const pages = options.singlePage ? 1 : pagesOf(spread, template.ratioWH, null);
  const widthCm = spreadWidthCm(pages, parseSizeCm(options.size), template.ratioWH);
  await ensureSpreadFonts(template, spread);
  return renderSpread({
    spread,
    template,
    images: options.images,
    bgColor: options.bgColor,
    dpi: dpiForWidth(options.targetW, widthCm, options.floorDpi ?? PREVIEW_FLOOR_DPI),
    quality: options.thumbnail ? THUMB_QUALITY : PREVIEW_QUALITY,
    size: options.size,
    borderPt: options.borderPt,
    borderColor: options.borderColor,
    // Display images are one size for every preview; the asked size does not matter.
    imageSource: options.thumbnail ? recordThumbs(options.images) : (path) => getDisplayImage(path),
    strict: false,
    singlePage: options.singlePage,
    placeholders: options.thumbnail,
    // The floor keeps sizes in proportion (text and line floors are in pixels); the
    // picture itself need not be larger than asked.
    maxOutputW: options.thumbnail ? options.targetW : undefined,
  });
}

// A photo's own small thumbnail; a photo without one fails to load and leaves its frame empty.
function recordThumbs(images: readonly ImageMeta[]) {
  const byPath = new Map(images.map((m) => [m.path, m.thumb]));
  return async (path: string) => {
    const thumb = byPath.get(path);
    if (!thumb) throw new Error(`no thumbnail: ${path}`);
    return thumb;
  };
}

/** @internal Read by tests and benchmarks. */
export const renderThumbnail = (spread: Spread, inputs: ThumbInputs) =>
  renderSpreadImage(spread, { ...inputs, targetW: inputs.width, floorDpi: THUMB_FLOOR_DPI, thumbnail: true }).then(
    (r) => r.dataUrl,
  );

/** Lets the pages strip draw its thumbnails with this renderer. */
export const bindSpreadThumbs = () => setThumbRenderer(renderThumbnail);
