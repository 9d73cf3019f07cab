// @vitest-environment jsdom
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { initialAlbumDocument, initialEditorState, useAlbum } from '../album/store';
import { testPhoto } from '../album/testSpreads';
import { installMemoryHost } from '../host/memory';
import { clearDisplayImages } from '../shared/imageCache';
import { PhotoCompare } from './PhotoCompare';
import { PhotoViewer } from './PhotoViewer';
import { registerActions } from '../shared/actions/registry';
import { COMPARE_ACTIONS, VIEWER_ACTIONS } from './viewerActions';

// The frame registers these at start-up; the views attach their hooks.
let unregister = () => {};
beforeAll(() => (unregister = registerActions([...VIEWER_ACTIONS, ...COMPARE_ACTIONS])));
afterAll(() => unregister());

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const host = installMemoryHost();
let root: Root;
let container: HTMLDivElement;
// A listener of the rest of the page, which must not see the keys the overlays take.
const pageKeys = vi.fn();

beforeEach(() => {
  host.reset();
  clearDisplayImages();
  host.handle('get_display_image', ({ path }) => {
    if (String(path).includes('gone')) throw new Error('No such file or directory (os error 2)');
    return `data:image/png;base64,${btoa(String(path))}`;
  });
  useAlbum.setState({
    ...initialAlbumDocument(),
    ...initialEditorState(),
    size: '30x30',
    images: ['a', 'b', 'gone', 'd', 'e', 'f'].map(testPhoto),
  });
  container = document.createElement('div');
  document.body.append(container);
  root = createRoot(container);
  pageKeys.mockClear();
  window.addEventListener('keydown', pageKeys);
});
afterEach(async () => {
  window.removeEventListener('keydown', pageKeys);
  await act(async () => root.unmount());
  container.remove();
});

const render = (ui: React.ReactNode) => act(async () => root.render(ui));
const press = (key: string) =>
  act(async () => {
    window.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
  });
const $ = (sel: string) => container.querySelector<HTMLElement>(sel);
const settle = () => act(async () => new Promise((r) => setTimeout(r, 0)));
const meta = (id: string) => useAlbum.getState().photoMeta[id] ?? {};

describe('the photo viewer', () => {
  it('browses with the keys, resets the zoom on another photo and keeps the keys from the page', async () => {
    const onClose = vi.fn();
    await render(<PhotoViewer ids={['a', 'b', 'gone']} start="b" onClose={onClose} />);
    await settle();
    expect($('[data-testid=viewer-position]')!.textContent).toBe('2/3');
    expect($('[data-testid=viewer-image]')!.dataset.display).toBe('display');
    expect(useAlbum.getState().selectedPhotos).toEqual(['b']);
    await press('+');
    await press('+');
    expect($('[data-testid=viewer-image]')!.style.transform).toContain('scale(1.5625)');
    await press('-');
    await press('-');
    await press('-');
    expect($('[data-testid=viewer-image]')!.style.transform).toContain('scale(1)');
    await press('=');
    await press('ArrowLeft');
    expect($('[data-testid=viewer-position]')!.textContent).toBe('1/3');
    expect($('[data-testid=viewer-image]')!.style.transform).toContain('scale(1)');
    await press('ArrowLeft');
    expect($('[data-testid=viewer-position]')!.textContent).toBe('1/3');
    await press('3');
    await press('3');
    expect(meta('a').rating).toBe(3);
    await press('X');
    expect(meta('a').rejected).toBe(true);
    expect(pageKeys).not.toHaveBeenCalled();
    await press('Escape');
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('zooms with Ctrl or Cmd and the wheel and keeps that wheel from the page', async () => {
    await render(<PhotoViewer ids={['a', 'b']} start="a" onClose={() => {}} />);
    await settle();
    const wheel = (init: WheelEventInit) =>
      act(async () => {
        const e = new WheelEvent('wheel', { bubbles: true, cancelable: true, ...init });
        $('.pv-main')!.dispatchEvent(e);
        return e.defaultPrevented;
      });
    expect(await wheel({ deltaY: -100, ctrlKey: true })).toBe(true);
    expect($('[data-testid=viewer-image]')!.style.transform).toContain('scale(1.12)');
    expect(await wheel({ deltaY: 100, metaKey: true })).toBe(true);
    expect($('[data-testid=viewer-image]')!.style.transform).toContain('scale(1)');
    expect(await wheel({ deltaY: -100 })).toBe(false);
    expect($('[data-testid=viewer-image]')!.style.transform).toContain('scale(1)');
  });

  it('shows the missing mark over the thumbnail when the photo file is gone', async () => {
    await render(<PhotoViewer ids={['a', 'gone']} start="gone" onClose={() => {}} />);
    await settle();
    expect($('[data-testid=viewer-missing]')).not.toBeNull();
    await press('Home');
    await settle();
    expect($('[data-testid=viewer-missing]')).toBeNull();
  });

  it('skips ids that are not album photos and starts at the first when the start is not among them', async () => {
    await render(<PhotoViewer ids={['nope', 'a', 'b']} start="b" onClose={() => {}} />);
    expect($('[data-testid=viewer-position]')!.textContent).toBe('2/2');
    await act(async () => root.unmount());
    root = createRoot(container);
    await render(<PhotoViewer ids={['a', 'b']} start="nope" onClose={() => {}} />);
    expect($('[data-testid=viewer-position]')!.textContent).toBe('1/2');
  });

  it('clicking the lit star of the rating clears it', async () => {
    useAlbum.getState().ratePhotos(['a'], 3);
    await render(<PhotoViewer ids={['a']} start="a" onClose={() => {}} />);
    const stars = () => [...container.querySelectorAll<HTMLButtonElement>('.pv-stars button')];
    await act(async () => stars()[2].click());
    expect(meta('a').rating ?? 0).toBe(0);
    await act(async () => stars()[4].click());
    expect(meta('a').rating).toBe(5);
  });
});

describe('a view whose photos left the album', () => {
  it.each([
    ['the viewer', (close: () => void) => <PhotoViewer ids={['a']} start="a" onClose={close} />, ['a']],
    ['the compare view', (close: () => void) => <PhotoCompare ids={['a', 'b']} onClose={close} />, ['a', 'b']],
  ])('%s closes', async (_, view, gone) => {
    const close = vi.fn();
    await render(view(close));
    expect(close).not.toHaveBeenCalled();
    await act(async () => useAlbum.getState().removeImages(gone));
    expect(close).toHaveBeenCalled();
  });
});

describe('the compare view', () => {
  it('shows four album photos of six ids, and rates and rejects the active one', async () => {
    await render(<PhotoCompare ids={['x', 'a', 'b', 'gone', 'd', 'e']} onClose={() => {}} />);
    const cells = () => [...container.querySelectorAll<HTMLElement>('[data-testid=compare-cell]')];
    expect(cells().map((c) => c.dataset.photoId)).toEqual(['a', 'b', 'gone', 'd']);
    expect(cells()[0].classList.contains('active')).toBe(true);
    await act(async () => cells()[1].click());
    expect(cells()[1].classList.contains('active')).toBe(true);
    await press('5');
    expect(meta('b').rating).toBe(5);
    await press('ArrowRight');
    await press('x');
    expect(meta('gone').rejected).toBe(true);
    await press('ArrowRight');
    await press('ArrowRight');
    await press('2');
    expect(meta('d').rating).toBe(2);
    expect(meta('a').rating ?? 0).toBe(0);
    expect(pageKeys).not.toHaveBeenCalled();
  });
});
