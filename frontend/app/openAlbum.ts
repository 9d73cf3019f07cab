// Opening a project file, saving a copy of it.
import { openProjectFile, saveProjectFile } from '../shared/commands';
import { declareProviderHook } from '../shared/providers';
import { translate } from '../shared/translate';
import { dialog } from '../host';
import { importFiles, type ImportEvent } from '../photos/importRunner';
import { trackImport } from '../photos/importProgress';
import { albumSession, beginAlbumSession, isAlbumSession } from '../album/albumSwitch';
import { leaveOpenAlbum } from './leaveAlbum';
import { albumRevision, quietly } from '../album/changes';
import { addLoadedImages, clearUndoHistory } from '../album/history';
import { useMissingItems } from '../album/missingItems';
import { PROJECT_FILTER, useProject } from '../album/project';
import { albumContentJson } from '../album/projectFile';
import { saveProjectNow } from '../album/saveChain';
import { parseAlbumProject } from '../album/projectFormat';
import { projectNameOf, projectPathOf } from '../album/projectPaths';
import { addRecent, removeRecent } from '../album/recents';
import type { CreateAlbumOptions } from '../album/spreadActions';
import { useAlbum } from '../album/store';
import { completeAlbumLayouts } from '../library/albumTemplates';
import { useAlbumTabs } from './tabStore';

const ALBUM_FILTER = {
  name: 'Folio Forge',
  extensions: ['album', 'backup-1', 'backup-2', 'backup-3', 'backup-4', 'backup-5'],
};
const SAVE_FILTER = PROJECT_FILTER;

type PhotoImporter = (paths: string[], onEvent: (event: ImportEvent) => void) => Promise<void>;

// Steps the open takes after the photos are back; wired by the parts that own them.
export interface OpenExtras {
  importPhotos: PhotoImporter;
  relinkMissing?: (projectPath: string) => Promise<boolean>;
  adoptDroppedImports?: () => Promise<boolean>;
  loadAlbumFonts?: () => void;
}

const extras: OpenExtras = { importPhotos: importFiles };

export function setOpenExtras(over: Partial<OpenExtras>): void {
  Object.assign(extras, over);
}
// Without them an album opens with its fonts unloaded and its missing photos left unsought.
declareProviderHook(
  'openExtras',
  () => !!(extras.loadAlbumFonts && extras.relinkMissing && extras.adoptDroppedImports),
);

async function askPath(): Promise<string | null> {
  const chosen = await dialog.open({ multiple: false, directory: false, filters: [ALBUM_FILTER] });
  if (Array.isArray(chosen)) return chosen[0] ?? null;
  return chosen || null;
}

// The import answers photos as they finish; the album keeps the order it was
// saved in, so its file does not change from one save to the next. Anything
// not in the saved list (added during the open) follows, in its own order.
function inSavedOrder<T>(items: readonly T[], stored: readonly string[], pathOf: (item: T) => string): T[] {
  const rank = new Map(stored.map((path, i) => [path, i]));
  const rankOf = (item: T) => rank.get(pathOf(item)) ?? stored.length;
  return [...items].sort((a, b) => rankOf(a) - rankOf(b));
}

