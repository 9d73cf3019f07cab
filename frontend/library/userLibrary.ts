// "Mine", the user's own library: one folder the user chooses, with fixed
// subfolders for typos, four kinds of layouts and elements. This module keeps
// the folder setting, loads the folder into the library stores and its own two
// stores, and puts things into it: pages, selected layers, single elements,
// picked or dropped element files and PSD files built into layouts.
import { create } from 'zustand';
import type { ClipboardData, ClipboardItem } from '../album/clipboard';
import { peekClipboard, setClipboardData } from '../album/clipboard';
import { frameRectOf } from '../album/layerBoxes';
import { effectiveOrder, keysOfSpread, parseLayerKey } from '../album/layerKeys';
import type { SlotRect, Spread } from '../album/model';
import { selectionKeysOf } from '../album/selectionActions';
import { stageAspectOf, tplGeomOf } from '../album/spreads';
import { useAlbum } from '../album/store';
import { dialog } from '../host';
import {
  copyFiles,
  deletePackItem,
  readDesignFile,
  scanDesignLibrary,
  scanElementFolder,
  scanLayoutLibrary,
  writeDesignFile,
} from '../shared/commands';
import { errorText } from '../shared/errorText';
import { pickFolder } from '../shared/folderPicker';
import type { LayoutEntry } from '../shared/layoutCommands';
import { readStoredText, writeStoredText } from '../shared/pageStorage';
import { importPsdLayout, psdExtractLayers, writeUserElement } from '../shared/photoCommands';
import type { CopyPair, DesignEntry } from '../shared/records';
import { translate } from '../shared/translate';
import { isSinglePageSize, parseSizeCm } from '../templates';
import { cutDifference } from './layerThumb';
import {
  elementById,
  ensureElementImage,
  registerLibraryLayouts,
  toElementRecord,
  useElements,
  type LibraryElement,
} from './libraryItems';
import { useLibrary } from './libraryStore';
import { ELEMENT_FILE_EXTENSION, elementDataOf, pngBase64Of } from './elementData';
import { baseNameOf, extensionOf, joinIn, prettySub, safeFileName, slugOf, stemOf, takeUniqueName } from './mineNames';
import { mineServices } from './mineServices';

export const LAYOUT_SUBS = ['layout-25x35', 'layout-30x30', 'cover-25x35', 'cover-30x30'] as const;
type LayoutSub = (typeof LAYOUT_SUBS)[number];
export const USER_SUBS = ['typo', ...LAYOUT_SUBS, 'element'] as const;

/** Set to true on a native drag event the library consumed, so the frame does not import its files as photos. */
export const LIB_FILE_DROP = '__kalemoLibDrop';

const ROOT_KEY = 'folioforge2.userLibrary';
const TYPO_SUB = 'typo';
const ELEMENT_SUB = 'element';
const PSD_LAYERS_SUB = '.layers';

const isLayoutSub = (sub: unknown): sub is LayoutSub => (LAYOUT_SUBS as readonly unknown[]).includes(sub);

// ---- Stores ----

interface DesignListStore {
  items: DesignEntry[];
  setItems(list: DesignEntry[]): void;
}

const designListStore = () =>
  create<DesignListStore>()((set) => ({
    items: [],
    setItems: (items) => set({ items }),
  }));

/** Saved pages of the four layout subfolders. */
export const useUserPages = designListStore();
/** Saved typos of the typo subfolder. */
export const useUserTypos = designListStore();

// ---- Root ----

export function userRoot(): string | null {
  return readStoredText(ROOT_KEY) || null;
}

export async function chooseUserRoot(): Promise<boolean> {
  const folder = await pickFolder();
  if (!folder) return false;
  writeStoredText(ROOT_KEY, folder);
  await loadUserLibrary();
  return true;
}

// The root for an operation that writes into Mine: offers the picker once when none is set.
async function ensureUserRoot(): Promise<string | null> {
  const root = userRoot();
  if (root) return root;
  return (await chooseUserRoot()) ? userRoot() : null;
}

// ---- Loading ----

// A load that started later wins: an earlier one still scanning stops filling stores.
let loadGeneration = 0;

