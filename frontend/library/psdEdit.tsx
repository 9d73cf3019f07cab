// Editing the source PSD of a library layout or typo in the image editor: the
// badge in the panel's cells, the watch on the PSD file and the rebuild of the
// item each time the user saves it there. Watches live in the page only.
import type { MouseEvent } from 'react';
import { create } from 'zustand';
import { useAlbum } from '../album/store';
import { folderOfPath, lastSegment } from '../album/projectPaths';
import { errorText } from '../shared/errorText';
import { getLayoutLibraryFolder } from '../shared/layoutLibraryFolder';
import type { LayoutEntry } from '../shared/layoutCommands';
import { readStoredText } from '../shared/pageStorage';
import { importPsdLayout, rebuildPackItem, resourceBuilderOk } from '../shared/photoCommands';
import { fileMtimeMs, openInEditor } from '../shared/commands';
import { pollChain } from '../shared/pollChain';
import type { TypoEntry } from '../shared/records';
import { translate } from '../shared/translate';
import { getTypoLibraryFolder } from '../shared/legacyLibraryFolders';
import { forgetLibraryTemplate } from '../templates';
import { loadLayoutLibrary, loadTypoLibrary, registerLibraryLayouts } from './libraryItems';
import { useLibrary } from './libraryStore';
import { loadUserLibrary } from './userLibrary';
import './psdEdit.css';

/** @internal Read by tests. */
export const POLL_MS = 2000;
/** @internal Read by tests. */
export const WATCH_LIFETIME_MS = 60 * 60 * 1000;
/** The folder of the external build tool that rebuilds pack items; no default. */
/** @internal Read by tests. */
export const BUILDER_DIR_KEY = 'folioforge2.builderDir';

// ---- Targets ----

type PsdEditKind = 'layout' | 'typo';

export interface PsdEditTarget {
  kind: PsdEditKind;
  /** The item's library id. */
  id: string;
  /** The name the builder writes the item's files under. */
  rawId: string;
  /** The PSD the item was built from. */
  source: string;
  /** The folder the item's files lie in. */
  outDir: string;
  /** An item of Mine, rebuilt by the built-in builder; pack items go to the external tool. */
  user: boolean;
}

/** Only PSD documents go to the image editor: a source named by library content may be anything. */
const isPsdSource = (path: string | null | undefined): path is string => !!path && /\.ps[db]$/i.test(path);

/** The file name without its last extension. */
function fileStem(path: string): string {
  const name = lastSegment(path);
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}

/**
 * A pack item's target. A layout's files are named after its JSON file, whatever its
 * category path; a typo's after its raw id in the typo library.
 */
/** @internal Read by tests. */
export function packItemTarget(kind: 'layout', id: string, source: string, jsonPath: string): PsdEditTarget;
export function packItemTarget(
  kind: 'typo',
  id: string,
  source: string,
  previewPath: string,
  rawId: string,
): PsdEditTarget;
export function packItemTarget(
  kind: PsdEditKind,
  id: string,
  source: string,
  path: string,
  rawId?: string,
): PsdEditTarget {
  return {
    kind,
    id,
    rawId: kind === 'layout' ? fileStem(path) : (rawId ?? ''),
    source,
    outDir: folderOfPath(path),
    user: false,
  };
}

/** @internal Read by tests. */
export function userLayoutTarget(id: string, source: string, jsonPath: string): PsdEditTarget {
  return { kind: 'layout', id, rawId: fileStem(jsonPath), source, outDir: folderOfPath(jsonPath), user: true };
}

/** The badge's target for a layout cell (Mine's ids begin "me/"), or null without a PSD source. */
export function layoutEditTarget(entry: LayoutEntry): PsdEditTarget | null {
  if (!isPsdSource(entry.sourcePath)) return null;
  return entry.id.startsWith('me/')
    ? userLayoutTarget(entry.id, entry.sourcePath, entry.jsonPath)
    : packItemTarget('layout', entry.id, entry.sourcePath, entry.jsonPath);
}

export function typoEditTarget(entry: TypoEntry): PsdEditTarget | null {
  if (!isPsdSource(entry.sourcePath)) return null;
  return packItemTarget('typo', entry.id, entry.sourcePath, entry.previewPath, entry.rawId);
}

// ---- State ----

type PsdEditPhase = 'watching' | 'building' | 'done' | 'error';

interface PsdEditEntry {
  s: PsdEditPhase;
  msg?: string;
}

interface PsdEditState {
  state: Record<string, PsdEditEntry>;
  /** Finished rebuilds per item id; absent counts as 0. */
  ver: Record<string, number>;
  set(id: string, s: PsdEditPhase, msg?: string): void;
  bump(id: string): void;
}

export const psdEditStore = create<PsdEditState>()((set) => ({
  state: {},
  ver: {},
  set: (id, s, msg) => set((st) => ({ state: { ...st.state, [id]: msg === undefined ? { s } : { s, msg } } })),
  bump: (id) => set((st) => ({ ver: { ...st.ver, [id]: (st.ver[id] ?? 0) + 1 } })),
}));

/**
 * An item's image URL after its rebuilds: the web view keeps the old picture under the
 * unchanged URL, so each rebuild gets a new one. Data URIs carry their bytes and stay as they are.
 */
