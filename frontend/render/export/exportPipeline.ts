// Turns chosen spreads into print files: store items first, then one spread at
// a time rendered at print resolution, its pixels handed to the program, whose
// JPEG encode and write run while the next spread renders (and the program
// decodes the photos of the one after), and one PDF at the end made by the
// program from the written JPEG files. The page renders; the
// program encodes and writes, each file whole or not at all.
import type { Spread } from '../../album/model';
import type { ImageMeta } from '../../shared/records';
import { uploadPieceRows, type SpreadJpegOptions, type UploadedPixels } from '../../shared/photoCommands';
import { translate } from '../../shared/translate';
import type { Template } from '../../templates';
import { exportFolderPath, fileLabel, pdfFileName, pdfPartName, spreadJpegNames } from './exportFiles';
import type { BandSink, PrintSize, RenderSpreadInput } from '../renderSpread';

export type ExportFormat = 'jpg' | 'pdf' | 'both';

export interface ExportOptions {
  format: ExportFormat;
  dpi: number;
  /** JPEG quality in percent, for the rendering and for page halves. */
  quality: number;
  prefix: string;
  /** The folder the user chose; the files go into its dated subfolder. */
  folder: string;
  /** The album size ("30x30"); it gives the page size. */
  size: string | null;
  pageMode: 'spread' | 'page';
  bleedMm?: number;
  cropMarks?: boolean;
  borderPt?: number;
  borderColor?: string;
  /** File label of each spread, in the order of the spreads. */
  names?: readonly string[];
  /** A pixel album: spreads are never split into pages. */
  singlePage: boolean;
}

export interface CancelFlag {
  cancelled: boolean;
}

export const CANCELLED = 'cancelled';
// Spreads whose pixels the program may hold at once: the one being written and the one being drawn.
const MAX_WRITING_SPREADS = 2;

/** One spread ready to draw: its current content, its template and the full-size background. */
export interface PreparedSpread {
  spread: Spread;
  template: Template;
  hiresBg: string | null;
}

type KhoKindName = 'layout' | 'typo' | 'element';

/** What the pipeline asks of the rest of the page; tests hand in fakes. */
export interface ExportServices {
  khoEnabled(): boolean;
  ensureKhoItems(kind: KhoKindName, ids: readonly string[]): Promise<readonly { id: string; error: string }[]>;
  khoErrorText(code: string): string;
  ensureAlbumFonts(): Promise<void>;
  /** Loads the spread's library template, text pictures and fonts; never rejects. */
  prepareSpread(spread: Spread): Promise<PreparedSpread>;
  /** Draws the spread band after band into the sink `open` gives for its size. */
  render(input: RenderSpreadInput, open: (size: PrintSize) => BandSink): Promise<PrintSize>;
  /** Hands the program a band of a spread's rows; answers the id a write takes it by. */
  uploadRows(rgba: Uint8ClampedArray<ArrayBuffer>): Promise<string>;
  /** Encodes the uploaded pixels into the named files: one whole spread, or its two pages. */
  writeSpread(dir: string, pixels: UploadedPixels, names: readonly string[], o: SpreadJpegOptions): Promise<string>;
  /** Makes the PDF from JPEG files in `dir`, a page each, trimmed by the bleed. */
  writePdf(dir: string, name: string, pages: readonly string[], dpi: number, bleedPx: number): Promise<string>;
  /** Removes the files that were written only for the PDF. */
  discardParts(dir: string, names: readonly string[]): Promise<unknown>;
  /** Asks for the photos of a spread about to be drawn, at the sizes its drawing will ask; never rejects. */
  askPhotos(input: RenderSpreadInput): Promise<unknown>;
  /** Drops the page's copies of these photos once a spread is drawn. */
  releasePhotos(paths: readonly string[]): void;
  /** The program gives back its decoded copies of these photos: no spread still to draw shows them. */
  returnPhotos(paths: readonly string[]): Promise<unknown>;
  now?: () => Date;
}

export interface ExportCallbacks {
  onProgress?: (done: number, total: number) => void;
  /** Told a photo that could not be found or loaded. */
  onMissing?: (what: string) => void;
  /** Told the file (or id) of an element, typo or plate that could not be loaded. */
  onMissingArt?: (what: string) => void;
}

