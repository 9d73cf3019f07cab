// Filling the library stores when the page starts, and the settings' operations on them.
// With the online store in use, each kind is listed at once from what the store has on
// this machine, then synced in the background; a kind the store cannot offer yet falls
// back to the pack folder the user once picked. Without the store, those folders are read.
import { errorText } from '../shared/errorText';
import { pickFolder } from '../shared/folderPicker';
import {
  forgetElementFolder,
  forgetLayoutLibrary,
  forgetTypoLibrary,
  getElementFolder,
  getLayoutLibraryFolder,
  getTypoLibraryFolder,
  setElementFolder,
  setLayoutLibraryFolder,
  setTypoLibraryFolder,
} from '../shared/legacyLibraryFolders';
import { khoBackgroundNotice, khoEnabled, khoSyncFailureText, setKhoEnabled } from './khoClient';
import { khoLocal, khoSetLegacy, khoSync, type KhoLocalStatus } from './khoCommands';
import { refreshKhoFonts } from './khoFonts';
import {
  clearPackLibraries,
  loadElementFolder,
  loadLayoutLibrary,
  loadTypoLibrary,
  rescanKhoKind,
} from './libraryItems';
import { loadUserLibrary } from './userLibrary';

/** The kinds listed from the store here, in this order; fonts have their own refresh. */
const KHO_KINDS = ['layout', 'typo', 'element'] as const;
type LibraryKind = (typeof KHO_KINDS)[number];

const LEGACY_LOADERS: Readonly<Record<LibraryKind, (dir: string) => Promise<number>>> = {
  layout: loadLayoutLibrary,
  typo: loadTypoLibrary,
  element: loadElementFolder,
};

function legacyFolderOf(kind: LibraryKind): string | null {
  try {
    if (kind === 'layout') return getLayoutLibraryFolder();
    if (kind === 'typo') return getTypoLibraryFolder();
    return getElementFolder();
  } catch {
    return null;
  }
}

async function loadLegacyFolder(kind: LibraryKind): Promise<void> {
  const dir = legacyFolderOf(kind);
  if (dir) await LEGACY_LOADERS[kind](dir).catch(() => undefined);
}

// ---- The store at start ----

/** Whether each kind could be listed from the store's local copy at the last start. */
type Readiness = Map<LibraryKind, boolean>;

let lastReadiness: Readiness | null = null;
let runningSync: Promise<void> | null = null;

const statusOf = (kind: LibraryKind): Promise<KhoLocalStatus | null> => khoLocal(kind).catch(() => null);

/** Switches the store on when it is in use and lists what it has; false when it is not in use. */
async function startKho(): Promise<boolean> {
  const layout = await statusOf('layout');
  if (!layout?.enabled) {
    setKhoEnabled(false);
    return false;
  }
  setKhoEnabled(true);
  const readiness: Readiness = new Map();
  for (const kind of KHO_KINDS) {
    // The store takes item files from the old pack folder instead of downloading them.
    await khoSetLegacy(kind, legacyFolderOf(kind)).catch(() => undefined);
    const status = kind === 'layout' ? layout : await statusOf(kind);
    const ready = status?.ready === true;
    readiness.set(kind, ready);
    if (ready) await rescanKhoKind(kind).catch(() => undefined);
  }
  void runBackgroundKhoSync(readiness);
  return true;
}

/** One background sync at a time: a start while one runs joins it. */
function runBackgroundKhoSync(readiness: Readiness): Promise<void> {
  lastReadiness = readiness;
  if (!runningSync) runningSync = backgroundKhoSync(readiness).finally(() => (runningSync = null));
  return runningSync;
}

const failureCode = (error: unknown) => errorText(error).replace(/^Error:\s*/, '');

async function backgroundKhoSync(readiness: Readiness): Promise<void> {
  for (const kind of KHO_KINDS) {
    const wasReady = readiness.get(kind) === true;
    try {
      const synced = await khoSync(kind);
      if (synced.changed || !wasReady) await rescanKhoKind(kind);
      readiness.set(kind, true);
    } catch (error) {
      // A kind listed at start keeps that list quietly; an empty one gets the old
      // folder and a word on why the store could not fill it.
      if (wasReady) continue;
      await loadLegacyFolder(kind);
      khoBackgroundNotice(khoSyncFailureText(failureCode(error)));
    }
  }
}

export interface LaterLibraries {
  /** The saved album and page templates (the editor's). */
  loadDesignLibrary?: () => Promise<unknown>;
  /** The user's own library, "Mine"; its own loader unless given. */
  loadUserLibrary?: () => Promise<unknown>;
}

async function quietly(step: (() => Promise<unknown>) | undefined): Promise<void> {
  try {
    await step?.();
  } catch {
    // Start-up goes on with what it has.
  }
}

/** The libraries at page start: the store or the old pack folders, then the saved designs, then Mine. Never fails. */
export async function loadLibraries(later: LaterLibraries = {}): Promise<void> {
  const storeInUse = await startKho().catch(() => false);
  if (!storeInUse) for (const kind of KHO_KINDS) await loadLegacyFolder(kind);
  // Neither waits for the store's background sync.
  await quietly(later.loadDesignLibrary);
  await quietly(later.loadUserLibrary ?? loadUserLibrary);
}

/** Syncs again the kinds the last start could not list (the store fonts too), e.g. when the network is back. */
export async function resumeKhoSync(): Promise<void> {
  void refreshKhoFonts().catch(() => undefined);
  if (lastReadiness && [...lastReadiness.values()].some((ready) => !ready)) await runBackgroundKhoSync(lastReadiness);
}

// ---- Settings ----

/** Syncs every kind; the first failure rejects, after the kinds before it were synced. */
export async function syncAllKho(): Promise<{ changed: boolean; count: number }> {
  let changed = false;
  let count = 0;
  for (const kind of KHO_KINDS) {
    const synced = await khoSync(kind);
    count += synced.count;
    if (synced.changed) changed = true;
    // A kind the start could not list is listed now, changed or not.
    if (synced.changed || lastReadiness?.get(kind) === false) await rescanKhoKind(kind);
    lastReadiness?.set(kind, true);
  }
  return { changed, count };
}

/** Picks a folder and loads it; the folder is remembered only once it loaded. False when dismissed. */
async function pickLegacyFolder(kind: LibraryKind, remember: (dir: string) => void): Promise<boolean> {
  const dir = await pickFolder();
  if (!dir) return false;
  await LEGACY_LOADERS[kind](dir);
  remember(dir);
  return true;
}

export const pickLayoutLibrary = () => pickLegacyFolder('layout', setLayoutLibraryFolder);
export const pickTypoLibrary = () => pickLegacyFolder('typo', setTypoLibraryFolder);
export const pickLegacyElementFolder = () => pickLegacyFolder('element', setElementFolder);

/**
 * Forgets the old pack folders and empties what came from the packs; Mine stays, and no file is
 * deleted. With the store in use, its own kinds are listed again at once, without the old folders.
 */
export async function resetResourceLibrary(): Promise<void> {
  forgetLayoutLibrary();
  forgetTypoLibrary();
  forgetElementFolder();
  clearPackLibraries();
  if (!khoEnabled()) return;
  for (const kind of KHO_KINDS) {
    await khoSetLegacy(kind, null).catch(() => undefined);
    await rescanKhoKind(kind).catch(() => undefined);
  }
}
