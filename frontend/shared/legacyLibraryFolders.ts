// The pack folders the user picked for the libraries before the online store, remembered
// by the page. The store takes item files from them, and without the store the libraries
// are read from them. Failing storage counts as no folder, except for the element folder,
// whose callers hear of it.
import { readStoredText, removeStored, writeStoredText } from './pageStorage';
import { getLayoutLibraryFolder, LAYOUT_LIBRARY_KEY } from './layoutLibraryFolder';

const LAYOUT_RELEASE_KEY = 'folioforge2.layoutReleaseUrl';
const TYPO_LIBRARY_KEY = 'folioforge2.typoLibrary';
const TYPO_RELEASE_KEY = 'folioforge2.typoReleaseUrl';
const ELEMENT_FOLDER_KEY = 'folioforge2.elementFolder';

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

export function getElementFolder(): string | null {
  return localStorage.getItem(ELEMENT_FOLDER_KEY);
}
export function setElementFolder(folder: string): void {
  localStorage.setItem(ELEMENT_FOLDER_KEY, folder);
}
export const forgetElementFolder = () => removeStored(ELEMENT_FOLDER_KEY);
