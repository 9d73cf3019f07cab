// Several projects open at once, one tab each, while the album store holds
// only one album: switching parks the active album in its tab (saved, and
// kept in memory) and restores the chosen one from its snapshot, or opens it
// from its file when it has none.
import { persistedFieldsOf, type PersistedAlbum } from '../album/albumState';
import { useAlbumTabs, type AlbumTab, type ParkedAlbum } from './tabStore';
import { beginAlbumSession } from '../album/albumSwitch';
import { quietly } from '../album/changes';
import { addLoadedImages, clearUndoHistory } from '../album/history';
import { useMissingItems } from '../album/missingItems';
import { useProject } from '../album/project';
import { writeAlbumProject } from '../album/projectFormat';
import { addRecent } from '../album/recents';
import { saveProjectNow } from '../album/saveChain';
import { useAlbum } from '../album/store';
import { dialog } from '../host';
import { saveProjectFile } from '../shared/commands';
import { translate } from '../shared/translate';
import { openAlbumFile } from './openAlbum';

function newTabId(): string {
  if (typeof crypto !== 'undefined' && typeof crypto.randomUUID === 'function') return crypto.randomUUID();
  let tail = '';
  for (let i = 0; i < 6; i++) tail += Math.floor(Math.random() * 36).toString(36);
  return `tab_${Date.now().toString(36)}_${tail}`;
}

// The title a tab shows: its name when that is a plain name, else the end of its path.
export function tabTitle(tab: Pick<AlbumTab, 'name' | 'path'>): string {
  const plain = tab.name && !/[\\/]/.test(tab.name) ? tab.name : '';
  const base =
    plain ||
    (tab.path
      .replace(/[\\/]+$/, '')
      .split(/[\\/]/)
      .pop() ??
      '');
  return base.replace(/\.album$/i, '') || 'Album';
}

function photosLoading(): boolean {
  const { importProgress, importing } = useAlbum.getState();
  if (!importProgress && !importing) return false;
  alert(translate('Photos are still loading — wait for it to finish, then switch albums.'));
  return true;
}

const tabOfPath = (path: string) => useAlbumTabs.getState().tabs.find((t) => t.path === path);
const tabOfId = (id: string) => useAlbumTabs.getState().tabs.find((t) => t.id === id);

// The store's own objects: a parked album is never edited, only restored.
function takeSnapshot(): ParkedAlbum {
  const album = useAlbum.getState();
  const missing = useMissingItems.getState();
  return {
    ...persistedFieldsOf(album),
    images: album.images,
    missingPhotos: missing.missingPhotos,
    missingFonts: missing.missingFonts,
  };
}

function restore(tab: AlbumTab, parked: ParkedAlbum): void {
  beginAlbumSession();
  const { images, missingPhotos, missingFonts, ...fields } = parked;
  quietly(() => useAlbum.getState().applyProject({ ...fields, size: fields.size ?? '25x35' }));
  addLoadedImages(images);
  useMissingItems.setState({ missingPhotos: missingPhotos ?? [], missingFonts: missingFonts ?? [], pendingPhotos: [] });
  clearUndoHistory();
  useProject.getState().openProject(tab.path, tab.name);
  const tabs = useAlbumTabs.getState();
  tabs.park(tab.id, null);
  tabs.setActive(tab.id);
  // The snapshot holds changes its file lacks: they go to the file now.
  if (tab.unsaved) {
    useProject.getState().setSaveState('dirty');
    void saveProjectNow();
  }
}

// Saves the open project and parks it in its tab.
export async function parkActive(): Promise<void> {
  const { path, name } = useProject.getState();
  if (!path) return;
  const saved = await saveProjectNow();
  // A change the save did not hold leaves the project dirty: only the snapshot has it.
  const unsaved = !saved || useProject.getState().saveState !== 'saved';
  const parked = takeSnapshot();
  const size = useAlbum.getState().size;
  const tabs = useAlbumTabs.getState();
  const tab = tabOfPath(path);
  if (tab) {
    tabs.park(tab.id, parked, unsaved);
    tabs.rename(tab.id, name, size);
  } else {
    tabs.add({ id: newTabId(), path, name, size, parked, unsaved });
  }
}

// The open project's tab becomes the active one, made when it has none.
export function registerActiveTab(): void {
  const { path, name } = useProject.getState();
  if (!path) return;
  const size = useAlbum.getState().size;
  const tabs = useAlbumTabs.getState();
  const tab = tabOfPath(path);
  if (tab) {
    tabs.park(tab.id, null);
    tabs.rename(tab.id, name, size);
    tabs.setActive(tab.id);
  } else {
    const id = newTabId();
    tabs.add({ id, path, name, size, parked: null });
    tabs.setActive(id);
  }
}

