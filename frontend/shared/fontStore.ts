// The font store: the index of every scanned font and the fonts loaded so far,
// and the user's own font folders.

import { create } from 'zustand';
import type { LoadedFont, ScannedFont } from './fontCommands';
import { readStoredJson, writeStoredJson } from './pageStorage';
import { collatorOnFirstUse } from './collator';

export interface FontsState {
  index: ScannedFont[];
  fonts: LoadedFont[];
  setIndex: (list: ScannedFont[]) => void;
  /** Each font takes the place of one of the same family (a later one wins); kept sorted by family. */
  addFonts: (list: readonly LoadedFont[]) => void;
  /** Rises each time the open album's fonts have been registered and loaded for measuring; 0 before the first time. */
  measured: number;
  /** How many loads of an album's fonts are on their way (each ends in `markMeasured`). */
  measuring: number;
  beginMeasuring: () => void;
  markMeasured: () => void;
}

const collator = collatorOnFirstUse();

export const useFonts = create<FontsState>()((set) => ({
  index: [],
  fonts: [],
  measured: 0,
  measuring: 0,
  beginMeasuring: () => set((state) => ({ measuring: state.measuring + 1 })),
  markMeasured: () => set((state) => ({ measured: state.measured + 1, measuring: Math.max(0, state.measuring - 1) })),
  setIndex: (index) => set({ index }),
  addFonts: (list) =>
    set((state) => {
      const byFamily = new Map(state.fonts.map((f) => [f.family, f]));
      for (const font of list) byFamily.set(font.family, font);
      return { fonts: [...byFamily.values()].sort((a, b) => collator().compare(a.family, b.family)) };
    }),
}));

const FOLDERS_KEY = 'folioforge2.fontFolders';

/** The user's font folders; entries that are not texts are ignored. */
export function userFontFolders(): string[] {
  const stored = readStoredJson(FOLDERS_KEY);
  return Array.isArray(stored) ? stored.filter((p): p is string => typeof p === 'string') : [];
}

export function addUserFontFolder(path: string): void {
  const folders = userFontFolders();
  if (!folders.includes(path)) writeStoredJson(FOLDERS_KEY, [...folders, path]);
}

export function removeUserFontFolder(path: string): void {
  writeStoredJson(
    FOLDERS_KEY,
    userFontFolders().filter((p) => p !== path),
  );
}
