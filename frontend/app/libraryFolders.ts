import { readStoredText, removeStored, writeStoredText } from '../shared/pageStorage';
import { dialog, joinPath, path } from '../host';
import { getLayoutLibraryFolder, LAYOUT_LIBRARY_KEY } from '../shared/layoutLibraryFolder';

// The folders are preferences: a failing storage counts as "no value" and a
// failed write or removal is dropped.
const DESIGN_LIBRARY_KEY = 'folioforge2.designLibrary';
const LAYOUT_RELEASE_KEY = 'folioforge2.layoutReleaseUrl';
const TYPO_LIBRARY_KEY = 'folioforge2.typoLibrary';
const TYPO_RELEASE_KEY = 'folioforge2.typoReleaseUrl';
const ELEMENT_FOLDER_KEY = 'folioforge2.elementFolder';

export const getDesignLibraryFolder = () => readStoredText(DESIGN_LIBRARY_KEY);
export const setDesignLibraryFolder = (folder: string) => void writeStoredText(DESIGN_LIBRARY_KEY, folder);

export { getLayoutLibraryFolder };
export const setLayoutLibraryFolder = (folder: string) => void writeStoredText(LAYOUT_LIBRARY_KEY, folder);
export function forgetLayoutLibrary(): void {
  removeStored(LAYOUT_LIBRARY_KEY);
  removeStored(LAYOUT_RELEASE_KEY);
}

export const getTypoLibraryFolder = () => readStoredText(TYPO_LIBRARY_KEY);
export const setTypoLibraryFolder = (folder: string) => void writeStoredText(TYPO_LIBRARY_KEY, folder);
export function forgetTypoLibrary(): void {
  removeStored(TYPO_LIBRARY_KEY);
  removeStored(TYPO_RELEASE_KEY);
}

// The element folder goes to the storage directly: its caller hears of a
// storage that fails when reading or writing.
export function getElementFolder(): string | null {
  return localStorage.getItem(ELEMENT_FOLDER_KEY);
}
export function setElementFolder(folder: string): void {
  localStorage.setItem(ELEMENT_FOLDER_KEY, folder);
}
export const forgetElementFolder = () => removeStored(ELEMENT_FOLDER_KEY);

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
