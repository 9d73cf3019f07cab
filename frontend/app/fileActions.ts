// The album as a file and its history: new, open, save, export, undo and redo.
// They go through the menu runner, which runs an id arriving from a key, the
// menu and the program at once only once.
import { useAlbum } from '../album/store';
import type { Action } from '../shared/actions/registry';
import { useFrame } from './frameStore';

export function fileActions(runMenu: (id: string) => void): Action[] {
  const menu = (id: string) => () => void runMenu(id);
  return [
    { id: 'newAlbum', label: 'New album', keys: ['ctrl+n'], run: menu('file_new') },
    { id: 'openAlbum', label: 'Open album', keys: ['ctrl+o'], run: menu('file_open') },
    // Saving changes nothing of the album, so it still works over a view.
    { id: 'save', label: 'Save', keys: ['ctrl+s'], configurable: true, overViews: true, run: menu('file_save') },
    { id: 'saveAs', label: 'Save as…', keys: ['ctrl+shift+s'], configurable: true, run: menu('file_save_as') },
    {
      id: 'export',
      label: 'Export album',
      keys: ['ctrl+e'],
      configurable: true,
      enabled: () => !!useAlbum.getState().size,
      run: () => useFrame.getState().open('export'),
    },
    // Inside a field the keys undo the typing.
    { id: 'undo', label: 'Undo', keys: ['ctrl+z'], configurable: true, inFields: false, run: menu('app_undo') },
    {
      id: 'redo',
      label: 'Redo',
      keys: ['ctrl+shift+z', 'ctrl+y'],
      configurable: true,
      inFields: false,
      run: menu('app_redo'),
    },
  ];
}
