// Where the user's layout library lives, as the page remembers it. Read by the
// library loader and by the export, which takes full-size backgrounds from there.
import { readStoredText } from './pageStorage';

export const LAYOUT_LIBRARY_KEY = 'folioforge2.layoutLibrary';
/** The layout folder of the program's earlier versions, still honoured when set. */
export const LEGACY_LAYOUT_FOLDER_KEY = 'folioforge.layoutFolder';

export const getLayoutLibraryFolder = () => readStoredText(LAYOUT_LIBRARY_KEY);
