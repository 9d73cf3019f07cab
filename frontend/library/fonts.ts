// Makes the font names that texts use drawable: each name gets a font file of
// the system or user font folders (or of the store, through its provider), else
// a substitute of its style class, and the file is registered as a face of the
// document under every name that led to it.

import type { Spread } from '../album/model';
import { useAlbum } from '../album/store';
import { typoById } from '../album/typoLookup';
import { convertFileSrc, path as hostPath } from '../host';
import { getTemplate } from '../album/catalog';
import { loadedLibraryTemplates, type Template } from '../templates';
import { loadFontFiles, scanFontFolder, type LoadedFont, type ScannedFont } from '../shared/fontCommands';
import { khoFontExact, khoFontLoaded, registerFontAliases } from '../shared/fontFaces';
import { fontKey } from '../shared/fontKeys';
import { useFonts, userFontFolders } from '../shared/fontStore';
import { findSubstitute, fontLookup, keyLookup, styleLabel, type FontLookup } from './fontSubstitutes';
import { typoFontNames } from './libraryItems';
import { declareProviderHook } from '../shared/providers';
import { collatorOnFirstUse } from '../shared/collator';

/** Anything that carries a font and rich-text runs with fonts of their own. */
interface FontedText {
  font?: unknown;
  runs?: unknown;
}

/** Adds the text's font and the fonts of its runs, when not empty. */
export function addTextFonts(set: Set<string>, text: FontedText | null | undefined): void {
  if (!text) return;
  if (typeof text.font === 'string' && text.font) set.add(text.font);
  if (Array.isArray(text.runs)) for (const run of text.runs as FontedText[]) addTextFonts(set, { font: run?.font });
}

/** The fonts of every registered library template's texts and of every typo's texts. */
/** @internal Read by tests. */
export function neededFontNames(): Set<string> {
  const names = new Set<string>();
  for (const template of loadedLibraryTemplates()) for (const text of template.texts ?? []) addTextFonts(names, text);
  for (const name of typoFontNames()) names.add(name);
  return names;
}

/** The fonts of the open album's spreads (or of the given ones): template texts as edited, added texts and the texts of placed typos. */
export function albumFontNames(spreads: readonly Spread[] = useAlbum.getState().spreads): Set<string> {
  const names = new Set<string>();
  for (const spread of spreads) {
    const template = getTemplate(spread.templateId);
    (template?.texts ?? []).forEach((text, i) => {
      const edit = spread.textEdits?.[i];
      const font = edit?.font || text.font;
      if (font) names.add(font);
      const runs = edit?.runs ?? (edit?.font ? undefined : text.runs);
      addTextFonts(names, { runs });
    });
    for (const added of spread.addedTexts ?? []) addTextFonts(names, added);
    for (const ref of spread.typos ?? [])
      for (const text of typoById(ref.typoId)?.texts ?? []) addTextFonts(names, text);
  }
  return names;
}

const collator = collatorOnFirstUse();
const sortedNames = (names: Iterable<string>) =>
  [...new Set([...names].filter(Boolean))].sort((a, b) => collator().compare(a, b));

// The keys of every family and PostScript name of a font list, made once per
// list: the index holds thousands of fonts and the font picker asks on every open.
const keysOfList = new WeakMap<readonly object[], Set<string>>();
function fontKeysOf(fonts: readonly Pick<ScannedFont, 'family' | 'postscript'>[]): Set<string> {
  let have = keysOfList.get(fonts);
  if (!have) {
    have = new Set<string>();
    for (const f of fonts) for (const n of [f.family, f.postscript]) if (n) have.add(fontKey(n));
    keysOfList.set(fonts, have);
  }
  return have;
}

/** The given names that match no family and no PostScript name of `fonts` and that the store does not serve itself. */
export function missingAmong(
  names: Iterable<string>,
  fonts: readonly Pick<ScannedFont, 'family' | 'postscript'>[],
): string[] {
  const sorted = sortedNames(names);
  if (sorted.length === 0) return [];
  const have = fontKeysOf(fonts);
  return sorted.filter((n) => !have.has(fontKey(n)) && !khoFontExact(n));
}

