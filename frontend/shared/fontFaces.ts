// The font faces this page adds to the document, by the names texts use.
// A store font replaces whatever was registered under its name before; a local
// font never replaces a store font and never removes a face.

import { fontKey } from './fontKeys';

// For the page's lifetime: faces by font key, and the keys the store serves.
const registeredFaces = new Map<string, FontFace[]>();
const storeServed = new Set<string>();
const exactStore = new Set<string>();

function documentFonts(): FontFaceSet | undefined {
  return typeof document === 'undefined' ? undefined : document.fonts;
}

// A face of `family` from the data, loaded; null when it does not load.
async function loadedFace(family: string, source: string): Promise<FontFace | null> {
  if (typeof FontFace === 'undefined') return null;
  try {
    const face = new FontFace(family, `url(${JSON.stringify(source)})`);
    return await face.load();
  } catch {
    return null;
  }
}

/**
 * Registers the font file (a data URI or the asset URL of a local file) under every name,
 * skipping names the store serves and faces that fail; answers how many faces failed to load.
 */
export async function registerFontAliases(source: string, names: readonly string[]): Promise<number> {
  let failed = 0;
  for (const name of names) {
    if (!name) continue;
    const key = fontKey(name);
    if (storeServed.has(key)) continue;
    const face = await loadedFace(name, source);
    if (!face) {
      failed += 1;
      continue;
    }
    documentFonts()?.add(face);
    registeredFaces.set(key, [...(registeredFaces.get(key) ?? []), face]);
  }
  return failed;
}

/**
 * A store font: it becomes the only face of each name, which local fonts leave alone from then on.
 * Answers how many names got the face (none when the data does not load as a font).
 */
export async function registerKhoFont(
  dataUri: string,
  entries: readonly { name: string; exact: boolean }[],
): Promise<number> {
  let added = 0;
  for (const { name, exact } of entries) {
    if (!name) continue;
    const face = await loadedFace(name, dataUri);
    if (!face) continue;
    added += 1;
    const key = fontKey(name);
    const fonts = documentFonts();
    for (const old of registeredFaces.get(key) ?? []) fonts?.delete(old);
    fonts?.add(face);
    registeredFaces.set(key, [face]);
    storeServed.add(key);
    if (exact) exactStore.add(key);
    else exactStore.delete(key);
  }
  return added;
}

/** Whether a store font serves this name. */
export const khoFontLoaded = (name: string): boolean => storeServed.has(fontKey(name));
/** Whether the store serves this name with the very font, not a substitute. */
export const khoFontExact = (name: string): boolean => exactStore.has(fontKey(name));
/** The faces this module registered under the name's key. @internal */
export const registeredFacesOf = (name: string): readonly FontFace[] => registeredFaces.get(fontKey(name)) ?? [];
