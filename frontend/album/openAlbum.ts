// Opening a project file, saving a copy of it.
import { openProjectFile, saveProjectFile } from '../app/commands';
import { translate } from '../app/translate';
import { Channel, dialog, invoke } from '../host';
import { albumRevision, quietly } from './changes';
import { clearUndoHistory } from './history';
import { useMissingItems } from './missingItems';
import type { ImageMeta } from './model';
import { useProject } from './project';
import { albumContentJson } from './projectFile';
import { parseAlbumProject } from './projectFormat';
import { projectNameOf, projectPathOf } from './projectPaths';
import { addRecent } from './recents';
import { updateAlbum, useAlbum } from './store';

export const ALBUM_FILTER = { name: 'Folio Forge', extensions: ['album', 'backup-1', 'backup-2', 'backup-3', 'backup-4', 'backup-5'] };
const SAVE_FILTER = { name: 'Folio Forge', extensions: ['album'] };

export type ImportEvent =
  | { kind: 'started'; total: number }
  | ({ kind: 'image' } & ImageMeta)
  | { kind: 'failed'; path: string; error?: string }
  | { kind: 'done' };

export type PhotoImporter = (paths: string[], onEvent: (event: ImportEvent) => void) => Promise<void>;

const IMPORT_SILENCE_MS = 20_000;

// The import as the open needs it: the command with a channel, finished at
// "done", at the command's own end, or after 20 s without any event.
const commandImporter: PhotoImporter = (paths, onEvent) =>
  new Promise<void>((resolve, reject) => {
    let finished = false;
    let silence: ReturnType<typeof setTimeout>;
    const channel = new Channel<ImportEvent>();
    const finish = (error?: unknown) => {
      if (finished) return;
      finished = true;
      clearTimeout(silence);
      channel.close();
      if (error === undefined) resolve();
      else reject(error instanceof Error ? error : new Error(String(error)));
    };
    const watch = () => {
      clearTimeout(silence);
      silence = setTimeout(() => finish(), IMPORT_SILENCE_MS);
    };
    channel.onmessage = (event) => {
      if (finished) return;
      watch();
      onEvent(event);
      if (event.kind === 'done') finish();
    };
    watch();
    invoke('import_files', { paths, onEvent: channel }).then(
      () => finish(),
      (error: unknown) => finish(error),
    );
  });

// Steps the open takes after the photos are back; wired by the parts that own them.
export interface OpenExtras {
  importPhotos: PhotoImporter;
  relinkMissing?: (projectPath: string) => Promise<boolean>;
  adoptDroppedImports?: () => Promise<boolean>;
  loadAlbumFonts?: () => void;
}

const extras: OpenExtras = { importPhotos: commandImporter };

export function setOpenExtras(over: Partial<OpenExtras>): void {
  Object.assign(extras, over);
}

// One photo record into the album, unless it is there already.
function addImageRecord(record: ImageMeta): void {
  updateAlbum((s) => (s.images.some((i) => i.id === record.id) ? null : { images: [...s.images, record] }));
}

async function askPath(): Promise<string | null> {
  const chosen = await dialog.open({ multiple: false, directory: false, filters: [ALBUM_FILTER] });
  if (Array.isArray(chosen)) return chosen[0] ?? null;
  return chosen || null;
}

// Resolves true when an album was opened, false when the user declined;
// rejects with the read or format error, the album in the store untouched.
export async function openAlbumFile(givenPath?: string | null): Promise<boolean> {
  const path = givenPath || (await askPath());
  if (!path) return false;
  const projectPath = projectPathOf(path);
  const name = projectNameOf(projectPath);
  // A backup takes the project's place at the next save: only when the user says so.
  if (projectPath !== path) {
    const yes = await dialog.ask(translate('Restore this backup? The project “{name}” will be replaced by it at the next save.', { name }), {
      title: translate('Restore backup'),
      kind: 'warning',
    });
    if (!yes) return false;
  }
  const project = parseAlbumProject(await openProjectFile(path));
  const stored = project.imagePaths;

  // One tick from here to openProject: no save can take the album half-switched.
  const missing = useMissingItems.getState();
  missing.clear();
  quietly(() => useAlbum.getState().applyProject(project));
  missing.setPendingPhotos(stored);
  clearUndoHistory();
  useProject.getState().openProject(projectPath, name);
  addRecent({ path: projectPath, name, size: project.size });

  const noted: string[] = [];
  if (stored.length > 0) {
    const pending = new Set(stored);
    const reported = new Set<string>();
    const album = useAlbum.getState();
    let done = 0;
    let total = stored.length;
    album.setImportProgress({ phase: 'read', done, total });
    try {
      await extras.importPhotos(stored, (event) => {
        if (event.kind === 'started') {
          total = event.total;
          useAlbum.getState().setImportProgress({ phase: 'read', done, total });
        } else if (event.kind === 'image') {
          const { kind: _kind, ...record } = event;
          reported.add(record.path);
          pending.delete(record.path);
          quietly(() => {
            addImageRecord(record as ImageMeta);
            useMissingItems.getState().setPendingPhotos([...pending]);
          });
          done += 1;
          useAlbum.getState().setImportProgress({ phase: 'read', done, total });
        } else if (event.kind === 'failed') {
          reported.add(event.path);
          noted.push(event.path);
          done += 1;
          useAlbum.getState().setImportProgress({ phase: 'read', done, total });
        }
      });
    } catch {
      // The import as a whole failed: what it did not bring back is missing,
      // and the album stays open with its photo list intact.
    } finally {
      useAlbum.getState().setImportProgress(null);
    }
    for (const p of stored) if (!reported.has(p)) noted.push(p);
  }
  clearUndoHistory();
  useMissingItems.setState({ missingPhotos: [...new Set(noted)], missingFonts: [], pendingPhotos: [] });

  if (noted.length > 0 && extras.relinkMissing) {
    try {
      await extras.relinkMissing(projectPath);
      clearUndoHistory();
    } catch {
      // Relinking never fails the open.
    }
  }
  if (extras.adoptDroppedImports) {
    try {
      if (await extras.adoptDroppedImports()) clearUndoHistory();
    } catch {
      // Nor does adopting dropped photos.
    }
  }
  extras.loadAlbumFonts?.();
  return true;
}

// "Save as a copy": the copy becomes the open project.
export async function saveAlbumCopy(): Promise<boolean> {
  const { path, name } = useProject.getState();
  if (!path) return false;
  const chosen = await dialog.save({
    title: translate('Save as a copy'),
    defaultPath: `${name || 'album'} copy.album`,
    filters: [SAVE_FILTER],
  });
  if (!chosen) return false;
  const copyName = projectNameOf(chosen) || name;
  const revision = albumRevision();
  await saveProjectFile(chosen, albumContentJson());
  useProject.getState().openProject(chosen, copyName);
  // A change made while the copy was written is not in it; its timer saves the copy again.
  if (albumRevision() !== revision) useProject.getState().setSaveState('dirty');
  addRecent({ path: chosen, name: copyName, size: useAlbum.getState().size });
  return true;
}
