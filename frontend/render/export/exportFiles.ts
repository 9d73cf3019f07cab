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

/** The hidden whole-spread JPEG that only the PDF is made from; removed once the PDF is written. */
export const pdfPartName = (pdfName: string, i: number) => `.${pdfName}.${i + 1}.jpg`;