const scanAll = <T>(root: string, scan: (folder: string) => Promise<T[]>) =>
  Promise.all(LAYOUT_SUBS.map((sub) => scan(joinIn(root, sub)).catch((): T[] => []))).then((lists) => lists.flat());

export async function loadUserLibrary(): Promise<void> {
  const generation = ++loadGeneration;
  const current = () => generation === loadGeneration;
  const root = userRoot();
  if (!root) {
    useLibrary.getState().setUserLayouts([]);
    useElements.getState().setUserElements([]);
    useUserTypos.getState().setItems([]);
    useUserPages.getState().setItems([]);
    return;
  }
  const layouts = (await scanAll(root, scanLayoutLibrary)).map((l): LayoutEntry => ({ ...l, id: `me/${l.id}` }));
  if (!current()) return;
  useLibrary.getState().setUserLayouts(layouts);
  await registerLibraryLayouts(layouts);

  const elements = await scanElementFolder(joinIn(root, ELEMENT_SUB), 'me/').catch(() => []);
  if (!current()) return;
  useElements.getState().setUserElements(elements.map(toElementRecord));

  const typos = await scanDesignLibrary(joinIn(root, TYPO_SUB)).catch((): DesignEntry[] => []);
  if (!current()) return;
  useUserTypos.getState().setItems(typos.filter((d) => d.kind === 'typo'));

  const pages = await scanAll(root, scanDesignLibrary);
  if (!current()) return;
  useUserPages.getState().setItems(pages.filter((d) => d.kind === 'page'));
}

// ---- Element files ----

// Every current user element's stem, lower-cased: the names a new element may not take.
const takenElementNames = () => new Set(useElements.getState().userElements.map((e) => stemOf(e.path).toLowerCase()));

const pickedPaths = (chosen: string | string[] | null): string[] =>
  (Array.isArray(chosen) ? chosen : chosen ? [chosen] : []).filter((p) => typeof p === 'string' && p !== '');

// A copy that did not arrive is the user's to know: its names, as the files were called.
function copyFailure(failed: readonly string[], pairs: readonly CopyPair[]): Error {
  const names = failed.map((to) => baseNameOf(pairs.find((pair) => pair[1] === to)?.[0] ?? to));
  return new Error(translate("Couldn't copy into Mine: {files}", { files: names.join(', ') }));
}

export async function importUserElements(): Promise<number> {
  const root = await ensureUserRoot();
  if (!root) return 0;
  const files = pickedPaths(
    await dialog.open({
      multiple: true,
      filters: [{ name: 'PNG / PSD', extensions: ['png', 'psd', 'psb', 'webp', 'svg'] }],
    }),
  );
  if (files.length === 0) return 0;
  const folder = joinIn(root, ELEMENT_SUB);
  const taken = takenElementNames();
  const pairs = files.map((file): CopyPair => [
    file,
    joinIn(folder, takeUniqueName(safeFileName(stemOf(file)), taken) + extensionOf(file)),
  ]);
  const failed = await copyFiles(pairs);
  await loadUserLibrary();
  if (failed.length > 0) throw copyFailure(failed, pairs);
  return files.length;
}

const isPngPath = (path: string) => path.toLowerCase().endsWith('.png');

// Files dropped on Mine's element area, as the paths the program kept of the
// drop: the PNGs are copied in under unique names, the rest named as skipped.
export async function importDroppedElements(paths: readonly string[]): Promise<{ ok: number; skipped: string[] }> {
  const pngs = paths.filter(isPngPath);
  const skipped = paths.filter((p) => !isPngPath(p)).map(baseNameOf);
  if (pngs.length === 0) return { ok: 0, skipped };
  const root = await ensureUserRoot();
  if (!root) return { ok: 0, skipped };
  const folder = joinIn(root, ELEMENT_SUB);
  const taken = takenElementNames();
  const pairs = pngs.map((file): CopyPair => [
    file,
    joinIn(folder, `${takeUniqueName(safeFileName(stemOf(file)), taken)}.png`),
  ]);
  const failed = new Set(await copyFiles(pairs));
  for (const [from, to] of pairs) if (failed.has(to)) skipped.push(baseNameOf(from));
  const ok = pairs.length - failed.size;
  if (ok > 0) await loadUserLibrary();
  return { ok, skipped };
}

