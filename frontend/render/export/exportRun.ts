// One export as the dialog starts it: the checks that stop it before anything
// is written, the run itself, and what it publishes to the album store, which
// the main window shows even after the dialog was closed.
import { useAlbum } from '../../album/store';
import { isSinglePageSize } from '../../templates';
import { fileMtimeMs } from '../../shared/commands';
import { useFonts } from '../../shared/fontStore';
import { translate } from '../../shared/translate';
import { failureText, missingExportFonts, missingExportPhotos, missingExportWarning } from './exportChecks';
import { CANCELLED, exportSpreads, type CancelFlag, type ExportServices } from './exportPipeline';
import type { ExportEntry } from './exportRange';
import { pageExportServices } from './exportServices';
import type { ExportChoices } from './exportSettings';

export type ExportStatus = 'idle' | 'running' | 'done' | 'error';

export interface ExportOutcome {
  status: ExportStatus;
  /** The folder after success, the failure text after an error. */
  result: string;
  warning: string;
}

export interface ExportUi {
  alert(text: string): void;
  confirm(text: string): Promise<boolean> | boolean;
  /** Called once every check has passed, just before the first spread. */
  onStart(total: number): void;
  onProgress(done: number, total: number): void;
}

const fileExists = (path: string) =>
  fileMtimeMs(path).then(
    () => true,
    () => false,
  );

/**
 * Runs the checks and, when they pass, the export. Answers null when a check
 * stopped it (nothing was done), else how it ended.
 */
export async function runExport(
  list: readonly ExportEntry[] | null,
  choices: ExportChoices,
  cancel: CancelFlag,
  ui: ExportUi,
  services: ExportServices = pageExportServices,
): Promise<ExportOutcome | null> {
  if (!choices.folder) {
    ui.alert(translate('Choose a save folder first.'));
    return null;
  }
  if (!list || list.length === 0) {
    ui.alert(translate('Invalid spread range — e.g. 1,2,5-7'));
    return null;
  }
  const album = useAlbum.getState();
  const spreads = list.map((e) => e.spread);
  const photos = await missingExportPhotos(spreads, album.images, fileExists);
  if (
    photos.length > 0 &&
    !(await ui.confirm(
      translate("{n} photos can't be found and will print as empty frames. Export anyway?", { n: photos.length }),
    ))
  )
    return null;
  const fonts = missingExportFonts(spreads, useFonts.getState().index);
  if (
    fonts.length > 0 &&
    !(await ui.confirm(
      translate(
        'These fonts are not on this machine: {names}. The print will use a fallback (serif) for them. Export anyway?',
        { names: fonts.join(', ') },
      ),
    ))
  )
    return null;

  const total = list.length;
  ui.onStart(total);
  album.setExportResult(null);
  album.setExportProgress({ done: 0, total });
  const reported = new Set<string>();
  const reportedArt = new Set<string>();
  try {
    const folder = await exportSpreads(
      spreads,
      album.images,
      album.bgColor,
      {
        format: choices.format,
        dpi: choices.dpi,
        quality: choices.quality,
        prefix: choices.prefix,
        folder: choices.folder,
        size: album.size,
        pageMode: choices.pageMode,
        bleedMm: choices.bleedMm,
        cropMarks: choices.cropMarks,
        borderPt: album.settings.borderPt,
        borderColor: album.settings.borderColor,
        names: list.map((e) => e.label),
        singlePage: isSinglePageSize(album.size),
      },
      cancel,
      services,
      {
        onProgress: (done, all) => {
          ui.onProgress(done, all);
          useAlbum.getState().setExportProgress({ done, total: all });
        },
        onMissing: (what) => reported.add(what),
        onMissingArt: (what) => reportedArt.add(what),
      },
    );
    const warning = missingExportWarning([...reported], [...reportedArt]);
    useAlbum.getState().setExportResult(warning ? { folder, warn: warning } : { folder });
    return { status: 'done', result: folder, warning };
  } catch (error) {
    if (error instanceof Error && error.message === CANCELLED) return { status: 'idle', result: '', warning: '' };
    const text = failureText(error);
    useAlbum.getState().setExportResult({ folder: '', warn: `${translate('Export failed:')} ${text}` });
    return { status: 'error', result: text, warning: '' };
  } finally {
    useAlbum.getState().setExportProgress(null);
  }
}
