// Where the user's typo library lives, as the page remembers it. Read by the settings
// and by the library, which scans it again after a typo is rebuilt.
import { readStoredText } from './pageStorage';

export const TYPO_LIBRARY_KEY = 'folioforge2.typoLibrary';

export const getTypoLibraryFolder = () => readStoredText(TYPO_LIBRARY_KEY);
