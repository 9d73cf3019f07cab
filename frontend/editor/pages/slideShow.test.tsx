// @vitest-environment jsdom
// The slide show as the main screen mounts it: beside views that print keys,
// closed by a handler made anew at each of the screen's renders.
import { act } from 'react';
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
vi.mock('../../render/spreadImage', () => ({
  renderSpreadImage: () => Promise.resolve({ dataUrl: 'data:image/png;base64,', w: 2, h: 1 }),
}));
import { initialAlbumDocument, initialEditorState, useAlbum } from '../../album/store';
import { testSpread } from '../../album/testSpreads';
import { useActionKeys } from '../../shared/actions/keymap';
import { testRoot } from '../../shared/testRoot';
import { registerActions } from '../../shared/actions/registry';
import { SlideShow } from './SlideShow';
import { SLIDE_SHOW_ACTIONS } from './slideShowActions';

const view = testRoot();
// The frame registers the show's actions at start-up; the show attaches its hooks.
let unregister = () => {};
beforeAll(() => (unregister = registerActions(SLIDE_SHOW_ACTIONS)));
afterAll(() => unregister());
const closes: number[] = [];

function Screen() {
  useActionKeys();
  return <SlideShow onClose={() => void closes.push(1)} />;
}

const press = (key: string) =>
  act(() => void window.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true })));

beforeEach(() => {
  closes.length = 0;
  useAlbum.setState({
    ...initialAlbumDocument(),
    ...initialEditorState(),
    size: '30x30',
    spreads: [testSpread('A'), testSpread('B')],
  });
});

describe('the slide show in the main screen', () => {
  it('opens, steps with the keys and closes with Escape', async () => {
    await view.render(<Screen />);
    const status = () => view.container.querySelector('[data-testid="slide-status"]')?.textContent ?? '';
    expect(status()).toMatch(/^1 \/ 2/);
    await press('ArrowRight');
    expect(status()).toMatch(/^2 \/ 2/);
    await press('Escape');
    expect(closes).toEqual([1]);
  });
});
