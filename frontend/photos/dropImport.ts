// Photos dropped onto the window from the desktop, imported from the paths the
// program kept of the drop.
import { albumSession, isAlbumSession } from '../album/albumSwitch';
import type { ImageMeta } from '../shared/records';
import { useAlbum } from '../album/store';
import { dropBridgePaths } from '../shared/dropBridge';
import { translate } from '../shared/translate';
import { importCancelled, importFiles, markImportStart, type ImportEvent } from './importRunner';
import { trackImport } from './importProgress';
import { IMPORT_EXTENSIONS } from './tray';

const IMAGE_EXTENSIONS = new Set<string>(IMPORT_EXTENSIONS);
/** @internal Read by tests. */
export function isImagePath(path: string): boolean {
  const name = path.slice(path.lastIndexOf('/') + 1);
  const dot = name.lastIndexOf('.');
  return dot > 0 && IMAGE_EXTENSIONS.has(name.slice(dot + 1).toLowerCase());
}

// Imports the photos of the latest drop. `onStart` hears how many photos the
// drop holds before the import begins; a drop without photos does nothing.
// Answers how many photos the drop held, or null when its paths were not had.
/** @internal Read by tests. */
export async function importDroppedFiles(
  onEvent: (event: ImportEvent) => void,
  onStart: (count: number) => void,
): Promise<number | null> {
  markImportStart();
  const paths = await dropBridgePaths();
  if (importCancelled() || !paths) return null;
  const photos = paths.filter(isImagePath);
  if (photos.length === 0) return 0;
  onStart(photos.length);
  await importFiles(photos, onEvent);
  return photos.length;
}

export interface DroppedPhotosOptions {
  // Hears the records that came in, in the order they came, once the import ended.
  onImported?: (records: readonly ImageMeta[]) => void;
  // The drop held no photo.
  onNoPhotos?: () => void;
}

// Dropped photos go to the album open when they were dropped, never to one
// opened while they are read.
export async function importDroppedPhotos(options: DroppedPhotosOptions = {}): Promise<void> {
  const session = albumSession();
  const records: ImageMeta[] = [];
  const progress = trackImport({
    addPhoto: (record) => {
      records.push(record);
      useAlbum.getState().addImages([record]);
    },
  });
  try {
    const count = await importDroppedFiles(progress.onEvent, (n) => progress.show('stage', n));
    progress.endAndReport();
    if (count === 0) options.onNoPhotos?.();
    else if (records.length > 0 && isAlbumSession(session)) options.onImported?.(records);
  } catch (error) {
    progress.end();
    alert(translate('Import dropped images error:') + ' ' + (error instanceof Error ? error.message : String(error)));
  }
}
