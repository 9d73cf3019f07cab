// Fonts of the template store: its font catalogue says which store file serves a
// font name (the font itself, or a substitute when the store lacks it), and the
// fonts module asks here for names no font folder has. A store file is fetched
// once, four at a time, and registered under every name it serves.

import type { LoadedFont } from '../shared/fontCommands';
import { registerKhoFont } from '../shared/fontFaces';
import { fontKey } from '../shared/fontKeys';
import { useFonts } from '../shared/fontStore';
import { translate } from '../shared/translate';
import { ensureAlbumFonts } from './fonts';
import { khoEnabled, khoNotice } from './khoClient';
import { khoFontCatalog, khoFontData, khoSync, type KhoFontCatalog } from './khoCommands';

/** One name of the catalogue: its store file and whether that file is the font itself. */
interface NameEntry {
  file: string;
  /** "THIẾU" when the file is a substitute because the store lacks the named font. */
  status: string;
}

interface KhoFontEntry {
  name: string;
  exact: boolean;
}

const SUBSTITUTE_STATUS = 'THIẾU';
const BATCH = 4;

// For the page's lifetime.
let catalog: KhoFontCatalog | null = null;
let namesExact = new Map<string, NameEntry>();
let namesByKey = new Map<string, NameEntry>();
let lookupByKey = new Map<string, string>();
const failedFiles = new Set<string>();
const fetching = new Map<string, Promise<LoadedFont | null>>();

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

// The catalogue comes from the store's server: entries of the wrong shape are left out.
function nameEntry(value: unknown): NameEntry | null {
  if (!isObject(value)) return null;
  const file = typeof value.file === 'string' ? value.file : '';
  const status = typeof value.status === 'string' ? value.status : '';
  return { file, status };
}

/** @internal Read by tests. */
export function setKhoFontCatalog(next: KhoFontCatalog | null): void {
  catalog = next;
  namesExact = new Map();
  namesByKey = new Map();
  lookupByKey = new Map();
  if (!next) return;
  if (isObject(next.names)) {
    for (const [name, value] of Object.entries(next.names)) {
      const entry = nameEntry(value);
      if (!entry) continue;
      namesExact.set(name, entry);
      const key = fontKey(name);
      if (!namesByKey.has(key)) namesByKey.set(key, entry);
    }
  }
  if (isObject(next.lookup)) {
    for (const [key, file] of Object.entries(next.lookup))
      if (typeof file === 'string' && file) lookupByKey.set(key, file);
  }
}

const catalogEntry = (name: string): NameEntry | undefined => namesExact.get(name) ?? namesByKey.get(fontKey(name));

/** The store file that serves the name, and whether it is the very font; null when the store has none. */
/** @internal Read by tests. */
export function khoFontFile(name: string): { file: string; exact: boolean } | null {
  if (!catalog || !name) return null;
  const entry = catalogEntry(name);
  const file = entry?.file || lookupByKey.get(fontKey(name));
  if (!file) return null;
  return { file, exact: entry?.status !== SUBSTITUTE_STATUS };
}

/** The line shown under the font field when the store draws the name with a substitute. */
export function khoFontSubstituteNote(name: string): string | null {
  const entry = catalog && name ? catalogEntry(name) : undefined;
  if (!entry || entry.status !== SUBSTITUTE_STATUS) return null;
  return translate("Substitute font: {file} (the original font isn't in the Kalemo library)", {
    file: entry.file.replace(/\.(ttf|otf)$/i, ''),
  });
}

const errorCode = (error: unknown) =>
  (error instanceof Error ? error.message : String(error)).replace(/^Error:\s*/, '').trim();

async function fetchKhoFont(file: string, entries: readonly KhoFontEntry[]): Promise<LoadedFont | null> {
  try {
    const dataUri = await khoFontData(file);
    // Data that loads as no font at all is a failure of this file like any other.
    if ((await registerKhoFont(dataUri, entries)) === 0) throw new Error('KHO_BAD');
    return { family: entries[0]?.name ?? file, dataUri, hasVietnamese: true, file };
  } catch (error) {
    const code = errorCode(error);
    if (code === 'KHO_QUOTA') {
      khoNotice(translate('Many fonts were downloaded today — some text uses substitute fonts until tomorrow.'));
    }
    // Without a connection the file is tried again on the next need; any other failure not before a reload.
    if (code !== 'OFFLINE') failedFiles.add(file);
    return null;
  }
}

/** Fetches and registers one store file under the entries' names; shares a fetch under way; never rejects. */
/** @internal Read by tests. */
export function loadKhoFont(file: string, entries: readonly KhoFontEntry[]): Promise<LoadedFont | null> {
  if (failedFiles.has(file)) return Promise.resolve(null);
  const pending = fetching.get(file);
  if (pending) return pending;
  const fetch = fetchKhoFont(file, entries).finally(() => fetching.delete(file));
  fetching.set(file, fetch);
  return fetch;
}

/** Loads the store fonts for the names the font folders do not have, four files at a time. */
export async function khoFontProvider(names: readonly string[]): Promise<void> {
  if (!khoEnabled() || !catalog) return;
  const groups = new Map<string, KhoFontEntry[]>();
  for (const name of names) {
    const found = khoFontFile(name);
    if (!found) continue;
    const group = groups.get(found.file);
    const entry = { name, exact: found.exact };
    if (group) group.push(entry);
    else groups.set(found.file, [entry]);
  }
  const files = [...groups];
  const loaded: LoadedFont[] = [];
  for (let i = 0; i < files.length; i += BATCH) {
    const batch = files.slice(i, i + BATCH).map(([file, entries]) => loadKhoFont(file, entries));
    for (const font of await Promise.all(batch)) if (font) loaded.push(font);
  }
  if (loaded.length > 0) useFonts.getState().addFonts(loaded);
}

const readCatalog = () =>
  khoFontCatalog().then(
    (next) => setKhoFontCatalog(next),
    () => setKhoFontCatalog(null),
  );

/** Reads the store's font catalogue (syncing it when it changed or is missing) and loads the open album's store fonts. */
export async function refreshKhoFonts(): Promise<void> {
  if (!khoEnabled()) return;
  await readCatalog();
  try {
    const synced = await khoSync('font');
    if (synced.changed || !catalog) await readCatalog();
  } catch {
    // The catalogue read before the sync serves.
  }
  if (!catalog) return;
  try {
    await ensureAlbumFonts();
  } catch {
    // What could not be loaded draws in the fallback fonts.
  }
}