/**
 * Whether a text's font is missing, for the canvas and the print alike: the
 * name matches no family and no PostScript name of the index and the store
 * does not serve it. Nothing is missing while the index is still empty.
 */
export const isFontMissing = (name: string | undefined, index: readonly Pick<ScannedFont, 'family' | 'postscript'>[]) =>
  !!name && index.length > 0 && missingAmong([name], index).length > 0;

/** The family of the first index entry that has the name; the name itself when none does. */
export function familyOfFont(name: string, index: readonly ScannedFont[]): string {
  if (!name) return '';
  const key = fontKey(name);
  const entry = index.find((e) => fontKey(e.postscript) === key || fontKey(e.family) === key);
  return entry ? entry.family : name;
}

export function stylesOfFamily(family: string, index: readonly ScannedFont[]): { name: string; label: string }[] {
  if (!family) return [];
  const key = fontKey(family);
  const styles = new Map<string, { name: string; label: string }>();
  for (const entry of index) {
    if (fontKey(entry.family) !== key) continue;
    const name = entry.postscript || entry.family;
    if (!styles.has(name)) styles.set(name, { name, label: styleLabel(name, entry.family) });
  }
  const regular = (s: { label: string }) => (s.label.toLowerCase() === 'regular' ? 0 : 1);
  return [...styles.values()].sort((a, b) => regular(a) - regular(b) || collator().compare(a.label, b.label));
}

/** The font folders of this machine, before the user's own. */
/** @internal Read by tests. */
export async function systemFontDirs(): Promise<string[]> {
  const platform = (typeof navigator === 'undefined' ? '' : navigator.platform).toLowerCase();
  const home = await hostPath.homeDir();
  if (platform.includes('mac')) {
    return [await hostPath.join(home, 'Library/Fonts'), '/Library/Fonts', '/System/Library/Fonts'];
  }
  if (platform.startsWith('win')) {
    return ['C:\\Windows\\Fonts', await hostPath.join(await hostPath.appLocalDataDir(), 'Microsoft/Windows/Fonts')];
  }
  // Debian's packages install into /usr/share/fonts, local installs into /usr/local/share/fonts,
  // and users into ~/.local/share/fonts or the older ~/.fonts.
  return [
    '/usr/share/fonts',
    '/usr/local/share/fonts',
    await hostPath.join(home, '.local/share/fonts'),
    await hostPath.join(home, '.fonts'),
  ];
}

// ---- store fonts ----

type KhoFontProvider = (names: string[]) => Promise<unknown>;
let khoProvider: KhoFontProvider | null = null;

/** Set at start-up to the store-font part. */
export function setKhoFontProvider(provider: KhoFontProvider | null): void {
  khoProvider = provider;
}
declareProviderHook('khoFontProvider', () => khoProvider !== null);

async function askStore(names: Iterable<string>, foundLocally: (name: string) => boolean): Promise<void> {
  if (!khoProvider) return;
  const asked = [...new Set([...names].filter((n) => n && !foundLocally(n) && !khoFontLoaded(n)))];
  if (asked.length === 0) return;
  try {
    await khoProvider(asked);
  } catch {
    // The store's failures are its own to tell; the local substitutes still apply.
  }
}

// ---- loading ----

// The names grouped by the file that serves each, files in the order first met.
function namesByPath(names: Iterable<string>, lookup: FontLookup, skip: (name: string) => boolean) {
  const groups = new Map<string, string[]>();
  for (const name of names) {
    if (!name || skip(name)) continue;
    const path = lookup(name) ?? findSubstitute(name, lookup);
    if (!path) continue;
    const group = groups.get(path);
    if (group) group.push(name);
    else groups.set(path, [name]);
  }
  return groups;
}

// The file's bytes as `load_fonts` answers them; undefined when it cannot be read.
const loadOneFile = (path: string) =>
  loadFontFiles([path]).then(
    (fonts) => fonts[0],
    () => undefined,
  );

