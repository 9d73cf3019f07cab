import { dialog, joinPath, path } from '../host';

// Preferences read through these never throw: a failing storage counts as
// "no value" and a failed write or removal is dropped.
function storage(): Storage | undefined {
  try {
    return globalThis.localStorage;
  } catch {
    return undefined;
  }
}

export function readSetting(key: string): string | null {
  try {
    return storage()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function writeSetting(key: string, value: string): void {
  try {
    storage()?.setItem(key, value);
  } catch {
    // The preference is simply not remembered.
  }
}

export function removeSetting(key: string): void {
  try {
    storage()?.removeItem(key);
  } catch {
    // Nothing to forget then.
  }
}

const DESIGN_LIBRARY_KEY = 'folioforge2.designLibrary';
const LAYOUT_LIBRARY_KEY = 'folioforge2.layoutLibrary';
const LAYOUT_RELEASE_KEY = 'folioforge2.layoutReleaseUrl';
const TYPO_LIBRARY_KEY = 'folioforge2.typoLibrary';
const TYPO_RELEASE_KEY = 'folioforge2.typoReleaseUrl';
const ELEMENT_FOLDER_KEY = 'folioforge2.elementFolder';

export const getDesignLibraryFolder = () => readSetting(DESIGN_LIBRARY_KEY);
export const setDesignLibraryFolder = (folder: string) => writeSetting(DESIGN_LIBRARY_KEY, folder);

export const getLayoutLibraryFolder = () => readSetting(LAYOUT_LIBRARY_KEY);
export const setLayoutLibraryFolder = (folder: string) => writeSetting(LAYOUT_LIBRARY_KEY, folder);
export function forgetLayoutLibrary(): void {
  removeSetting(LAYOUT_LIBRARY_KEY);
  removeSetting(LAYOUT_RELEASE_KEY);
}

export const getTypoLibraryFolder = () => readSetting(TYPO_LIBRARY_KEY);
export const setTypoLibraryFolder = (folder: string) => writeSetting(TYPO_LIBRARY_KEY, folder);
export function forgetTypoLibrary(): void {
  removeSetting(TYPO_LIBRARY_KEY);
  removeSetting(TYPO_RELEASE_KEY);
}

// The element folder goes to the storage directly: its caller hears of a
// storage that fails when reading or writing.
export function getElementFolder(): string | null {
  return localStorage.getItem(ELEMENT_FOLDER_KEY);
}
export function setElementFolder(folder: string): void {
  localStorage.setItem(ELEMENT_FOLDER_KEY, folder);
}
export const forgetElementFolder = () => removeSetting(ELEMENT_FOLDER_KEY);

// The native picker for one folder; null when dismissed or when it answers
// anything but a single path.
export async function pickFolder(): Promise<string | null> {
  const chosen = await dialog.open({ directory: true, multiple: false });
  return typeof chosen === 'string' && chosen !== '' ? chosen : null;
}
export const pickElementFolder = pickFolder;

export type PackKind = 'layout' | 'typo' | 'element';

// Where the pack download keeps the pack of one kind.
export async function packsFolder(kind: PackKind): Promise<string> {
  return joinPath(await path.appLocalDataDir(), 'packs', kind);
}
