import { create } from 'zustand';
import { convertFileSrc } from '../host';
import {
  readElementImage,
  readTypoDeco,
  scanElementFolder,
  scanLayoutLibrary,
  scanTypoLibrary,
} from '../shared/commands';
import { readLayoutJson, type LayoutEntry } from '../shared/layoutCommands';
import type { ElementEntry, TypoEntry } from '../shared/records';
import {
  categorySize,
  isCoverCat,
  libraryTemplate,
  registerLibraryTemplate,
  templateFromJson,
  type Template,
} from '../templates';
import { ensureKhoItem } from './khoClient';
import { khoScanElements, khoScanLayouts, khoScanTypos, type KhoKind } from './khoCommands';
import { useLibrary } from './libraryStore';

// The elements and typos of the libraries as the panel, editor and renderer hold them,
// their images, and the loaders that fill every library store from a legacy folder or
// from the store's listings.

const isUserId = (id: string) => id.startsWith('me/');

// ---- Records ----

export interface LibraryElement {
  id: string;
  category: string;
  name: string;
  ratioWH: number;
  path: string;
  isPsd: boolean;
  thumbPath?: string;
  /** The image as a data URI, once loaded. */
  src?: string;
}

export interface LibraryTypo {
  id: string;
  category: string;
  ratioWH: number;
  texts: unknown[];
  /** A URL the page can load. */
  preview: string;
  decoPath?: string;
  textPath?: string;
  parts?: boolean;
  base?: boolean;
  elements?: unknown;
  slots?: unknown;
  partPaths?: Record<string, string>;
  sourcePath?: string;
  deco?: string;
  text?: string;
  partImgs?: Record<string, string>;
}

export function toElementRecord(entry: ElementEntry): LibraryElement {
  const record: LibraryElement = {
    id: entry.id,
    category: entry.category,
    name: entry.name,
    ratioWH: entry.ratioWH || 1,
    path: entry.path,
    isPsd: entry.isPsd,
  };
  if (entry.thumbPath) record.thumbPath = entry.thumbPath;
  return record;
}

/** @internal Read by tests. */
export function toTypoRecord(entry: TypoEntry): LibraryTypo {
  const record: LibraryTypo = {
    id: entry.id,
    category: entry.category,
    ratioWH: entry.ratioWH,
    texts: Array.isArray(entry.texts) ? entry.texts : [],
    preview: convertFileSrc(entry.previewPath),
  };
  // Absent fields stay absent, not null.
  if (entry.decoPath) record.decoPath = entry.decoPath;
  if (entry.textPath) record.textPath = entry.textPath;
  if (entry.parts) record.parts = entry.parts;
  if (entry.base) record.base = entry.base;
  if (entry.elements != null) record.elements = entry.elements;
  if (entry.slots != null) record.slots = entry.slots;
  if (entry.partPaths && Object.keys(entry.partPaths).length > 0) record.partPaths = entry.partPaths;
  if (entry.sourcePath) record.sourcePath = entry.sourcePath;
  return record;
}

// ---- Stores ----

interface ElementsState {
  elements: LibraryElement[];
  userElements: LibraryElement[];
  setElements(list: LibraryElement[]): void;
  setUserElements(list: LibraryElement[]): void;
  removeElement(id: string): void;
  setSrc(id: string, src: string): void;
}

const withSrc = (list: LibraryElement[], id: string, src: string) => list.map((e) => (e.id === id ? { ...e, src } : e));

export const useElements = create<ElementsState>()((set) => ({
  elements: [],
  userElements: [],
  setElements: (elements) => set({ elements }),
  setUserElements: (userElements) => set({ userElements }),
  removeElement: (id) =>
    set((s) => ({
      elements: s.elements.filter((e) => e.id !== id),
      userElements: s.userElements.filter((e) => e.id !== id),
    })),
  setSrc: (id, src) =>
    set((s) =>
      isUserId(id) ? { userElements: withSrc(s.userElements, id, src) } : { elements: withSrc(s.elements, id, src) },
    ),
}));

