// The folder of saved album and page templates, a preference of this page: a
// failing storage counts as no folder and a failed write is dropped.
import { readStoredText, writeStoredText } from './pageStorage';

const DESIGN_LIBRARY_KEY = 'folioforge2.designLibrary';

export const getDesignLibraryFolder = () => readStoredText(DESIGN_LIBRARY_KEY);
export const setDesignLibraryFolder = (folder: string) => void writeStoredText(DESIGN_LIBRARY_KEY, folder);
