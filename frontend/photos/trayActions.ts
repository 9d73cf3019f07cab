// The tray's own actions, which run while it is shown and the keys go to it
// (a press or the focus in the tray): select all, and the marks, views and
// removal of the selected photos. A digit or Delete meant for the canvas
// never marks or removes photos.
import { hasLayerSelection } from '../album/selectionActions';
import { useAlbum } from '../album/store';
import { mountPoint } from '../shared/actions/mounted';
import type { Action, KeyPress } from '../shared/actions/registry';
import type { ImageMeta } from '../shared/records';
import { translate } from '../shared/translate';
import { placedCount } from './tray';

export type PhotoViewing = { kind: 'view'; ids: string[]; start: string } | { kind: 'compare'; ids: string[] };

export interface TrayHooks {
  // The photos the tray shows now (its filters applied).
  visible(): readonly ImageMeta[];
  // Opens the viewer or the compare view.
  open(viewing: PhotoViewing): void;
}

export const trayMount = mountPoint<TrayHooks>();

const store = () => useAlbum.getState();
const selected = () => store().selectedPhotos;
const tray = () => trayMount.hooks();
const hasSelection = () => tray() !== null && selected().length > 0;
const digitOf = (press: KeyPress | undefined, fallback: number) => {
  const digit = Number(press?.key);
  return Number.isInteger(digit) ? digit : fallback;
};

// Removes the selected photos, asking first when some of them are placed on
// pages (the native dialog makes confirm answer later, as a promise).
async function removeSelectedPhotos(): Promise<void> {
  const ids = selected();
  const placed = placedCount(ids, store().spreads);
  if (placed > 0) {
    const question = translate(
      'Remove {n} photos from the album? {m} of them are placed on pages and will be taken out.',
      { n: ids.length, m: placed },
    );
    if (!(await (confirm(question) as unknown as Promise<boolean> | boolean))) return;
  }
  store().removeImages(ids);
}

const visible = () => tray()?.visible() ?? [];
const open = (viewing: PhotoViewing) => tray()?.open(viewing);

export const TRAY_ACTIONS: readonly Action[] = [
  {
    id: 'selectAllPhotos',
    label: 'Select all',
    keys: ['ctrl+a'],
    context: 'tray',
    inFields: false,
    enabled: () => visible().length > 0,
    run: () => store().setSelectedPhotos(visible().map((p) => p.id)),
  },
  {
    id: 'viewPhotos',
    label: 'View the selected photos large',
    keys: ['e', 'shift+e'],
    context: 'tray',
    enabled: hasSelection,
    run: () => {
      const ids = selected();
      if (ids.length >= 2) open({ kind: 'compare', ids: ids.slice(0, 4) });
      else open({ kind: 'view', ids: visible().map((p) => p.id), start: ids[0] });
    },
  },
  {
    id: 'ratePhotos',
    label: 'Rate the selected photos',
    keys: ['0', '1', '2', '3', '4', '5'],
    context: 'tray',
    enabled: hasSelection,
    run: (press) => store().ratePhotos(selected(), digitOf(press, 0)),
  },
  {
    id: 'labelPhotos',
    label: 'Color-label the selected photos',
    keys: ['6', '7', '8', '9'],
    context: 'tray',
    enabled: hasSelection,
    run: (press) => store().labelPhotos(selected(), digitOf(press, 6) - 5),
  },
  {
    id: 'rejectPhotos',
    label: 'Reject / un-reject the selected photos',
    keys: ['x', 'shift+x'],
    context: 'tray',
    enabled: hasSelection,
    run: () => {
      store().toggleRejected(selected());
      store().setSelectedPhotos([]);
    },
  },
  {
    id: 'addPhotosToSpread',
    label: 'Add the selected photos to the current spread',
    keys: ['enter', 'shift+enter'],
    context: 'tray',
    enabled: hasSelection,
    run: () => store().addToSpread(selected()),
  },
  {
    id: 'removePhotos',
    label: 'Remove the selected photos from the album',
    keys: ['delete', 'backspace'],
    context: 'tray',
    // A selection in the editor keeps Delete for its layers.
    enabled: () => hasSelection() && !hasLayerSelection(store()),
    run: () => void removeSelectedPhotos(),
  },
];
