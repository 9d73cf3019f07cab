// Wrappers of the photo, export and PSD commands. Each answers the command's
// promise unchanged: a failure reaches the caller with the command's text.
import { invoke } from '../host';
import type { ImageMeta, OutPsd } from './records';

export const pathIds = (paths: readonly string[]) => invoke<string[]>('path_ids', { paths });
export const reloadImage = (path: string) => invoke<ImageMeta>('reload_image', { path });
export const listImageFiles = (path: string) => invoke<string[]>('list_image_files', { path });

/** A spread's pixels the program holds: the upload ids of their pieces in order, and their size. */
export interface UploadedPixels {
  ids: readonly string[];
  w: number;
  h: number;
}

export interface SpreadJpegOptions {
  dpi: number;
  quality: number;
}

// The scheme carries several bodies side by side much faster than one large one, so the pixels
// go in up to this many pieces, none under the least piece. A piece is whole rows of 16 (one
// row of JPEG blocks), so the program encodes each where it lies.
const UPLOAD_PIECES = 8;
const LEAST_UPLOAD_PIECE = 4 << 20;
const BLOCK_ROWS = 16;

/** The rows a piece of a picture `w` pixels wide and `h` rows tall holds (the last may hold fewer). */
export function uploadPieceRows(w: number, h: number): number {
  const rowBytes = w * 4;
  const rows = Math.max(Math.ceil(h / UPLOAD_PIECES), Math.ceil(LEAST_UPLOAD_PIECE / rowBytes));
  return Math.ceil(rows / BLOCK_ROWS) * BLOCK_ROWS;
}

/** Encodes uploaded pixels into `names`: one name for the whole spread, or two for its left and right page. */
export const writeExportSpread = (
  dir: string,
  pixels: UploadedPixels,
  names: readonly string[],
  o: SpreadJpegOptions,
) =>
  invoke<string>('write_export_spread', {
    dir,
    pixels: pixels.ids,
    width: pixels.w,
    height: pixels.h,
    dpi: o.dpi,
    quality: o.quality,
    names,
  });

/** Writes a PDF with a page per JPEG file of `pages` (names in `dir`), trimmed by the bleed. */
export const writeExportPdf = (dir: string, name: string, pages: readonly string[], dpi: number, bleedPx: number) =>
  invoke<string>('write_export_pdf', { dir, name, pages, dpi, bleedPx });
/** Removes JPEG files that were made only for the PDF. */
export const discardExportParts = (dir: string, names: readonly string[]) =>
  invoke<null>('discard_export_parts', { dir, names });
export const writeUserElement = (dir: string, name: string, b64: string) =>
  invoke<string>('write_user_element', { dir, name, b64 });
export const psdExtractLayers = (path: string, outDir: string) =>
  invoke<OutPsd>('psd_extract_layers', { path, outDir });
export const importPsdLayout = (psd: string, outDir: string, id: string) =>
  invoke<number>('import_psd_layout', { psd, outDir, id });
/** Whether the builder folder holds the external build tool; never fails. */
export const resourceBuilderOk = (builderDir: string) => invoke<boolean>('resource_builder_ok', { builderDir });
/** Rebuilds one pack item with the external build tool; answers the tool's result line, or "". */
export const rebuildPackItem = (builderDir: string, kind: string, psd: string, outDir: string, id: string) =>
  invoke<string>('rebuild_pack_item', { builderDir, kind, psd, outDir, id });
