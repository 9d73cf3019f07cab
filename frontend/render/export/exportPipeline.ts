// Turns chosen spreads into print files: store items first, then one spread at
// a time rendered at print resolution, its JPEG write started while the next
// spread renders, and one PDF at the end. The page renders; the program only
// writes bytes, each file whole or not at all.
import type { ImageMeta, Spread } from '../../album/model';
import type { ExportFile } from '../../shared/photoCommands';
import { translate } from '../../shared/translate';
import type { Template } from '../../templates';
import {
  buildPdf,
  bytesToBase64,
  exportFolderPath,
  fileLabel,
  pdfFileName,
  spreadJpegFiles,
  type HalfSplitter,
  type RenderedImage,
} from './exportFiles';
import type { RenderSpreadInput } from '../renderSpread';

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

/** One spread ready to draw: its current content, its template and the full-size background. */
export interface PreparedSpread {
  spread: Spread;
  template: Template;
  hiresBg: string | null;
}

export type KhoKindName = 'layout' | 'typo' | 'element';

/** What the pipeline asks of the rest of the page; tests hand in fakes. */
export interface ExportServices {
  khoEnabled(): boolean;
  ensureKhoItems(kind: KhoKindName, ids: readonly string[]): Promise<readonly { id: string; error: string }[]>;
  khoErrorText(code: string): string;
  ensureAlbumFonts(): Promise<void>;
  /** Loads the spread's library template, text pictures and fonts; never rejects. */
  prepareSpread(spread: Spread): Promise<PreparedSpread>;
  render(input: RenderSpreadInput): Promise<RenderedImage>;
  writeExport(dir: string, files: readonly ExportFile[]): Promise<string>;
  /** Drops the page's copies of these photos once a spread is drawn. */
  releasePhotos(paths: readonly string[]): void;
  split?: HalfSplitter;
  buildPdf?: (images: readonly RenderedImage[], dpi: number) => Promise<Uint8Array>;
  /** Writes the PDF bytes; by default as base64 through `writeExport`. */
  writePdf?: (dir: string, name: string, bytes: Uint8Array) => Promise<string>;
  now?: () => Date;
}

export interface ExportCallbacks {
  onProgress?: (done: number, total: number) => void;
  onMissing?: (what: string) => void;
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

const photoPaths = (spread: Spread, images: readonly ImageMeta[]) => {
  const ids = new Set([spread.bgImageId, ...spread.imageIds].filter(Boolean));
  return images.filter((m) => ids.has(m.id)).map((m) => m.path);
};

/**
 * Exports the spreads in order and answers the output folder. Rejects with
 * "cancelled" when the flag stopped it before a spread, else with the first failure.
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
  const { onProgress, onMissing } = callbacks;
  const wantJpeg = options.format !== 'pdf';
  const wantPdf = options.format !== 'jpg';
  await ensureStoreItems(spreads, services);
  const dir = exportFolderPath(options.folder, (services.now ?? (() => new Date()))());
  const writes: Promise<string>[] = [];
  // The first failed write, seen as soon as it happens, so a folder that cannot
  // be written stops the export at the next spread instead of after all of them.
  let failedWrite: unknown = null;
  const pdfImages: RenderedImage[] = [];
  const total = spreads.length;

  for (let i = 0; i < total; i++) {
    if (cancel.cancelled) throw new Error(CANCELLED);
    if (failedWrite) throw failedWrite;
    onProgress?.(i, total);
    const { spread, template, hiresBg } = await services.prepareSpread(spreads[i]!);
    if (failedWrite) throw failedWrite;
    const paths = photoPaths(spread, images);
    let image: RenderedImage;
    try {
      image = await services.render({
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
        singlePage: options.singlePage,
      });
    } finally {
      services.releasePhotos(paths);
    }
    if (wantJpeg) {
      const files = await spreadJpegFiles(image, {
        prefix: options.prefix,
        label: fileLabel(i, options.names),
        pageMode: options.pageMode,
        singlePage: options.singlePage,
        quality: options.quality,
        split: services.split,
      });
      const write = services.writeExport(dir, files);
      write.catch((error: unknown) => {
        failedWrite ??= error;
      });
      writes.push(write);
    }
    if (wantPdf) pdfImages.push(image);
  }
  onProgress?.(total, total);

  const pdf = wantPdf ? (services.buildPdf ?? buildPdf)(pdfImages, options.dpi) : null;
  // Every JPEG write settles before the answer; the first failure wins and no PDF is written then.
  const settled = await Promise.allSettled(writes);
  const firstFailure = settled.find((r) => r.status === 'rejected');
  if (firstFailure) {
    pdf?.catch(() => undefined);
    throw firstFailure.reason;
  }
  if (!pdf) return dir;
  const bytes = await pdf;
  pdfImages.length = 0;
  const name = pdfFileName(options.prefix);
  if (services.writePdf) return services.writePdf(dir, name, bytes);
  return services.writeExport(dir, [{ name, b64: bytesToBase64(bytes) }]);
}