interface TyposState {
  typos: LibraryTypo[];
  setTypos(list: LibraryTypo[]): void;
  removeTypo(id: string): void;
  setDeco(id: string, image: string): void;
  setText(id: string, image: string): void;
  setPartImgs(id: string, images: Record<string, string>): void;
}

export const useTypos = create<TyposState>()((set) => {
  const change = (id: string, edit: (t: LibraryTypo) => LibraryTypo) =>
    set((s) => ({ typos: s.typos.map((t) => (t.id === id ? edit(t) : t)) }));
  return {
    typos: [],
    setTypos: (typos) => set({ typos }),
    removeTypo: (id) => set((s) => ({ typos: s.typos.filter((t) => t.id !== id) })),
    setDeco: (id, deco) => change(id, (t) => ({ ...t, deco })),
    setText: (id, text) => change(id, (t) => ({ ...t, text })),
    setPartImgs: (id, images) => change(id, (t) => ({ ...t, partImgs: { ...t.partImgs, ...images } })),
  };
});

/** Fills both typo stores from one scan, always together. */
function setTypoEntries(list: TypoEntry[]): void {
  useLibrary.getState().setTypos(list);
  useTypos.getState().setTypos(list.map(toTypoRecord));
}

/** Empties what came from the store or the legacy folders; Mine's lists stay. */
export function clearPackLibraries(): void {
  useLibrary.getState().setLayouts([]);
  setTypoEntries([]);
  useElements.getState().setElements([]);
}

// ---- Lookups ----

/** The distinct categories in order of first appearance. */
export function elementCategories(items: readonly { category: string }[]): string[] {
  return [...new Set(items.map((item) => item.category))];
}

export function elementById(id: string): LibraryElement | undefined {
  const { elements, userElements } = useElements.getState();
  return (isUserId(id) ? userElements : elements).find((e) => e.id === id);
}

export const typoById = (id: string): LibraryTypo | undefined => useTypos.getState().typos.find((t) => t.id === id);

// The document's actions look typos up through the album's door.

/** The fonts that the texts of every typo name, each once. */
export function typoFontNames(): string[] {
  const names = new Set<string>();
  const add = (font: unknown) => {
    if (typeof font === 'string' && font !== '') names.add(font);
  };
  for (const typo of useTypos.getState().typos) {
    for (const text of typo.texts) {
      if (typeof text !== 'object' || text === null) continue;
      const { font, runs } = text as { font?: unknown; runs?: unknown };
      add(font);
      if (Array.isArray(runs)) for (const run of runs) add((run as { font?: unknown } | null)?.font);
    }
  }
  return [...names];
}

// ---- Images ----

// Successful reads only; the read wrapper keeps a failed read until its own cache is cleared.
const elementImages = new Map<string, string>();

export const cachedElementImage = (path: string): string | undefined => elementImages.get(path);

export function clearElementImages(): void {
  elementImages.clear();
}

// The image of an inline picture's file, read once and kept; null when it cannot be read.
export async function elementImage(path: string): Promise<string | null> {
  const cached = elementImages.get(path);
  if (cached) return cached;
  const image = await readElementImage(path).catch(() => null);
  if (image) elementImages.set(path, image);
  return image;
}

/** Makes a store element available and sets its `src`; read failures leave it without. */
export async function ensureElementImage(id: string): Promise<void> {
  const element = elementById(id);
  if (!element || element.src || !element.path) return;
  if (!(await ensureKhoItem('element', id))) return;
  const image = await readElementImage(element.path).catch(() => null);
  if (image) useElements.getState().setSrc(id, image);
}

export type TypoImageMode = 'whole' | 'parts';

const typoLoads = new Map<string, Promise<void>>();

