// @vitest-environment jsdom
import { act } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { installMemoryHost } from '../../host/memory';
import { initialAlbumDocument, initialEditorState, useAlbum } from '../../album/store';
import { testSpread } from '../../album/testSpreads';
import { CanvasMenuView } from './CanvasMenus';
import { testRoot } from '../../shared/testRoot';

installMemoryHost();
const view = testRoot();

beforeEach(() => {
  useAlbum.setState({
    ...initialAlbumDocument(),
    ...initialEditorState(),
    size: '30x30',
    spreads: [testSpread('sp_1', {})],
  });
});

describe('the canvas menu', () => {
  it('closes on Escape, which nothing below it hears', async () => {
    const close = vi.fn();
    const below = vi.fn();
    window.addEventListener('keydown', below);
    await view.render(<CanvasMenuView menu={{ kind: 'spread', x: 20, y: 30 }} close={close} actualZoom={1} />);
    expect(document.querySelector('.ctx-menu')).not.toBeNull();
    await act(async () => void window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' })));
    expect(close).toHaveBeenCalledTimes(1);
    expect(below).not.toHaveBeenCalled();
    window.removeEventListener('keydown', below);
  });

  it('leaves other keys alone and stops listening once closed', async () => {
    const close = vi.fn();
    await view.render(<CanvasMenuView menu={{ kind: 'spread', x: 20, y: 30 }} close={close} actualZoom={1} />);
    await act(async () => void window.dispatchEvent(new KeyboardEvent('keydown', { key: 'a' })));
    await view.render(<CanvasMenuView menu={null} close={close} actualZoom={1} />);
    await act(async () => void window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' })));
    expect(close).not.toHaveBeenCalled();
  });
});
