// The keys of the photo viewer and the compare view, registered while one is
// open. Each overlay takes its keys before the rest of the page, also from a
// button of its own that has the focus; the keys it has no action for pass on.
import { useAlbum } from '../album/store';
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

// Rating, rejecting and sending to the spread act on the one photo the overlay points at.
function markActions(context: ActionContext, prefix: string, current: () => string | undefined): Action[] {
  const on = (mark: (id: string, press?: KeyPress) => void) => ({
    context,
    overControls: true,
    enabled: () => current() !== undefined,
    run: (press?: KeyPress) => mark(current()!, press),
  });
  return [
    {
      id: `${prefix}Rate`,
      label: 'Rate the photo',
      keys: ['0', '1', '2', '3', '4', '5'],
      ...on((id, press) => store().ratePhotos([id], digitOf(press) || 0)),
    },
    {
      id: `${prefix}Reject`,
      label: 'Reject / un-reject the photo',
      keys: eitherShift('x'),
      ...on((id) => store().toggleRejected([id])),
    },
    {
      id: `${prefix}AddToSpread`,
      label: 'Add the photo to the current spread',
      keys: eitherShift('enter'),
      ...on((id) => store().addToSpread([id])),
    },
  ];
}

export function viewerActions({ current, go, zoom, toggleLoupe, close }: ViewerHooks): Action[] {
  const context: ActionContext = 'photoViewer';
  const always = { context, overControls: true };
  return [
    {
      id: 'viewerNext',
      label: 'Next photo',
      keys: eitherShift('right', 'space', 'pagedown'),
      ...always,
      run: () => go('next'),
    },
    {
      id: 'viewerPrevious',
      label: 'Previous photo',
      keys: eitherShift('left', 'pageup'),
      ...always,
      run: () => go('prev'),
    },
    { id: 'viewerFirst', label: 'First photo', keys: eitherShift('home'), ...always, run: () => go('first') },
    { id: 'viewerLast', label: 'Last photo', keys: eitherShift('end'), ...always, run: () => go('last') },
    ...markActions(context, 'viewer', current),
    {
      id: 'viewerLabel',
      label: 'Color-label the photo',
      keys: ['6', '7', '8', '9'],
      ...always,
      enabled: () => current() !== undefined,
      run: (press) => store().labelPhotos([current()!], (digitOf(press) || 6) - 5),
    },
    { id: 'viewerZoomIn', label: 'Zoom in', keys: eitherShift('+', '='), ...always, run: () => zoom(ZOOM_STEP) },
    { id: 'viewerZoomOut', label: 'Zoom out', keys: eitherShift('-', '_'), ...always, run: () => zoom(1 / ZOOM_STEP) },
    { id: 'viewerLoupe', label: 'Loupe', keys: eitherShift('p'), ...always, run: toggleLoupe },
    { id: 'viewerClose', label: 'Close', keys: eitherShift('esc', 'e'), ...always, run: close },
  ];
}

export function compareActions({ current, move, close }: CompareHooks): Action[] {
  const context: ActionContext = 'photoCompare';
  const always = { context, overControls: true };
  return [
    { id: 'compareNext', label: 'Next photo', keys: eitherShift('right'), ...always, run: () => move(1) },
    { id: 'comparePrevious', label: 'Previous photo', keys: eitherShift('left'), ...always, run: () => move(-1) },
    ...markActions(context, 'compare', current),
    { id: 'compareClose', label: 'Close', keys: eitherShift('esc', 'e'), ...always, run: close },
  ];
}
