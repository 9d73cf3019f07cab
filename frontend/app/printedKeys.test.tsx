// @vitest-environment jsdom
// The keys the tray, the pages strip, the slide show, the photo viewer and the
// compare view print on their buttons are the current keys of the actions
// they name.
import { act, type ReactNode } from 'react';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
vi.mock('../render/spreadImage', () => ({
  renderSpreadImage: () => new Promise(() => {}),
}));
vi.mock('../render/spreadThumbs', () => ({ useSpreadThumb: () => null }));
import { initialAlbumDocument, initialEditorState, useAlbum } from '../album/store';
import { testPhoto, testSpread } from '../album/testSpreads';
import { PagesStrip } from '../editor/pages/PagesStrip';
import { SlideShow } from '../editor/pages/SlideShow';
import { PhotoCompare } from '../photos/PhotoCompare';
import { PhotoTray } from '../photos/PhotoTray';
import { PhotoViewer } from '../photos/PhotoViewer';
import { formatCombo } from '../shared/actions/keymap';
import { actionById, bindingOf, registerActions, type ActionId } from '../shared/actions/registry';
import { registerProgramActions } from './programActions';
import { testRoot } from '../shared/testRoot';

const view = testRoot();

// The frame registers every action at start-up; the views only attach their hooks.
let unregister = () => {};
beforeAll(() => (unregister = registerProgramActions(() => {})));
afterAll(() => unregister());

beforeEach(() => {
  vi.stubGlobal(
    'ResizeObserver',
    class {
      observe() {}
      disconnect() {}
    },
  );
  useAlbum.setState({
    ...initialAlbumDocument(),
    ...initialEditorState(),
    size: '30x30',
    images: [testPhoto('p1'), testPhoto('p2')],
    selectedPhotos: ['p1'],
    spreads: [testSpread('A'), testSpread('B')],
  });
});
afterEach(() => vi.unstubAllGlobals());

// Where a title prints a key: the action, the view, the element and how the
// key stands in the title.
const tray = () => <PhotoTray />;
const show = () => <SlideShow onClose={() => {}} />;
const viewer = () => <PhotoViewer ids={['p1', 'p2']} start="p1" onClose={() => {}} />;
// The last column, when given, is the title's text at first: the show prints its arrow keys as arrows.
const places: [string, ActionId, () => ReactNode, string, string?, string?][] = [
  ['the tray', 'addPhotosToSpread', tray, '.tray-sel-actions button:first-child'],
  ['the tray', 'removePhotos', tray, '.tray-sel-actions button:last-child'],
  ['a tray cell', 'viewPhotos', tray, '.tray-cell', '/ %:'],
  ['a tray cell', 'addPhotosToSpread', tray, '.tray-cell', '· %/'],
  ['a tray cell', 'rejectPhotos', tray, '.tray-cell', '· %: '],
  ['the pages strip', 'deleteSpreads', () => <PagesStrip />, '.fs2-del'],
  ['the slide show', 'slideShowClose', show, '.flip-close'],
  ['the slide show', 'slideShowPrevious', show, '.flip-nav.prev', '(% ', 'Trước (← hoặc <)'],
  ['the slide show', 'slideShowNext', show, '.flip-nav.next', '(% ', 'Sau (→ hoặc >)'],
  ['the photo viewer', 'viewerReject', viewer, '.pv-bar .btn:nth-of-type(1)'],
  ['the photo viewer', 'viewerAddToSpread', viewer, '.pv-bar .btn:nth-of-type(2)'],
  ['the photo viewer', 'viewerZoomOut', viewer, '.pv-bar .group .btn:nth-of-type(1)'],
  ['the photo viewer', 'viewerZoomIn', viewer, '.pv-bar .group .btn:nth-of-type(3)'],
  ['the photo viewer', 'viewerLoupe', viewer, '.pv-bar .group .btn:nth-of-type(4)'],
  ['the photo viewer', 'viewerClose', viewer, '.pv-bar .icon-btn'],
  ['the photo viewer', 'viewerPrevious', viewer, '.pv-side.prev'],
  ['the photo viewer', 'viewerNext', viewer, '.pv-side.next'],
  [
    'the compare view',
    'compareClose',
    () => <PhotoCompare ids={['p1', 'p2']} onClose={() => {}} />,
    '.pv-bar .icon-btn',
  ],
];

describe('the keys printed on buttons', () => {
  it.each(places)(
    '%s shows the key of %s, and the new key once it changes',
    async (_, id, ui, selector, shown = '(%)', initially) => {
      await view.render(ui());
      const title = () => view.container.querySelector(selector)?.getAttribute('title') ?? '';
      expect(title()).toContain(initially ?? shown.replace('%', formatCombo(bindingOf(id))));
      // Another first key; the action's other keys stay.
      const action = actionById(id)!;
      await act(async () => void registerActions([{ ...action, keys: ['ctrl+alt+k', ...action.keys.slice(1)] }]));
      expect(title()).toContain(shown.replace('%', 'Ctrl+Alt+K'));
      await act(async () => void registerActions([action]));
    },
  );
});
