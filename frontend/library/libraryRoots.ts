// The folders the libraries keep their files in: Mine, the pack folders and the
// folders of every element the libraries list (the store's local copy among them).
import { folderOfPath } from '../album/projectPaths';
import { getDesignLibraryFolder } from '../shared/designLibraryFolder';
import { getElementFolder, getTypoLibraryFolder } from '../shared/legacyLibraryFolders';
import { getLayoutLibraryFolder } from '../shared/layoutLibraryFolder';
import { useElements } from './libraryItems';
import { userRoot } from './userLibrary';

const quietly = (read: () => string | null): string | null => {
  try {
    return read();
  } catch {
    return null;
  }
};

export function libraryRoots(): string[] {
  const { elements, userElements } = useElements.getState();
  const folders = [
    userRoot(),
    quietly(getElementFolder),
    quietly(getLayoutLibraryFolder),
    quietly(getTypoLibraryFolder),
    quietly(getDesignLibraryFolder),
    ...[...elements, ...userElements].map((element) => folderOfPath(element.path)),
  ];
  return [...new Set(folders.filter((folder): folder is string => !!folder))];
}
