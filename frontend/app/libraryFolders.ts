import { removeStored, writeStoredText } from '../shared/pageStorage';
import { joinPath, path } from '../host';
import { pickFolder } from '../shared/folderPicker';
import { getLayoutLibraryFolder, LAYOUT_LIBRARY_KEY } from '../shared/layoutLibraryFolder';
import { getTypoLibraryFolder, TYPO_LIBRARY_KEY } from '../shared/typoLibraryFolder';

// The folders are preferences: a failing storage counts as "no value" and a
// failed write or removal is dropped.
const LAYOUT_RELEASE_KEY = 'folioforge2.layoutReleaseUrl';
const TYPO_RELEASE_KEY = 'folioforge2.typoReleaseUrl';
const ELEMENT_FOLDER_KEY = 'folioforge2.elementFolder';

export { getDesignLibraryFolder, setDesignLibraryFolder } from '../shared/designLibraryFolder';

export { getLayoutLibraryFolder };
export const setLayoutLibraryFolder = (folder: string) => void writeStoredText(LAYOUT_LIBRARY_KEY, folder);
export function forgetLayoutLibrary(): void {
  removeStored(LAYOUT_LIBRARY_KEY);
  removeStored(LAYOUT_RELEASE_KEY);
}

export { getTypoLibraryFolder };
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

export { pickFolder };
export const pickElementFolder = pickFolder;

export type PackKind = 'layout' | 'typo' | 'element';

// Where the pack download keeps the pack of one kind.
export async function packsFolder(kind: PackKind): Promise<string> {
  return joinPath(await path.appLocalDataDir(), 'packs', kind);
}
