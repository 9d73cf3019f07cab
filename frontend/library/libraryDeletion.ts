// Deleting pack and Mine items from the library panel. Each asks first; on yes the
// item's own files go, and only then does the item leave its list. A deletion that
// fails, or that finds no file to remove, is told and the item stays listed.
import { albumAlert } from '../album/notices';
import { dialog } from '../host';
import { errorText } from '../shared/errorText';
import { deletePackItem, type LayoutEntry } from '../shared/layoutCommands';
import { translate } from '../shared/translate';
import { useElements, useTypos } from './libraryItems';
import { useLibrary } from './libraryStore';

const askDelete = (what: string): Promise<boolean> =>
  dialog
    .ask(translate("Delete {what}? This can't be undone.", { what }), {
      title: translate('Delete resource'),
      kind: 'warning',
    })
    .catch(() => false);

/** Deletes the item's files; true when some went, else tells the user why not. */
async function deleteFiles(path: string, what: string): Promise<boolean> {
  let failure: string;
  try {
    if ((await deletePackItem(path)) > 0) return true;
    failure = '';
  } catch (error) {
    failure = errorText(error);
  }
  albumAlert(translate("Couldn't delete {what}.", { what }) + (failure ? ` ${failure}` : ''));
  return false;
}

const layoutWhat = (entry: Pick<LayoutEntry, 'name' | 'category'>) => `layout "${entry.name}" (${entry.category})`;
const elementWhat = (name?: string) => (name ? `element "${name}"` : 'element');

export async function deleteLibraryLayout(entry: LayoutEntry): Promise<boolean> {
  const what = layoutWhat(entry);
  if (!(await askDelete(what)) || !(await deleteFiles(entry.jsonPath, what))) return false;
  useLibrary.getState().removeLayout(entry.id);
  return true;
}

export async function deleteLibraryTypo(id: string): Promise<boolean> {
  const what = 'typo';
  if (!(await askDelete(what))) return false;
  const entry = useLibrary.getState().typos.find((t) => t.id === id);
  if (entry && !(await deleteFiles(entry.previewPath, what))) return false;
  useLibrary.getState().removeTypo(id);
  useTypos.getState().removeTypo(id);
  return true;
}

export async function deleteLibraryElement(id: string, path?: string, name?: string): Promise<boolean> {
  const what = elementWhat(name);
  if (!(await askDelete(what))) return false;
  if (path && !(await deleteFiles(path, what))) return false;
  useElements.getState().removeElement(id);
  return true;
}
