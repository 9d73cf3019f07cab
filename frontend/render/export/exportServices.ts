// The export pipeline's services from the page's own modules.
import { useAlbum } from '../../album/store';
import type { Spread } from '../../album/model';
import { khoEnabled, ensureKhoItems, khoErrorText } from '../../library/khoClient';
import { ensureAlbumFonts } from '../../library/fonts';
import { completeLibraryLayout, ensureTemplateTextParts } from '../../library/templateLoader';
import { dropExportImages, returnExportImages } from '../../shared/imageCache';
import { upload } from '../../host';
import { discardExportParts, writeExportPdf, writeExportSpread } from '../../shared/photoCommands';
import { translate } from '../../shared/translate';
import { BLANK_TEMPLATE, getTemplate, type Template } from '../../templates';
import { ProgramFailure } from './exportChecks';
import type { ExportServices, PreparedSpread } from './exportPipeline';
import { resolveHiresBg } from '../hiresBackground';
import { renderSpreadBands, requestSpreadPhotos } from '../renderSpread';
import { ensureSpreadFonts } from '../spreadFonts';

const EXPORT_LABEL = 'Downloading templates for export';

// The album may have changed since the list was taken: the spread's elements
// are read back from the store after its template's elements were brought in step.
function currentElements(spread: Spread): Spread {
  useAlbum.getState().resyncTemplateElements();
  const live = useAlbum.getState().spreads.find((s) => s.id === spread.id);
  if (!live) return spread;
  return { ...spread, elements: live.elements, elementsFrom: live.elementsFrom, zOrder: live.zOrder };
}

async function withTextImages(template: Template): Promise<Template> {
  return ensureTemplateTextParts(template).catch(() => template);
}

/** @internal Read by tests. */
export async function prepareSpread(spread: Spread): Promise<PreparedSpread> {
  // A library layout is drawn with its plates, masks and images, which a scan does not read.
  await completeLibraryLayout(spread.templateId);
  const current = currentElements(spread);
  const template = await withTextImages(getTemplate(current.templateId) ?? BLANK_TEMPLATE);
  await ensureSpreadFonts(template, current).catch(() => []);
  const hiresBg = template.id ? await resolveHiresBg(template) : null;
  return { spread: current, template, hiresBg };
}

// The program's failure text, marked as the program's so the dialog words it as a write failure.
const programFailure = <T>(call: Promise<T>): Promise<T> =>
  call.catch((error: unknown) => {
    throw new ProgramFailure(error instanceof Error ? error.message : String(error));
  });

export const pageExportServices: ExportServices = {
  khoEnabled,
  ensureKhoItems: (kind, ids) => ensureKhoItems(kind, ids, { label: translate(EXPORT_LABEL), quiet: true }),
  khoErrorText,
  ensureAlbumFonts,
  prepareSpread,
  askPhotos: requestSpreadPhotos,
  render: renderSpreadBands,
  uploadRows: (rgba) => programFailure(upload(rgba)),
  writeSpread: (dir, pixels, names, o) => programFailure(writeExportSpread(dir, pixels, names, o)),
  writePdf: (dir, name, pages, dpi, bleedPx) => programFailure(writeExportPdf(dir, name, pages, dpi, bleedPx)),
  discardParts: discardExportParts,
  releasePhotos: dropExportImages,
  returnPhotos: returnExportImages,
};
