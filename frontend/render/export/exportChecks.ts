// What the export dialog knows before it starts: the lab presets and choices,
// the fonts and photos of the chosen spreads that are not on this machine, and
// the warning about photos and artwork the export could not read.
import type { Spread } from '../../album/model';
import type { ImageMeta } from '../../shared/records';
import { albumFontNames, missingAmong } from '../../library/fonts';
import type { ScannedFont } from '../../shared/fontCommands';
import { translate } from '../../shared/translate';

export interface ExportPreset {
  id: 'custom' | 'kalemo';
  label: string;
  dpi: number;
  bleedMm: number;
}

export const EXPORT_PRESETS: readonly ExportPreset[] = [
  { id: 'custom', label: 'Custom…', dpi: 300, bleedMm: 0 },
  { id: 'kalemo', label: 'Kalemo Lab', dpi: 300, bleedMm: 3 },
];
export const EXPORT_DPI_CHOICES = [96, 150, 200, 300, 400, 600] as const;
export const EXPORT_QUALITY_CHOICES = [80, 90, 95, 100] as const;
export const EXPORT_BLEED_CHOICES = [0, 3, 5] as const;

export const presetLabel = (p: ExportPreset) =>
  p.id === 'custom'
    ? translate(p.label)
    : p.label + translate(' · {dpi} DPI · bleed {bleed}mm · sRGB', { dpi: p.dpi, bleed: p.bleedMm });

/** Every font the chosen spreads draw with (rich-text runs and typo texts too) that this machine lacks. */
export const missingExportFonts = (spreads: readonly Spread[], index: readonly ScannedFont[]) =>
  missingAmong(albumFontNames(spreads), index);

/**
 * The photos of the chosen spreads that cannot print: a frame's id without a
 * record, or a recorded file that is no longer there. Asked before anything is
 * rendered, so the user hears of them before a single file is written.
 */
export async function missingExportPhotos(
  spreads: readonly Spread[],
  images: readonly ImageMeta[],
  fileExists: (path: string) => Promise<boolean>,
): Promise<string[]> {
  const byId = new Map(images.map((m) => [m.id, m]));
  const ids = new Set(spreads.flatMap((s) => [s.bgImageId, ...s.imageIds]).filter((id): id is string => !!id));
  const missing: string[] = [];
  const paths: string[] = [];
  for (const id of ids) {
    const meta = byId.get(id);
    if (meta) paths.push(meta.path);
    else missing.push(id);
  }
  const present = await Promise.all([...new Set(paths)].map((p) => fileExists(p).catch(() => false)));
  [...new Set(paths)].forEach((p, i) => {
    if (!present[i]) missing.push(p);
  });
  return missing;
}

const SHOWN_MISSING = 8;
const lastComponent = (path: string) => path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);

// A heading with its count, then the first few names.
function namedList(heading: string, reported: readonly string[]): string {
  const names = reported.slice(0, SHOWN_MISSING).map(lastComponent).join(', ');
  return heading + '\n' + names + (reported.length > SHOWN_MISSING ? ' …' : '');
}

/** The warning after an export that left frames empty or artwork out; empty when it left nothing out. */
export function missingExportWarning(photos: readonly string[], art: readonly string[] = []): string {
  const parts: string[] = [];
  if (photos.length)
    parts.push(
      namedList(
        translate("⚠ {n} photos couldn't be read and are missing from the export (moved or deleted?):", {
          n: photos.length,
        }),
        photos,
      ),
    );
  if (art.length)
    parts.push(
      namedList(
        translate("⚠ {n} elements, typos or plates couldn't be read and are missing from the export:", {
          n: art.length,
        }),
        art,
      ),
    );
  return parts.join('\n');
}

/** A failure text the program answered; the dialog shows it unchanged. */
export class ProgramFailure extends Error {
  override name = 'ProgramFailure';
}

/** The failure as the dialog shows it: a program text unchanged, an error of the page as "Error: message". */
export const failureText = (error: unknown) => (error instanceof ProgramFailure ? error.message : String(error));