/** Loads a typo's images once per mode at a time; callers share a load in flight. */
export function typoImages(id: string, mode: TypoImageMode): Promise<void> {
  const key = `${mode}:${id}`;
  const pending = typoLoads.get(key);
  if (pending) return pending;
  const load = loadTypoImages(id, mode).finally(() => typoLoads.delete(key));
  typoLoads.set(key, load);
  return load;
}

export function typoImagesFor(id: string): Promise<void> {
  return typoImages(id, typoById(id)?.parts ? 'parts' : 'whole');
}

const readImage = (path: string) => readTypoDeco(path).catch(() => null);

async function loadTypoImages(id: string, mode: TypoImageMode): Promise<void> {
  const typo = typoById(id);
  if (!typo) return;
  if (!(await ensureKhoItem('typo', id))) return;
  const store = useTypos.getState();
  if (mode === 'whole') {
    if (typo.decoPath && !typo.deco) {
      const deco = await readImage(typo.decoPath);
      if (deco) store.setDeco(id, deco);
    }
    if (typo.textPath && !typo.text) {
      const text = await readImage(typo.textPath);
      if (text) store.setText(id, text);
    }
    return;
  }
  const missing = Object.entries(typo.partPaths ?? {}).filter(([part]) => !typo.partImgs?.[part]);
  if (missing.length === 0) return;
  const read = await Promise.all(missing.map(async ([part, path]) => [part, await readImage(path)] as const));
  const images: Record<string, string> = {};
  for (const [part, image] of read) if (image) images[part] = image;
  if (Object.keys(images).length > 0) store.setPartImgs(id, images);
}

// ---- Loading ----

export interface RegisterOptions {
  /** Register entries again that already have a template (a store rescan after a changed sync). */
  replace?: boolean;
}

/** The template of a layout entry from its parsed file and plates; not registered. */
export function layoutTemplate(entry: LayoutEntry, json: unknown, bg?: string | null, fg?: string | null): Template {
  const kind = isCoverCat(entry.category) ? 'cover' : 'spread';
  return templateFromJson(entry.id, entry.name, json, kind, bg, categorySize(entry.category) ?? '*', fg);
}

/** Registers the library templates of layout entries; an entry that does not read is skipped. */
export async function registerLibraryLayouts(
  list: readonly LayoutEntry[],
  options: RegisterOptions = {},
): Promise<void> {
  await Promise.all(
    list.map(async (entry) => {
      if (!options.replace && libraryTemplate(entry.id)) return;
      try {
        const json: unknown = JSON.parse(await readLayoutJson(entry.jsonPath));
        registerLibraryTemplate(layoutTemplate(entry, json));
      } catch {
        // A layout file that cannot be read or parsed is left out of the templates.
      }
    }),
  );
}

export async function loadLayoutLibrary(dir: string): Promise<number> {
  const list = await scanLayoutLibrary(dir);
  useLibrary.getState().setLayouts(list);
  await registerLibraryLayouts(list);
  return list.length;
}

export async function loadTypoLibrary(dir: string): Promise<number> {
  const list = await scanTypoLibrary(dir);
  setTypoEntries(list);
  return list.length;
}

export async function loadElementFolder(dir: string): Promise<number> {
  const list = await scanElementFolder(dir, null);
  useElements.getState().setElements(list.map(toElementRecord));
  return list.length;
}

/** Refills the stores of one store kind from the store's listing. */
export async function rescanKhoKind(kind: KhoKind): Promise<void> {
  if (kind === 'layout') {
    const list = await khoScanLayouts();
    useLibrary.getState().setLayouts(list);
    // A changed sync may have changed a layout's slots and texts: register every entry again.
    await registerLibraryLayouts(list, { replace: true });
  } else if (kind === 'typo') {
    setTypoEntries(await khoScanTypos());
  } else {
    useElements.getState().setElements((await khoScanElements()).map(toElementRecord));
  }
}
