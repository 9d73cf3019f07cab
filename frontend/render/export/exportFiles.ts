// The files of an export: names, page halves, the PDF, and the dated folder.
import { PDFDocument } from 'pdf-lib';
import type { ExportFile } from '../../shared/photoCommands';
import { spreadLabel } from './exportRange';

export interface RenderedImage {
  dataUrl: string;
  w: number;
  h: number;
}

const PT_PER_INCH = 72;

/** The base64 text of a data URL: everything after its first comma. */
export const dataUrlBase64 = (dataUrl: string) => dataUrl.slice(dataUrl.indexOf(',') + 1);

/** "<folder>/Export_<YYYY-MM-DD>" in local time; a separator the folder ends with is not doubled. */
export function exportFolderPath(folder: string, now: Date): string {
  const two = (n: number) => String(n).padStart(2, '0');
  const date = `${now.getFullYear()}-${two(now.getMonth() + 1)}-${two(now.getDate())}`;
  return `${folder.replace(/[\\/]+$/, '')}/Export_${date}`;
}

/** The label of spread i: its name when names are given, else its number from 01. */
export const fileLabel = (i: number, names?: readonly string[]) => names?.[i] ?? spreadLabel(i + 1);

/** Whether a rendered spread becomes two page files. */
export const splitsIntoPages = (
  image: Pick<RenderedImage, 'w' | 'h'>,
  pageMode: 'spread' | 'page',
  singlePage: boolean,
) => pageMode === 'page' && !singlePage && image.w > image.h;

export type HalfSplitter = (dataUrl: string, quality: number) => Promise<[string, string]>;

export interface JpegFileOptions {
  prefix: string;
  label: string;
  pageMode: 'spread' | 'page';
  singlePage: boolean;
  quality: number;
  split?: HalfSplitter;
}

/** One file per spread, or "<label>_1" and "<label>_2" for the two halves of a split spread. */
export async function spreadJpegFiles(image: RenderedImage, o: JpegFileOptions): Promise<ExportFile[]> {
  const stem = `${o.prefix}${o.label}`;
  if (!splitsIntoPages(image, o.pageMode, o.singlePage))
    return [{ name: `${stem}.jpg`, b64: dataUrlBase64(image.dataUrl) }];
  const [left, right] = await (o.split ?? splitSpreadHalves)(image.dataUrl, o.quality);
  return [
    { name: `${stem}_1.jpg`, b64: dataUrlBase64(left) },
    { name: `${stem}_2.jpg`, b64: dataUrlBase64(right) },
  ];
}

function loadImage(url: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.onload = () => resolve(img);
    img.onerror = () => reject(new Error('The spread image could not be split'));
    img.src = url;
  });
}

function cut(img: HTMLImageElement, x: number, w: number, quality: number): string {
  const canvas = document.createElement('canvas');
  canvas.width = w;
  canvas.height = img.naturalHeight;
  const ctx = canvas.getContext('2d');
  if (!ctx) throw new Error('The spread image could not be split');
  ctx.drawImage(img, x, 0, w, img.naturalHeight, 0, 0, w, img.naturalHeight);
  const url = canvas.toDataURL('image/jpeg', quality / 100);
  // Frees the canvas memory now rather than at the next collection.
  canvas.width = canvas.height = 0;
  return url;
}

/** Left and right halves meeting at floor(width / 2), each at full height. */
export async function splitSpreadHalves(dataUrl: string, quality: number): Promise<[string, string]> {
  const img = await loadImage(dataUrl);
  const a = Math.floor(img.naturalWidth / 2);
  return [cut(img, 0, a, quality), cut(img, a, img.naturalWidth - a, quality)];
}

/** Page size in points of an image of w × h pixels at dpi. */
export const pdfPageSize = (w: number, h: number, dpi: number) => ({
  width: (w / dpi) * PT_PER_INCH,
  height: (h / dpi) * PT_PER_INCH,
});

export function base64ToBytes(b64: string): Uint8Array {
  const text = atob(b64);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return bytes;
}

const CHUNK = 32_768;

export function bytesToBase64(bytes: Uint8Array): string {
  const pieces: string[] = [];
  for (let i = 0; i < bytes.length; i += CHUNK)
    pieces.push(String.fromCharCode(...bytes.subarray(i, Math.min(i + CHUNK, bytes.length))));
  return btoa(pieces.join(''));
}

/** One page per spread, each JPEG embedded as it is and drawn over its whole page. */
export async function buildPdf(images: readonly RenderedImage[], dpi: number): Promise<Uint8Array> {
  const doc = await PDFDocument.create();
  doc.setProducer('Kalemo Folio');
  doc.setCreator('Kalemo Folio');
  for (const image of images) {
    const jpeg = await doc.embedJpg(base64ToBytes(dataUrlBase64(image.dataUrl)));
    const { width, height } = pdfPageSize(image.w, image.h, dpi);
    const page = doc.addPage([width, height]);
    page.drawImage(jpeg, { x: 0, y: 0, width, height });
  }
  return doc.save();
}

export const pdfFileName = (prefix: string) => `${prefix}album.pdf`;
