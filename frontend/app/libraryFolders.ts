import { joinPath, path } from '../host';
import { pickFolder } from '../shared/folderPicker';

export { getDesignLibraryFolder, setDesignLibraryFolder } from '../shared/designLibraryFolder';
export {
  forgetElementFolder,
  forgetLayoutLibrary,
  forgetTypoLibrary,
  getElementFolder,
  getLayoutLibraryFolder,
  getTypoLibraryFolder,
  setElementFolder,
  setLayoutLibraryFolder,
  setTypoLibraryFolder,
} from '../shared/legacyLibraryFolders';

export { pickFolder };
export const pickElementFolder = pickFolder;

export type PackKind = 'layout' | 'typo' | 'element';

// Where the pack download keeps the pack of one kind.
export async function packsFolder(kind: PackKind): Promise<string> {
  return joinPath(await path.appLocalDataDir(), 'packs', kind);
}