// Registers the files for the names grouped on each, under those names and the file's own.
// A local file reaches the engine by its asset address: faster than the base64 answer of
// `load_fonts` (bench/fonts), and the page keeps no copy of its bytes. A file the engine
// cannot load that way is read by `load_fonts` instead; one that fails both costs only itself.
async function registerFiles(groups: Map<string, string[]>, index: readonly ScannedFont[]): Promise<LoadedFont[]> {
  const entryOf = new Map<string, ScannedFont>();
  for (const entry of index) if (!entryOf.has(entry.path)) entryOf.set(entry.path, entry);
  const out: LoadedFont[] = [];
  for (const [path, grouped] of groups) {
    const entry = entryOf.get(path);
    let font: LoadedFont | undefined = entry && {
      family: entry.family,
      postscript: entry.postscript,
      dataUri: convertFileSrc(path),
      hasVietnamese: entry.hasVietnamese,
      file: path.slice(path.lastIndexOf('/') + 1),
    };
    const namesOf = (f: LoadedFont) => [...new Set([f.family, f.postscript ?? '', ...grouped])];
    if (!font || (await registerFontAliases(font.dataUri, namesOf(font))) > 0) {
      font = await loadOneFile(path);
      if (!font) continue;
      await registerFontAliases(font.dataUri, namesOf(font));
    }
    out.push(font);
  }
  return out;
}

/** Scans every font folder and loads the files that library templates need. */
export async function loadSystemFonts(): Promise<{ total: number; loaded: LoadedFont[]; entries: ScannedFont[] }> {
  const folders = [...(await systemFontDirs()), ...userFontFolders()];
  const entries: ScannedFont[] = [];
  const seen = new Set<string>();
  for (const folder of folders) {
    let found: ScannedFont[];
    try {
      found = await scanFontFolder(folder);
    } catch {
      continue;
    }
    for (const entry of found) {
      if (seen.has(entry.path)) continue;
      seen.add(entry.path);
      entries.push(entry);
    }
  }
  const groups = namesByPath(neededFontNames(), fontLookup(entries), () => false);
  if (groups.size === 0) return { total: entries.length, loaded: [], entries };
  return { total: entries.length, loaded: await registerFiles(groups, entries), entries };
}

/** Scans again (after the user's folders changed); answers how many fonts the index holds. */
export async function reindexFonts(): Promise<number> {
  const { entries, loaded } = await loadSystemFonts();
  const store = useFonts.getState();
  store.setIndex(entries);
  store.addFonts(loaded);
  return entries.length;
}

/** Loads and registers the files for the names; the caller adds the answer to the font store. */
export async function ensureFonts(names: readonly string[], index: readonly ScannedFont[]): Promise<LoadedFont[]> {
  if (names.length === 0 || index.length === 0) return [];
  const lookup = fontLookup(index);
  await askStore(names, (n) => lookup(n) !== undefined);
  const groups = namesByPath(names, lookup, khoFontLoaded);
  if (groups.size === 0) return [];
  return registerFiles(groups, index);
}

/**
 * Registers the fonts of a template's texts. A template is used before its fonts are
 * there, so its texts are laid out again once they are, and no family is called
 * missing while they are on their way.
 */
export async function ensureTemplateFonts(template: Pick<Template, 'texts'>): Promise<void> {
  const names = new Set<string>();
  for (const text of template.texts ?? []) addTextFonts(names, text);
  const { index, addFonts, beginMeasuring } = useFonts.getState();
  if (names.size === 0 || index.length === 0) return;
  beginMeasuring();
  try {
    const loaded = await ensureFonts([...names], index);
    if (loaded.length > 0) addFonts(loaded);
  } finally {
    useFonts.getState().markMeasured();
  }
}

/** Makes sure every font the open album uses is registered, before it is measured or printed. */
export async function ensureAlbumFonts(): Promise<void> {
  const { index, fonts } = useFonts.getState();
  if (index.length === 0) return;
  const loadedKeys = new Set<string>();
  for (const f of fonts) for (const n of [f.family, f.postscript ?? '']) if (n) loadedKeys.add(fontKey(n));
  const lookup = keyLookup(index);
  const names = albumFontNames();
  await askStore(names, (n) => lookup(n) !== undefined || loadedKeys.has(fontKey(n)));
  const groups = namesByPath(names, lookup, (n) => loadedKeys.has(fontKey(n)) || khoFontLoaded(n));
  if (groups.size === 0) return;
  const loaded = await registerFiles(groups, index);
  if (loaded.length > 0) useFonts.getState().addFonts(loaded);
}