async function ensureStoreItems(spreads: readonly Spread[], s: ExportServices): Promise<void> {
  if (!s.khoEnabled()) return;
  const wanted: [KhoKindName, string[]][] = [
    ['layout', spreads.map((sp) => sp.templateId ?? '')],
    ['typo', spreads.flatMap((sp) => (sp.typos ?? []).map((t) => t.typoId))],
    ['element', spreads.flatMap((sp) => (sp.elements ?? []).map((e) => e.elementId))],
  ];
  const failures: { id: string; error: string }[] = [];
  for (const [kind, ids] of wanted) failures.push(...(await s.ensureKhoItems(kind, ids)));
  if (failures.length > 0)
    throw new Error(
      translate("Couldn't download {n} template(s) needed for printing. {why}", {
        n: failures.length,
        why: s.khoErrorText(failures[0]!.error),
      }),
    );
  await s.ensureAlbumFonts().catch(() => undefined);
}

interface SpreadFiles {
  jpegNames: string[];
  pdfPage: string | null;
  /** The names each write makes, one upload of the pixels each. */
  groups: string[][];
}

const photoPaths = (spread: Spread, images: readonly ImageMeta[]) => {
  const ids = new Set([spread.bgImageId, ...spread.imageIds].filter(Boolean));
  return images.filter((m) => ids.has(m.id)).map((m) => m.path);
};

/**
 * Exports the spreads in order and answers the output folder. Rejects with
 * "cancelled" when the flag stopped it (before a spread or before the PDF), else with the first failure.
 */
