// What the window shows: the views of the album, the side panels, the zoom,
// the bleed and the rulers.
import { useAlbum } from '../album/store';
import { ZOOM100_EVENT } from '../shared/events';
import { coveringView, runAction, type Action, type ActionId } from '../shared/actions/registry';
import { useFrame } from './frameStore';
import { zoomedIn, zoomedOut } from './menuRunner';
import { toggleSwapSides } from './panelPrefs';

const album = () => useAlbum.getState();
const frame = () => useFrame.getState();
const hasSpreads = () => album().spreads.length > 0;

// A view opens over the editor only: never over another view.
function view(id: 'fullView' | 'gridView', label: string, combo: string): Action {
  return { id, label, keys: [combo], configurable: true, enabled: hasSpreads, run: () => frame().open(id) };
}

export const VIEW_ACTIONS: readonly Action[] = [
  {
    id: 'slideShow',
    label: 'Slide Show',
    keys: ['q'],
    configurable: true,
    // Its key closes the show again, so it still reaches the show; over any other view it does nothing.
    overViews: true,
    enabled: () => {
      const over = coveringView();
      return hasSpreads() && (over === null || (over === 'slideShow' && frame().dialogs.slideShow === true));
    },
    run: () => frame().toggle('slideShow'),
  },
  view('fullView', 'Full screen view', 'f'),
  view('gridView', 'Grid view', 'g'),
  {
    id: 'toggleStrip',
    label: 'Toggle pages strip',
    keys: ['a'],
    configurable: true,
    run: () => frame().setPref('strip', !frame().strip),
  },
  {
    id: 'swapSides',
    label: 'Swap library & editor panels',
    keys: ['ctrl+shift+t'],
    configurable: true,
    run: () => void toggleSwapSides(),
  },
  {
    id: 'toggleLibrary',
    label: 'Toggle library panel',
    keys: ['ctrl+t'],
    configurable: true,
    run: () => frame().setPref('leftOpen', !frame().leftOpen),
  },
  {
    id: 'toggleProps',
    label: 'Toggle editor panel',
    keys: ['ctrl+b'],
    configurable: true,
    run: () => frame().setPref('propsMin', !frame().propsMin),
  },
  {
    id: 'zoomIn',
    label: 'Zoom in',
    // Shown as Ctrl++; Ctrl+= is the same key without Shift.
    keys: ['ctrl++', 'ctrl+=', 'ctrl+shift++', 'ctrl+shift+='],
    overViews: true,
    run: () => album().setViewZoom(zoomedIn(album().viewZoom)),
  },
  {
    id: 'zoomOut',
    label: 'Zoom out',
    keys: ['ctrl+-'],
    overViews: true,
    run: () => album().setViewZoom(zoomedOut(album().viewZoom)),
  },
  { id: 'zoomFit', label: 'Fit to screen', keys: ['ctrl+0'], overViews: true, run: () => album().setViewZoom(1) },
  {
    id: 'zoom100',
    label: '100%',
    keys: ['ctrl+1'],
    overViews: true,
    run: () => void window.dispatchEvent(new Event(ZOOM100_EVENT)),
  },
  { id: 'toggleBleed', label: 'Show bleed', keys: ['ctrl+h'], run: () => album().toggleBleed() },
  { id: 'toggleRuler', label: 'Rulers', keys: ['ctrl+r'], run: () => album().toggleRuler() },
];

// The program's zoom commands (its own key handler and menu) are the zoom actions.
const ZOOM_COMMANDS: Readonly<Record<string, ActionId>> = {
  zoom_in: 'zoomIn',
  zoom_out: 'zoomOut',
  zoom_fit: 'zoomFit',
  zoom_100: 'zoom100',
};

export function runZoomCommand(id: string): void {
  const action = ZOOM_COMMANDS[id];
  if (action) runAction(action);
}