export function withPsdVersion(url: string, version: number | undefined): string {
  if (!version || url.startsWith('data:') || url.startsWith('blob:')) return url;
  return `${url}?v=${version}`;
}

// ---- Watching and rebuilding ----

/** Read at each use: no setting offers it, and a storage that fails means none. */
function builderFolder(): string | null {
  return readStoredText(BUILDER_DIR_KEY) || null;
}

const watched = new Map<string, () => void>();

/** @internal Tests read what is watched. */
export const watchedPsdIds = () => [...watched.keys()];

/** Ends every watch; the state shown stays. @internal */
export function stopPsdWatches(): void {
  for (const stop of watched.values()) stop();
  watched.clear();
}

/** One rebuild of the item from its PSD, with its state changes; never rejects. */
/** @internal Read by tests. */
export async function rebuildFromPsd(target: PsdEditTarget): Promise<void> {
  const store = psdEditStore.getState();
  store.set(target.id, 'building');
  try {
    if (target.user) {
      await importPsdLayout(target.source, target.outDir, target.rawId);
      forgetLibraryTemplate(target.id);
      await loadUserLibrary();
      useAlbum.getState().refreshTemplateUse(target.id);
    } else {
      await rebuildPackItem(builderFolder() ?? '', target.kind, target.source, target.outDir, target.rawId);
      if (target.kind === 'layout') await reloadPackLayout(target.id);
      else {
        const folder = getTypoLibraryFolder();
        if (folder) await loadTypoLibrary(folder);
      }
    }
    store.bump(target.id);
    store.set(target.id, 'done');
  } catch (error) {
    store.set(target.id, 'error', errorText(error));
  }
}

async function reloadPackLayout(id: string): Promise<void> {
  forgetLibraryTemplate(id);
  const folder = getLayoutLibraryFolder();
  if (folder) await loadLayoutLibrary(folder);
  else {
    // A store layout is not rescanned; its entry is unchanged, so it registers again
    // from the rebuilt JSON rather than staying out of the templates.
    const entry = useLibrary.getState().packLayouts.find((l) => l.id === id);
    if (entry) await registerLibraryLayouts([entry]);
  }
  useAlbum.getState().refreshTemplateUse(id);
}

const readMtime = (path: string) => fileMtimeMs(path).catch(() => 0);

/**
 * Opens the item's PSD in the image editor and, unless it is watched already, rebuilds
 * the item each time a save's modification time held still for one poll. Rejects with
 * the opener's failure; a pack item without a usable build tool is only opened.
 */
/** @internal Read by tests. */
export async function watchPsdEdit(target: PsdEditTarget): Promise<void> {
  if (!isPsdSource(target.source)) return;
  await openInEditor(target.source);
  if (!target.user) {
    const dir = builderFolder();
    if (!dir || !(await resourceBuilderOk(dir).catch(() => false))) return;
  }
  if (watched.has(target.id)) return;
  // Claimed before the first await below, so a second click cannot start a second watch.
  watched.set(target.id, () => {});
  psdEditStore.getState().set(target.id, 'watching');
  let baseline = await readMtime(target.source);
  let candidate = 0;
  const stop = pollChain({
    everyMs: POLL_MS,
    untilMs: Date.now() + WATCH_LIFETIME_MS,
    tick: async () => {
      const time = await fileMtimeMs(target.source).catch(() => baseline);
      if (time !== baseline && time === candidate) {
        baseline = time;
        candidate = 0;
        await rebuildFromPsd(target);
      } else if (time !== baseline) candidate = time;
    },
    onEnd: () => watched.delete(target.id),
  });
  if (watched.has(target.id)) watched.set(target.id, stop);
  else stop();
}

// ---- Badge ----

const GLYPHS: Record<PsdEditPhase | 'none', string> = {
  none: 'Ps',
  watching: 'Ps',
  building: '⟳',
  done: '✓',
  error: '!',
};

function badgeTitle(entry: PsdEditEntry | undefined): string {
  switch (entry?.s) {
    case undefined:
      return translate('Open the source PSD in the image editor');
    case 'watching':
      return translate('Editing in the image editor — save (Ctrl+S) and the app rebuilds this template');
    case 'building':
      return translate('Rebuilding from the PSD…');
    case 'done':
      return translate('Updated from the PSD. Save again to rebuild again.');
    case 'error':
      return `${translate('Rebuild failed:')} ${entry.msg ?? ''}`;
  }
}

function startEditing(target: PsdEditTarget): void {
  watchPsdEdit(target).catch((error: unknown) => alert(errorText(error)));
}

/** The "Ps" badge of a library cell whose item was built from a PSD; nothing without one. */
export function PsdEditBadge({ target }: { target: PsdEditTarget | null | undefined }) {
  const entry = psdEditStore((s) => (target ? s.state[target.id] : undefined));
  if (!target || !isPsdSource(target.source)) return null;
  // The cell under it is a button of its own: its click would apply the item.
  const onClick = (event: MouseEvent) => {
    event.stopPropagation();
    event.preventDefault();
    startEditing(target);
  };
  return (
    <span
      className={entry ? `item-ps ps-${entry.s}` : 'item-ps'}
      role="button"
      tabIndex={-1}
      title={badgeTitle(entry)}
      onClick={onClick}
    >
      {GLYPHS[entry?.s ?? 'none']}
    </span>
  );
}
