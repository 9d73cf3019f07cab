// Photos dropped onto the window from the desktop. The page sees the drag but
// not the files; the program kept their paths and hands them over when asked
// with "kalemo-drop:<id>", in the event "dropped-paths" {id, paths}.
import { albumSession, isAlbumSession } from '../album/albumSwitch';
import type { ImageMeta } from '../shared/records';
import { useAlbum } from '../album/store';
import { invoke, listen } from '../host';
import { translate } from '../shared/translate';
import { importCancelled, importFiles, markImportStart, type ImportEvent } from './importRunner';
import { trackImport } from './importProgress';
import { IMPORT_EXTENSIONS } from './tray';

const DROP_MESSAGE_PREFIX = 'kalemo-drop:';
const DROP_ANSWER_MS = 3000;

// A drag from the desktop carries files or their addresses.
export const isFileDrag = (types: readonly string[] | DOMStringList | null | undefined) => {
  const list = types ? Array.from(types as ArrayLike<string>) : [];
  return list.includes('Files') || list.includes('text/uri-list');
};

const IMAGE_EXTENSIONS = new Set<string>(IMPORT_EXTENSIONS);
/** @internal Read by tests. */
export function isImagePath(path: string): boolean {
  const name = path.slice(path.lastIndexOf('/') + 1);
  const dot = name.lastIndexOf('.');
  return dot > 0 && IMAGE_EXTENSIONS.has(name.slice(dot + 1).toLowerCase());
}

const newDropRequestId = () => Math.random().toString(36).slice(2);

// The paths of the latest drop, or null when the program does not answer in time.
/** @internal Read by tests. */
export async function dropBridgePaths(timeoutMs = DROP_ANSWER_MS): Promise<string[] | null> {
  const id = newDropRequestId();
  let settle: (paths: string[] | null) => void = () => {};
  const answer = new Promise<string[] | null>((resolve) => (settle = resolve));
  let stop: (() => void) | undefined;
  const timer = setTimeout(() => settle(null), timeoutMs);
  try {
    // Listening first, so the answer cannot slip past.
    stop = await listen<{ id: string; paths: unknown }>('dropped-paths', (e) => {
      if (e.payload?.id !== id) return;
      const paths = e.payload.paths;
      settle(Array.isArray(paths) && paths.every((p) => typeof p === 'string') ? paths : null);
    });
    await invoke('plugin:app|post_message', { message: DROP_MESSAGE_PREFIX + id });
    return await answer;
  } catch {
    return null;
  } finally {
    clearTimeout(timer);
    stop?.();
  }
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