// The tab bar follows the open project's path, name and size. A tab that
// holds a snapshot is left alone: its album is on its way out of the store
// or back in, and the switch settles the tab itself.
export function installTabRegistry(): () => void {
  const register = () => {
    const { path } = useProject.getState();
    if (!path || !useAlbum.getState().size || tabOfPath(path)?.parked) return;
    registerActiveTab();
  };
  const stopProject = useProject.subscribe((state, previous) => {
    if (state.path !== previous.path || state.name !== previous.name) register();
  });
  const stopAlbum = useAlbum.subscribe((state, previous) => {
    if (state.size !== previous.size) register();
  });
  return () => {
    stopProject();
    stopAlbum();
  };
}

// The album in the store never left it: its tab is active again.
function unparkActive(): void {
  const { path } = useProject.getState();
  const tab = path ? tabOfPath(path) : undefined;
  if (tab) {
    useAlbumTabs.getState().park(tab.id, null);
    useAlbumTabs.getState().setActive(tab.id);
  }
}

async function openParkedOrFile(tab: AlbumTab): Promise<void> {
  if (tab.parked) {
    restore(tab, tab.parked);
    addRecent({ path: tab.path, name: tab.name, size: tab.parked.size ?? '' });
    return;
  }
  try {
    if (await openAlbumFile(tab.path)) registerActiveTab();
    else unparkActive();
  } catch {
    // A file that can no longer be opened leaves everything where it was.
    unparkActive();
  }
}

// One switch at a time: a click on another tab while one runs waits for it,
// so every album the store lets go of is parked first.
let tabWork: Promise<unknown> = Promise.resolve();
function oneAtATime<A extends unknown[], T>(job: (...args: A) => Promise<T>): (...args: A) => Promise<T> {
  return (...args) => {
    const run = tabWork.then(
      () => job(...args),
      () => job(...args),
    );
    tabWork = run.catch(() => {});
    return run;
  };
}

async function switchToTab(id: string): Promise<void> {
  const tab = tabOfId(id);
  if (!tab || useAlbumTabs.getState().activeId === id || photosLoading()) return;
  await parkActive();
  await openParkedOrFile(tabOfId(id) ?? tab);
}

export const activateTab = oneAtATime(switchToTab);

// Opens a project in its own tab, switching to the tab it already has.
// Resolves like `openAlbumFile`: false when the user cancelled.
export const openProjectInTab = oneAtATime(async (path?: string | null): Promise<boolean> => {
  if (photosLoading()) return false;
  const existing = path ? tabOfPath(path) : undefined;
  if (existing) {
    await switchToTab(existing.id);
    return true;
  }
  await parkActive();
  let opened: boolean;
  try {
    opened = await openAlbumFile(path);
  } catch (error) {
    unparkActive();
    throw error;
  }
  if (opened) registerActiveTab();
  else unparkActive();
  return opened;
});

// Writes an unsaved parked album to its own file; asks before its changes are dropped.
async function settleParked(tab: AlbumTab): Promise<boolean> {
  if (!tab.unsaved || !tab.parked) return true;
  const { images, missingPhotos, ...rest } = tab.parked;
  const fields = persistedFieldsOf(rest as PersistedAlbum);
  try {
    await saveProjectFile(tab.path, writeAlbumProject(fields, [...images.map((m) => m.path), ...missingPhotos]));
    useAlbumTabs.getState().park(tab.id, tab.parked, false);
    return true;
  } catch {
    // Named, since it is not the album on screen.
    const question = translate("Couldn't save the album “{name}”. Close it anyway and lose its unsaved changes?", {
      name: tabTitle(tab),
    });
    return dialog.ask(question, { kind: 'warning' }).catch(() => false);
  }
}

// Every parked album with changes its file lacks is written; false when the
// user chose to keep one whose write failed.
export async function saveParkedTabs(): Promise<boolean> {
  for (const tab of useAlbumTabs.getState().tabs) if (!(await settleParked(tab))) return false;
  return true;
}

export const closeTab = oneAtATime(closeTabNow);

async function closeTabNow(id: string): Promise<void> {
  const tab = tabOfId(id);
  if (!tab) return;
  const tabs = useAlbumTabs.getState();
  if (tabs.activeId !== id) {
    if (await settleParked(tab)) useAlbumTabs.getState().remove(id);
    return;
  }
  if (photosLoading()) return;
  if (!(await saveProjectNow())) {
    const drop = await dialog
      .ask(translate("Couldn't save this album. Close it anyway and lose the unsaved changes?"), { kind: 'warning' })
      .catch(() => false);
    if (!drop) return;
  }
  const position = tabs.tabs.findIndex((t) => t.id === id);
  useAlbumTabs.getState().remove(id);
  const left = useAlbumTabs.getState().tabs;
  // The closed album leaves the store; nothing of it is saved again.
  useProject.getState().closeProject();
  if (left.length > 0) await openParkedOrFile(left[Math.min(position, left.length - 1)]);
  // No tab left, or the neighbour's file could not be opened: the home screen.
  if (!useProject.getState().path) showHome();
}

function showHome(): void {
  beginAlbumSession();
  quietly(() => useAlbum.getState().resetAlbum());
  useMissingItems.getState().clear();
  clearUndoHistory();
}
