// Bringing a pack folder in step with the published pack of its kind, then
// using that folder as the kind's library, as if the user had picked it.
import { loadElementFolder, loadLayoutLibrary, loadTypoLibrary } from '../library/libraryItems';
import type { PackSyncEvent } from '../shared/records';
import { translate } from '../shared/translate';
import { packsFolder, type PackKind } from './libraryFolders';
import { setElementFolder, setLayoutLibraryFolder, setTypoLibraryFolder } from '../shared/legacyLibraryFolders';

export type { PackKind };

/** One run of the back end's pack sync into `dest`, reporting on `onEvent`. */
export type PackSyncRun = (
  releaseUrl: string,
  dest: string,
  onEvent: (event: PackSyncEvent) => void,
) => Promise<unknown>;

export interface PackDownloadResult {
  downloaded: number;
  removed: number;
  kept: number;
  version: string;
}

export type PackProgress = (done: number, total: number) => void;

const LOADERS: Record<PackKind, { load: (dir: string) => Promise<number>; remember: (dir: string) => void }> = {
  layout: { load: loadLayoutLibrary, remember: setLayoutLibraryFolder },
  typo: { load: loadTypoLibrary, remember: setTypoLibraryFolder },
  element: { load: loadElementFolder, remember: setElementFolder },
};

/**
 * Downloads what changed in the pack of `kind` from `releaseUrl` into its pack
 * folder, then scans that folder into the library and remembers it. A failure
 * of the sync or of the scan rejects with its text; the remembered folder then
 * stays as it was.
 */
export async function downloadPack(
  sync: PackSyncRun,
  releaseUrl: string,
  kind: PackKind,
  progress: PackProgress,
): Promise<PackDownloadResult> {
  const dest = await packsFolder(kind);
  // One download into a folder at a time: two would mix their files.
  if (downloadsRunning.has(dest)) throw new Error(translate('A pack download into this folder is already running.'));
  downloadsRunning.add(dest);
  try {
    return await syncAndLoad(sync, releaseUrl, kind, dest, progress);
  } finally {
    downloadsRunning.delete(dest);
  }
}

const downloadsRunning = new Set<string>();

async function syncAndLoad(
  sync: PackSyncRun,
  releaseUrl: string,
  kind: PackKind,
  dest: string,
  progress: PackProgress,
): Promise<PackDownloadResult> {
  let result: PackDownloadResult | null = null;
  await sync(releaseUrl, dest, (event) => {
    if (event.kind === 'started') progress(0, event.total);
    else if (event.kind === 'file') progress(event.done, event.total);
    else result = { downloaded: event.downloaded, removed: event.removed, kept: event.kept, version: event.version };
  });
  // A sync that answers without its closing report still left a consistent
  // folder behind (files are replaced atomically); count nothing as changed.
  const outcome: PackDownloadResult = result ?? { downloaded: 0, removed: 0, kept: 0, version: '' };
  const { load, remember } = LOADERS[kind];
  await load(dest);
  remember(dest);
  return outcome;
}