// ---- PSD files ----

export async function importUserLayoutPsd(sub: string): Promise<{ ok: number; errors: string[] }> {
  const result = { ok: 0, errors: [] as string[] };
  if (!isLayoutSub(sub)) return result;
  const root = await ensureUserRoot();
  if (!root) return result;
  const files = pickedPaths(
    await dialog.open({ multiple: true, filters: [{ name: 'Photoshop', extensions: ['psd', 'psb'] }] }),
  );
  const batch = Date.now().toString(36);
  // One after another: the builder does not guard two builds writing into one folder.
  for (const [i, file] of files.entries()) {
    try {
      await importPsdLayout(file, joinIn(root, sub), `me-${slugOf(stemOf(file))}-${batch}${i}`);
      result.ok++;
    } catch (error) {
      result.errors.push(`${baseNameOf(file)}: ${errorText(error)}`);
    }
  }
  if (files.length > 0) await loadUserLibrary();
  return result;
}

const isPsdPath = (path: string) => /\.ps[db]$/i.test(path);

// PSD files being split now; a second click on one waits for nothing and does nothing.
const splitting = new Set<string>();

export async function placeUserElement(entry: LibraryElement): Promise<void> {
  if (entry.isPsd || isPsdPath(entry.path)) {
    const root = userRoot();
    if (!root || splitting.has(entry.path)) return;
    splitting.add(entry.path);
    try {
      const layers = await psdExtractLayers(entry.path, joinIn(joinIn(root, ELEMENT_SUB), PSD_LAYERS_SUB));
      useAlbum.getState().addPsdLayers(entry.name, layers);
    } finally {
      splitting.delete(entry.path);
    }
    return;
  }
  await ensureElementImage(entry.id);
  useAlbum.getState().addElement(entry.id, 0.4, 0.4);
}

// ---- Deleting ----

/**
 * Deletes one item's files and reloads Mine; true when something was deleted.
 * A deletion that fails or removes nothing is told, and the item stays listed.
 */
export async function deleteUserFile(path: string, name?: string): Promise<boolean> {
  let failure: string | null = null;
  try {
    if ((await deletePackItem(path)) === 0) failure = '';
  } catch (error) {
    failure = errorText(error);
  }
  if (failure !== null) {
    const what = `“${name || stemOf(path)}”`;
    alert(`${translate("Couldn't delete {what}.", { what })}${failure ? ` ${failure}` : ''}`);
  }
  await loadUserLibrary();
  return failure === null;
}

// ---- Typos ----

interface TypoDesign {
  version: 1;
  kind: 'typo';
  name: string;
  stageAspect: number;
  clip: { kind: 'objects'; fromSpreadId: null; items: SavedTypoItem[] };
}

type SavedTypoItem =
  Exclude<ClipboardItem, { kind: 'slot' }> | { kind: 'slot'; rect: SlotRect & { ratioWH?: number }; imageId: '' };

// A saved typo keeps frames, not the client's photos in them; a frame keeps
// the ratio its template slot asks for, where the slot gives one. The copy
// holds one slot item for each selected frame that has a rectangle, in the
// order of the selection's keys.
function typoItems(spread: Spread, size: string | null, keys: readonly string[], items: readonly ClipboardItem[]) {
  const frames = keysOfSpread(spread, size, keys).flatMap((key) => {
    const ref = parseLayerKey(key);
    return ref?.kind === 's' && frameRectOf(spread, size, ref.index) ? [ref.index] : [];
  });
  const slots = tplGeomOf(spread, size)?.slots ?? [];
  let frame = 0;
  return items.map((item): SavedTypoItem => {
    if (item.kind !== 'slot') return item;
    const ratioWH = slots[frames[frame++]]?.ratioWH;
    return { kind: 'slot', rect: ratioWH ? { ...item.rect, ratioWH } : item.rect, imageId: '' };
  });
}

