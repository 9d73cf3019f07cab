// The files of an export: names, page halves, the PDF's pages, and the dated folder.
import { spreadLabel } from './exportRange';

/** "<folder>/Export_<YYYY-MM-DD>" in local time; a separator the folder ends with is not doubled. */
export function exportFolderPath(folder: string, now: Date): string {
  const two = (n: number) => String(n).padStart(2, '0');
  const date = `${now.getFullYear()}-${two(now.getMonth() + 1)}-${two(now.getDate())}`;
  return `${folder.replace(/[\\/]+$/, '')}/Export_${date}`;
}

/** The label of spread i: its name when names are given, else its number from 01. */
export const fileLabel = (i: number, names?: readonly string[]) => names?.[i] ?? spreadLabel(i + 1);

/** Whether a rendered spread becomes two page files. */
const splitsIntoPages = (image: { w: number; h: number }, pageMode: 'spread' | 'page', singlePage: boolean) =>
  pageMode === 'page' && !singlePage && image.w > image.h;

export interface JpegFileOptions {
  prefix: string;
  label: string;
  pageMode: 'spread' | 'page';
  singlePage: boolean;
}

/**
 * One file per spread, or "<label>_1" and "<label>_2" for the left and right half of a split
 * spread (the program cuts it at floor(width / 2)).
 */
export function spreadJpegNames(image: { w: number; h: number }, o: JpegFileOptions): string[] {
  const stem = `${o.prefix}${o.label}`;
  if (!splitsIntoPages(image, o.pageMode, o.singlePage)) return [`${stem}.jpg`];
  return [`${stem}_1.jpg`, `${stem}_2.jpg`];
}

export const pdfFileName = (prefix: string) => `${prefix}album.pdf`;

/**
 * How many files an export of these spreads writes: the JPEGs (two for a spread of two
 * pages split into single pages), and the one PDF.
 */
export function exportFileCount(
  spreads: readonly { isCover?: boolean; pages?: 1 | 2 }[],
  o: { format: 'jpg' | 'pdf' | 'both'; pageMode: 'spread' | 'page'; singlePage: boolean },
): number {
  if (spreads.length === 0) return 0;
  const pdf = o.format === 'jpg' ? 0 : 1;
  if (o.format === 'pdf') return pdf;
  const wide = (s: { isCover?: boolean; pages?: 1 | 2 }) => !(s.isCover && s.pages === 1);
  const jpegs = spreads.reduce(
    (n, s) => n + (splitsIntoPages({ w: wide(s) ? 2 : 1, h: 1 }, o.pageMode, o.singlePage) ? 2 : 1),
    0,
  );
  return jpegs + pdf;
}

/** The hidden whole-spread JPEG that only the PDF is made from; removed once the PDF is written. */
export const pdfPartName = (pdfName: string, i: number) => `.${pdfName}.${i + 1}.jpg`;