export async function exportSpreads(
  spreads: readonly Spread[],
  images: readonly ImageMeta[],
  bgColor: string,
  options: ExportOptions,
  cancel: CancelFlag,
  services: ExportServices,
  callbacks: ExportCallbacks = {},
): Promise<string> {
  const { onProgress, onMissing, onMissingArt } = callbacks;
  const wantJpeg = options.format !== 'pdf';
  const wantPdf = options.format !== 'jpg';
  await ensureStoreItems(spreads, services);
  const dir = exportFolderPath(options.folder, (services.now ?? (() => new Date()))());
  const pdfName = pdfFileName(options.prefix);
  const writes: Promise<string>[] = [];
  // Each spread's writes, so the program never holds more than two spreads' pixels:
  // a spread is drawn only once the writes of the spread two before it have settled.
  const writesOfSpread: Promise<string>[][] = [];
  // The first failed write, seen as soon as it happens, so a folder that cannot
  // be written stops the export at the next spread instead of after all of them.
  let failedWrite: unknown = null;
  const pdfPages: string[] = [];
  const parts: string[] = [];
  let bleedPx = 0;
  const total = spreads.length;
  const jpeg = { dpi: options.dpi, quality: options.quality };

  // The files a spread of this size goes into, and which of them each write makes.
  const spreadFiles = (size: PrintSize, i: number): SpreadFiles => {
    const jpegNames = wantJpeg
      ? spreadJpegNames(size, {
          prefix: options.prefix,
          label: fileLabel(i, options.names),
          pageMode: options.pageMode,
          singlePage: options.singlePage,
        })
      : [];
    // A PDF page is the spread's own JPEG file when it is written whole, else a file of its own.
    const pdfPage = !wantPdf ? null : jpegNames.length === 1 ? jpegNames[0]! : pdfPartName(pdfName, i);
    const groups = [jpegNames, pdfPage && !jpegNames.includes(pdfPage) ? [pdfPage] : []].filter((g) => g.length);
    return { jpegNames, pdfPage, groups };
  };
  const renderInput = (spread: Spread, template: Template, hiresBg: string | null): RenderSpreadInput => ({
    spread,
    template,
    images,
    bgColor,
    dpi: options.dpi,
    quality: options.quality,
    size: options.size,
    hiresBg,
    bleedCm: (options.bleedMm ?? 0) / 10,
    cropMarks: options.cropMarks ?? false,
    borderPt: options.borderPt ?? 0,
    borderColor: options.borderColor ?? '#ffffff',
    strict: false,
    onMissing,
    onMissingArt,
    singlePage: options.singlePage,
  });

  const startWrite = (i: number, pixels: UploadedPixels, names: readonly string[]) => {
    const write = services.writeSpread(dir, pixels, names, jpeg);
    write.catch((error: unknown) => {
      failedWrite ??= error;
    });
    writes.push(write);
    (writesOfSpread[i] ??= []).push(write);
  };
  // Files made only for the PDF go once every write has settled, whatever the outcome.
  const dropParts = async () => {
    if (!parts.length) return;
    await Promise.allSettled(writes);
    await services.discardParts(dir, parts).catch(() => undefined);
  };

  // The last spread each photo is drawn on: after it, the program can let the photo go.
  const lastUse = new Map<string, number>();
  spreads.forEach((sp, i) => photoPaths(sp, images).forEach((path) => lastUse.set(path, i)));
  // A spread prepared and its photos asked for, so the program decodes them while the spread before draws.
  const prepareAhead = (i: number) =>
    services.prepareSpread(spreads[i]!).then((prepared) => {
      const input = renderInput(prepared.spread, prepared.template, prepared.hiresBg);
      services.askPhotos(input).catch(() => undefined);
      return input;
    });
  let ahead: Promise<RenderSpreadInput> | null = null;

  try {
    for (let i = 0; i < total; i++) {
      if (cancel.cancelled) throw new Error(CANCELLED);
      if (failedWrite) throw failedWrite;
      onProgress?.(i, total);
      await Promise.allSettled(writesOfSpread[i - MAX_WRITING_SPREADS] ?? []);
      if (failedWrite) throw failedWrite;
      const input = await (ahead ?? prepareAhead(i));
      ahead = null;
      if (failedWrite) throw failedWrite;
      const { spread } = input;
      const paths = photoPaths(spread, images);
      // One spread ahead: the next one's photos are on their way while this one draws, reads back and uploads.
      if (i + 1 < total) ahead = prepareAhead(i + 1);
      const nextPaths = new Set(i + 1 < total ? photoPaths(spreads[i + 1]!, images) : []);
      // The names are known once the spread's size is; each write takes its own upload of every
      // band, posted as the band is read back, so the page holds one band at a time.
      const drawn: { files?: SpreadFiles; bands: Promise<string>[][] } = { bands: [] };
      const open = (size: PrintSize): BandSink => {
        drawn.files = spreadFiles(size, i);
        drawn.bands = drawn.files.groups.map(() => []);
        return {
          rows: uploadPieceRows(size.w, size.h),
          take: (rgba) =>
            drawn.bands.forEach((ids) => {
              const id = services.uploadRows(rgba);
              id.catch(() => undefined);
              ids.push(id);
            }),
        };
      };
      let size: PrintSize;
      try {
        size = await services.render(input, open);
      } catch (error) {
        services.releasePhotos(paths);
        await Promise.allSettled(drawn.bands.flat());
        throw error;
      }
      // The next spread's photos stay: they were asked for already.
      services.releasePhotos(paths.filter((path) => !nextPaths.has(path)));
      const done = paths.filter((path) => lastUse.get(path) === i);
      if (done.length) services.returnPhotos(done).catch(() => undefined);
      const { jpegNames, pdfPage, groups } = drawn.files!;
      const ids = await Promise.all(drawn.bands.map((group) => Promise.all(group)));
      const { w, h } = size;
      bleedPx = size.bleedPx;
      groups.forEach((names, k) => startWrite(i, { ids: ids[k]!, w, h }, names));
      if (pdfPage) {
        pdfPages.push(pdfPage);
        if (!jpegNames.includes(pdfPage)) parts.push(pdfPage);
      }
    }
    onProgress?.(total, total);

    // Every JPEG write settles before the answer; the first failure wins and no PDF is written then.
    const settled = await Promise.allSettled(writes);
    const firstFailure = settled.find((r) => r.status === 'rejected');
    if (firstFailure) throw firstFailure.reason;
    // A cancel during the last spread keeps that spread's files but builds no PDF from them.
    if (cancel.cancelled) throw new Error(CANCELLED);
    if (!wantPdf) return dir;
    return await services.writePdf(dir, pdfName, pdfPages, options.dpi, bleedPx);
  } finally {
    ahead?.catch(() => undefined);
    await dropParts();
  }
}