export async function insertUserTypo(entry: DesignEntry): Promise<void> {
  let design: Partial<TypoDesign> | null;
  try {
    design = JSON.parse(await readDesignFile(entry.path)) as Partial<TypoDesign> | null;
  } catch (error) {
    alert(errorText(error));
    return;
  }
  if (design?.kind !== 'typo' || typeof design.clip !== 'object' || design.clip === null) {
    alert(translate('This file is not a typo.'));
    return;
  }
  const store = useAlbum.getState;
  const saved = peekClipboard();
  // Without a source spread the pasted layers keep the places they were saved at.
  setClipboardData({ images: [], ...design.clip, fromSpreadId: null } as unknown as ClipboardData);
  try {
    store().pasteSelection();
  } finally {
    setClipboardData(saved);
  }
  const pasted = store().multiSel;
  if (pasted.length <= 1) return;
  store().groupLayers(pasted);
  const groups = store().spreads[store().currentIndex]?.groups ?? [];
  const newest = groups[groups.length - 1];
  if (newest) store().renameGroup(newest.id, `Typo · ${entry.name}`);
}

// The selected layers alone, cut to where they paint; null when they paint nothing.
async function renderLayerThumb(spread: Spread, keys: readonly string[]): Promise<string | null> {
  const s = useAlbum.getState();
  const all = effectiveOrder(spread, s.size);
  const chosen = new Set(keys);
  const options = {
    images: s.images,
    bgColor: s.bgColor,
    size: s.size,
    borderPt: s.settings.borderPt,
    borderColor: s.settings.borderColor,
    targetW: 1000,
    singlePage: isSinglePageSize(s.size),
  };
  const { renderSpreadImage } = mineServices();
  const without = await renderSpreadImage({ ...spread, hidden: all }, options);
  const only = await renderSpreadImage({ ...spread, hidden: all.filter((k) => !chosen.has(k)) }, options);
  return cutDifference(without.dataUrl, only.dataUrl);
}

// ---- Saving ----

const isSingleElement = (keys: readonly string[]) => keys.length === 1 && parseLayerKey(keys[0])?.kind === 'e';

export async function saveToMine(
  kind: 'layout' | 'typo' | 'element',
  name: string,
  sub?: string,
): Promise<string | null> {
  const start = useAlbum.getState();
  if (!start.spreads[start.currentIndex]) return null;
  const root = await ensureUserRoot();
  if (!root) return null;
  const s = useAlbum.getState();
  const spread = s.spreads[s.currentIndex];
  if (!spread) return null;

  if (kind === 'layout') {
    const folder = isLayoutSub(sub) ? sub : defaultLayoutSub();
    const path = await mineServices().saveDesign({
      name,
      scope: 'page',
      withPhotos: false,
      coverIndex: s.currentIndex,
      dir: joinIn(root, folder),
    });
    if (!path) return null;
    await loadUserLibrary();
    return `${translate('Mine')} › ${prettySub(folder)}`;
  }

  const keys = selectionKeysOf(s);
  if (keys.length === 0) {
    alert(translate('Select one or more layers first.'));
    return null;
  }
  if (kind === 'element') {
    if (!isSingleElement(keys)) {
      alert(translate('Select exactly one element to save it as an element.'));
      return null;
    }
    return saveElement(root, spread, keys[0].slice(1), name);
  }
  return saveTypo(root, spread, keys, name);
}

async function saveElement(root: string, spread: Spread, id: string, name: string): Promise<string | null> {
  const element = spread.elements?.find((e) => e.id === id);
  if (!element) return null;
  const folder = joinIn(root, ELEMENT_SUB);
  const unique = takeUniqueName(safeFileName(name), takenElementNames());
  const copy = async (pair: CopyPair) => {
    const failed = await copyFiles([pair]);
    if (failed.length > 0) throw copyFailure(failed, [pair]);
  };
  const libraryPath = element.elementId ? elementById(element.elementId)?.path : undefined;
  const data = element.src ? elementDataOf(element.src) : null;
  if (data && element.src) {
    if (data.kind) await writeUserElement(folder, `${unique}.${data.kind}`, data.b64);
    else await writeUserElement(folder, `${unique}.png`, await pngBase64Of(element.src));
  } else if (element.srcPath) {
    const extension = ELEMENT_FILE_EXTENSION.test(element.srcPath) ? extensionOf(element.srcPath) : '.png';
    await copy([element.srcPath, joinIn(folder, unique + extension)]);
  } else if (libraryPath) {
    await copy([libraryPath, joinIn(folder, unique + extensionOf(libraryPath))]);
  } else {
    return null;
  }
  await loadUserLibrary();
  return translate('Mine › Element');
}