function keepSavedOrder(stored: readonly string[]): void {
  const images = useAlbum.getState().images;
  const ordered = inSavedOrder(images, stored, (image) => image.path);
  if (ordered.some((image, i) => image !== images[i])) quietly(() => useAlbum.setState({ images: ordered }));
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
    const yes = await dialog.ask(
      translate('Restore this backup? The project “{name}” will be replaced by it at the next save.', { name }),
      {
        title: translate('Restore backup'),
        kind: 'warning',
      },
    );
    if (!yes) return false;
  }
  const project = parseAlbumProject(await openProjectFile(path));
  const stored = project.imagePaths;
  if (!(await leaveOpenAlbum())) return false;

  // One tick from here to openProject: no save can take the album half-switched.
  beginAlbumSession();
  const mine = albumSession();
  const missing = useMissingItems.getState();
  missing.clear();
  quietly(() => useAlbum.getState().applyProject(project));
  missing.setPendingPhotos(stored);
  clearUndoHistory();
  useProject.getState().openProject(projectPath, name);
  addRecent({ path: projectPath, name, size: project.size });
  // The strip, slide show and grid draw the album's library layouts whole once they are in.
  void completeAlbumLayouts();
  // Its fonts load beside its photos; until they are in, no text is said to lack its font.
  extras.loadAlbumFonts?.();

  const noted: string[] = [];
  if (stored.length > 0) {
    const pending = new Set(stored);
    // The photos come back as part of the album as it was saved: no change
    // to save, no step to undo.
    const progress = trackImport({
      addPhoto: (record) => {
        pending.delete(record.path);
        quietly(() => {
          addLoadedImages([record]);
          useMissingItems.getState().setPendingPhotos([...pending]);
        });
      },
    });
    progress.show('read', stored.length);
    try {
      await extras.importPhotos(stored, progress.onEvent);
    } catch {
      // The import as a whole failed: what it did not bring back is missing,
      // and the album stays open with its photo list intact.
    } finally {
      progress.end();
    }
    // The rest of the open belongs to this album alone.
    if (!isAlbumSession(mine)) return true;
    // Failed photos are not a notice here: they stay in the album as missing ones.
    noted.push(...progress.failed);
    for (const p of stored) if (!progress.loaded.has(p)) noted.push(p);
    keepSavedOrder(stored);
  }
  clearUndoHistory();
  const missingPhotos = inSavedOrder([...new Set(noted)], stored, (p) => p);
  useMissingItems.setState({ missingPhotos, pendingPhotos: [] });

  if (noted.length > 0 && extras.relinkMissing) {
    try {
      await extras.relinkMissing(projectPath);
      clearUndoHistory();
    } catch {
      // Relinking never fails the open.
    }
  }
  if (!isAlbumSession(mine)) return true;
  if (extras.adoptDroppedImports) {
    try {
      if (await extras.adoptDroppedImports()) clearUndoHistory();
    } catch {
      // Nor does adopting dropped photos.
    }
  }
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
  // The album on screen is the copy now: its tab goes with it, and the
  // original is a file that can be opened again in a tab of its own.
  const tabs = useAlbumTabs.getState();
  const active = tabs.tabs.find((t) => t.id === tabs.activeId && t.path === path);
  if (active) tabs.move(active.id, chosen);
  useProject.getState().openProject(chosen, copyName);
  // A change made while the copy was written is not in it; its timer saves the copy again.
  if (albumRevision() !== revision) useProject.getState().setSaveState('dirty');
  addRecent({ path: chosen, name: copyName, size: useAlbum.getState().size });
  return true;
}

// A new project: its file is chosen first, then the album is made and saved there.
export async function createAlbumFile(
  name: string,
  size: string,
  spreadCount = 1,
  options: CreateAlbumOptions = {},
): Promise<boolean> {
  const base = name.trim() || 'album';
  const chosen = await dialog.save({ defaultPath: `${base}.album`, filters: [SAVE_FILTER] });
  if (!chosen) return false;
  const path = chosen.endsWith('.album') ? chosen : `${chosen}.album`;
  if (!(await leaveOpenAlbum())) return false;
  beginAlbumSession();
  useAlbum.getState().createAlbum(size, spreadCount, options);
  useMissingItems.getState().clear();
  clearUndoHistory();
  useProject.getState().openProject(path, base);
  await saveProjectNow();
  addRecent({ path, name: base, size });
  return true;
}

// The home screen's report of a failed open: the entry that failed leaves the list.
export function openAlbumFailed(error: unknown, path?: string): void {
  alert(translate("Couldn't open this album: {err}", { err: error instanceof Error ? error.message : String(error) }));
  if (path) removeRecent(path);
}
