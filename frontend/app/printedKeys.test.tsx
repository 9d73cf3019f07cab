// The keys the tray, the pages strip and the slide show print on their
// buttons are the current keys of the actions they name.
import { act, type ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
vi.mock('../render/spreadImage', () => ({
  renderSpreadImage: () => new Promise(() => {}),
}));
vi.mock('../render/spreadThumbs', () => ({ useSpreadThumb: () => null }));
import { initialAlbumDocument, initialEditorState, useAlbum } from '../album/store';
import { testPhoto, testSpread } from '../album/testSpreads';
import { PagesStrip } from '../editor/pages/PagesStrip';
import { SlideShow } from '../editor/pages/SlideShow';
import { PhotoTray } from '../photos/PhotoTray';
import { formatCombo } from '../shared/actions/keymap';
import { actionById, bindingOf, registerActions } from '../shared/actions/registry';
import { testRoot } from '../shared/testRoot';

const view = testRoot();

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

const places: [string, () => ReactNode, string, string][] = [
  ['the tray', () => <PhotoTray />, '.tray-sel-actions button:first-child', 'addPhotosToSpread'],
  ['the tray', () => <PhotoTray />, '.tray-sel-actions button:last-child', 'removePhotos'],
  ['the pages strip', () => <PagesStrip />, '.fs2-del', 'deleteSpreads'],
  ['the slide show', () => <SlideShow onClose={() => {}} />, '.flip-close', 'slideShowClose'],
];

describe('the keys printed on buttons', () => {
  it.each(places)('%s shows the key of %s, and the new key once it changes', async (_, ui, selector, id) => {
    await view.render(ui());
    const title = () => view.container.querySelector(selector)?.getAttribute('title') ?? '';
    expect(title()).toContain(`(${formatCombo(bindingOf(id))})`);
    const action = actionById(id)!;
    await act(async () => void registerActions([{ ...action, keys: ['ctrl+alt+k'] }]));
    expect(title()).toContain('(Ctrl+Alt+K)');
    await act(async () => void registerActions([action]));
  });
});