async function saveTypo(root: string, spread: Spread, keys: readonly string[], name: string): Promise<string | null> {
  const store = useAlbum.getState;
  const saved = peekClipboard();
  let copy: ClipboardData | null;
  try {
    store().copySelection();
    copy = peekClipboard();
  } finally {
    setClipboardData(saved);
  }
  if (copy?.kind !== 'objects' || copy.items.length === 0) {
    alert(translate("These layers can't be saved."));
    return null;
  }
  const design: TypoDesign = {
    version: 1,
    kind: 'typo',
    name,
    stageAspect: stageAspectOf(spread, store().size),
    clip: { kind: 'objects', fromSpreadId: null, items: typoItems(spread, store().size, keys, copy.items) },
  };
  const thumbnail = await renderLayerThumb(spread, keys).catch(() => null);
  await writeDesignFile(joinIn(root, TYPO_SUB), safeFileName(name), 'typo', JSON.stringify(design), thumbnail);
  await loadUserLibrary();
  return translate('Mine › Typo');
}

export async function saveAllPagesToMine(
  name: string,
  onProgress?: (saved: number, total: number) => void,
): Promise<number> {
  const root = await ensureUserRoot();
  if (!root) return 0;
  const indices = designedIndices();
  let saved = 0;
  for (const index of indices) {
    try {
      const path = await mineServices().saveDesign({
        name: `${name} ${saved + 1}`,
        scope: 'page',
        withPhotos: false,
        coverIndex: index,
        dir: joinIn(root, defaultLayoutSub(index)),
      });
      if (path) saved++;
    } catch {
      // A page that does not save leaves its number to the next one.
    }
    onProgress?.(saved, indices.length);
  }
  await loadUserLibrary();
  return saved;
}

// ---- What the dialog offers ----

export function mineChoices(): {
  kind: 'layout' | 'typo' | 'element';
  canTypo: boolean;
  canElement: boolean;
  name: string;
} {
  const s = useAlbum.getState();
  const keys = selectionKeysOf(s);
  const canTypo = keys.length > 0;
  const canElement = isSingleElement(keys);
  if (canElement) {
    const spread = s.spreads[s.currentIndex];
    const element = spread?.elements?.find((e) => e.id === keys[0].slice(1));
    const libraryName = element?.elementId ? elementById(element.elementId)?.name : undefined;
    const name = spread?.layerNames?.[keys[0]] || libraryName || translate('Element');
    return { kind: 'element', canTypo, canElement, name };
  }
  if (canTypo) return { kind: 'typo', canTypo, canElement, name: translate('Typo') };
  return { kind: 'layout', canTypo, canElement, name: translate('Layout') };
}

export function defaultLayoutSub(spreadIndex?: number): LayoutSub {
  const s = useAlbum.getState();
  const spread = (spreadIndex === undefined ? undefined : s.spreads[spreadIndex]) ?? s.spreads[s.currentIndex];
  let part: '25x35' | '30x30' = '25x35';
  if (s.size === '30x30') part = '30x30';
  else if (s.size && s.size !== '25x35') {
    const page = parseSizeCm(s.size);
    if (page && Math.abs(page.w / page.h - 1) < 0.15) part = '30x30';
  }
  return `${spread?.isCover ? 'cover' : 'layout'}-${part}`;
}

const isDesigned = (spread: Spread) =>
  !!spread.templateId ||
  Object.keys(spread.slotRects ?? {}).length > 0 ||
  (spread.elements?.length ?? 0) > 0 ||
  (spread.addedTexts?.length ?? 0) > 0 ||
  (spread.typos?.length ?? 0) > 0;

function designedIndices(): number[] {
  return useAlbum.getState().spreads.flatMap((spread, index) => (isDesigned(spread) ? [index] : []));
}

export function designedPageCount(): number {
  return designedIndices().length;
}
