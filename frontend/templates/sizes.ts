// Album sizes, their parsing, and which template sizes an album size accepts.

import { ANY_SIZE, SOCIAL_ANY, type Template, type TemplateSize } from './model';

export interface AlbumSize {
  id: string;
  label: string;
  note: string;
}

/** Print sizes: a spread is two pages. */
export const ALBUM_SIZES: readonly AlbumSize[] = [
  { id: '30x30', label: '30 × 30 cm', note: 'Vuông · spread 2 trang' },
  { id: '25x35', label: '25 × 35 cm', note: 'Dọc · spread 2 trang' },
];

/** Pixel sizes: one page per spread. */
export const SOCIAL_SIZES: readonly AlbumSize[] = [
  { id: '1080x1080px', label: 'Instagram · Vuông', note: '1080 × 1080 px' },
  { id: '1080x1350px', label: 'Instagram · Bài đăng dọc', note: '1080 × 1350 px (4:5)' },
  { id: '1080x1920px', label: 'Story / Reel / TikTok', note: '1080 × 1920 px (9:16)' },
  { id: '1200x1200px', label: 'Facebook · Bài đăng', note: '1200 × 1200 px' },
  { id: '1640x924px', label: 'Facebook · Ảnh bìa', note: '1640 × 924 px' },
  { id: '1000x1500px', label: 'Pinterest', note: '1000 × 1500 px (2:3)' },
  { id: '1280x720px', label: 'YouTube · Thumbnail', note: '1280 × 720 px (16:9)' },
];

/** Width over height of photos as cameras take them. */
export const COMMON_PHOTO_ASPECTS: readonly number[] = [2 / 3, 3 / 4, 3 / 2, 4 / 3];

export interface Size2 {
  w: number;
  h: number;
}

const PX_SIZE = /^(\d+(?:\.\d+)?)x(\d+(?:\.\d+)?)px$/i;
const CM_SIZE = /^(\d+(?:\.\d+)?)x(\d+(?:\.\d+)?)$/;
const PX_PER_CM = 96 / 2.54;

export function isSinglePageSize(size: string | null | undefined): boolean {
  return !!size && size.trim().toLowerCase().endsWith('px');
}

function positive(w: number, h: number): Size2 | null {
  return w > 0 && h > 0 ? { w, h } : null;
}

export function parseSizePx(size: string | null | undefined): Size2 | null {
  const m = PX_SIZE.exec((size ?? '').trim());
  return m ? positive(Number(m[1]), Number(m[2])) : null;
}

/** The size of one page in centimetres; pixel sizes at 96 pixels per inch. */
export function parseSizeCm(size: string | null | undefined): Size2 | null {
  const px = parseSizePx(size);
  if (px) return { w: px.w / PX_PER_CM, h: px.h / PX_PER_CM };
  const m = CM_SIZE.exec((size ?? '').trim());
  return m ? positive(Number(m[1]), Number(m[2])) : null;
}

/** The area a template covers in centimetres: one page, or two side by side. */
export function spreadCmFor(template: Pick<Template, 'ratioWH'>, size: string): Size2 | null {
  const page = parseSizeCm(size);
  if (!page) return null;
  if (isSinglePageSize(size)) return page;
  const ratio = template.ratioWH || 2;
  return ratio >= 1 ? { w: 2 * page.w, h: page.h } : page;
}

const CATEGORY_SIZE = /(\d{2,4})\s*[x×]\s*(\d{2,4})(px)?/i;

/** The album size a library category names ("Cưới 30x30" → "30x30"), "social", or null. */
export function categorySize(category: string | null | undefined): TemplateSize | null {
  const text = category ?? '';
  const m = CATEGORY_SIZE.exec(text);
  if (m) return `${m[1]}x${m[2]}${m[3] ? 'px' : ''}`;
  if (text.trim().toLowerCase().startsWith('social')) return SOCIAL_ANY;
  return null;
}

const COVER_CATEGORY = /^(cover|bia|bìa)/i;

/** Whether a library category holds covers ("Bìa 30x30", "COVER-25x35"); names from disk may be decomposed. */
export function isCoverCat(category: string): boolean {
  return COVER_CATEGORY.test(category.normalize('NFC'));
}

export function sizeFits(templateSize: string | null | undefined, albumSize: string | null | undefined): boolean {
  if (!templateSize || !albumSize || templateSize === ANY_SIZE || templateSize === albumSize) return true;
  return templateSize === SOCIAL_ANY && isSinglePageSize(albumSize);
}
