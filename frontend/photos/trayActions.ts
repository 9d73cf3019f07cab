// The tray's own actions, registered while it is shown.
import { useAlbum } from '../album/store';
import type { Action } from '../shared/actions/registry';
import type { ImageMeta } from '../shared/records';

// `visible` gives the photos the tray shows now (its filters applied).
export function trayActions(visible: () => readonly ImageMeta[]): Action[] {
  return [
    {
      id: 'selectAllPhotos',
      label: 'Select all',
      keys: ['ctrl+a'],
      context: 'tray',
      inFields: false,
      enabled: () => visible().length > 0,
      run: () => useAlbum.getState().setSelectedPhotos(visible().map((p) => p.id)),
    },
  ];
}
