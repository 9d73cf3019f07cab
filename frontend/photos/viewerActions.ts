// The keys of the photo viewer and the compare view. Each covers the window and
// takes every key while open, also from a button of its own that has the
// focus; these are the ones that do something there, on the photo it shows.
import { useAlbum } from '../album/store';
import { mountPoint } from '../shared/actions/mounted';
import type { Action, ActionContext, KeyPress } from '../shared/actions/registry';
import { ZOOM_STEP } from './viewerRules';

export interface ViewerHooks {
  // The id of the photo shown now, if any.
  current(): string | undefined;
  go(to: 'next' | 'prev' | 'first' | 'last'): void;
  zoom(by: number): void;
  toggleLoupe(): void;
  close(): void;
}

export interface CompareHooks {
  // The id of the active photo, if any.
  current(): string | undefined;
  move(by: 1 | -1): void;
  close(): void;
}

const store = () => useAlbum.getState();
// Shift changes nothing for these keys: "X" is "x".
const eitherShift = (...keys: string[]) => keys.flatMap((k) => [k, `shift+${k}`]);
const digitOf = (press: KeyPress | undefined) => Number(press?.key);

export const viewerMount = mountPoint<ViewerHooks>();
export const compareMount = mountPoint<CompareHooks>();

// Rating, rejecting and sending to the spread act on the one photo the view points at.
function markActions(
  context: ActionContext,
  ids: {
    rate: 'viewerRate' | 'compareRate';
    reject: 'viewerReject' | 'compareReject';
    add: 'viewerAddToSpread' | 'compareAddToSpread';
  },
  shown: () => string | undefined,
): Action[] {
  const on = (mark: (id: string, press?: KeyPress) => void) => ({
    context,
    overControls: true,
    enabled: () => shown() !== undefined,
    run: (press?: KeyPress) => {
      const id = shown();
      if (id !== undefined) mark(id, press);
    },
  });
  return [
    {
      id: ids.rate,
      label: 'Rate the photo',
      keys: ['0', '1', '2', '3', '4', '5'],
      ...on((id, press) => store().ratePhotos([id], digitOf(press) || 0)),
    },
    {
      id: ids.reject,
      label: 'Reject / un-reject the photo',
      keys: eitherShift('x'),
      ...on((id) => store().toggleRejected([id])),
    },
    {
      id: ids.add,
      label: 'Add the photo to the current spread',
      keys: eitherShift('enter'),
      ...on((id) => store().addToSpread([id])),
    },
  ];
}

const viewer = () => viewerMount.hooks();
const compare = () => compareMount.hooks();
// The photo each view shows, if any.
const viewerPhoto = () => viewer()?.current();
const comparePhoto = () => compare()?.current();
const always = (context: ActionContext) => ({ context, overControls: true });

export const VIEWER_ACTIONS: readonly Action[] = [
  {
    id: 'viewerNext',
    label: 'Next photo',
    keys: eitherShift('right', 'space', 'pagedown'),
    ...always('photoViewer'),
    run: () => viewer()?.go('next'),
  },
  {
    id: 'viewerPrevious',
    label: 'Previous photo',
    keys: eitherShift('left', 'pageup'),
    ...always('photoViewer'),
    run: () => viewer()?.go('prev'),
  },
  {
    id: 'viewerFirst',
    label: 'First photo',
    keys: eitherShift('home'),
    ...always('photoViewer'),
    run: () => viewer()?.go('first'),
  },
  {
    id: 'viewerLast',
    label: 'Last photo',
    keys: eitherShift('end'),
    ...always('photoViewer'),
    run: () => viewer()?.go('last'),
  },
  ...markActions('photoViewer', { rate: 'viewerRate', reject: 'viewerReject', add: 'viewerAddToSpread' }, viewerPhoto),
  {
    id: 'viewerLabel',
    label: 'Color-label the photo',
    keys: ['6', '7', '8', '9'],
    ...always('photoViewer'),
    enabled: () => viewerPhoto() !== undefined,
    run: (press) => {
      const id = viewerPhoto();
      if (id !== undefined) store().labelPhotos([id], (digitOf(press) || 6) - 5);
    },
  },
  {
    id: 'viewerZoomIn',
    label: 'Zoom in',
    keys: eitherShift('+', '='),
    ...always('photoViewer'),
    run: () => viewer()?.zoom(ZOOM_STEP),
  },
  {
    id: 'viewerZoomOut',
    label: 'Zoom out',
    keys: eitherShift('-', '_'),
    ...always('photoViewer'),
    run: () => viewer()?.zoom(1 / ZOOM_STEP),
  },
  {
    id: 'viewerLoupe',
    label: 'Loupe',
    keys: eitherShift('p'),
    ...always('photoViewer'),
    run: () => viewer()?.toggleLoupe(),
  },
  {
    id: 'viewerClose',
    label: 'Close',
    keys: eitherShift('esc', 'e'),
    ...always('photoViewer'),
    run: () => viewer()?.close(),
  },
];

// Labels are not given in the compare view: its digits 6 to 9 do nothing.
export const COMPARE_ACTIONS: readonly Action[] = [
  {
    id: 'compareNext',
    label: 'Next photo',
    keys: eitherShift('right'),
    ...always('photoCompare'),
    run: () => compare()?.move(1),
  },
  {
    id: 'comparePrevious',
    label: 'Previous photo',
    keys: eitherShift('left'),
    ...always('photoCompare'),
    run: () => compare()?.move(-1),
  },
  ...markActions(
    'photoCompare',
    { rate: 'compareRate', reject: 'compareReject', add: 'compareAddToSpread' },
    comparePhoto,
  ),
  {
    id: 'compareClose',
    label: 'Close',
    keys: eitherShift('esc', 'e'),
    ...always('photoCompare'),
    run: () => compare()?.close(),
  },
];
