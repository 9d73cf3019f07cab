// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
vi.mock('../../render/spreadThumbs', () => ({ useSpreadThumb: () => null }));
import type { ImageMeta } from '../../shared/records';
import { initialAlbumDocument, initialEditorState, useAlbum } from '../../album/store';
import { testSpread } from '../../album/testSpreads';
import { MIME_IMAGE_ID } from '../../shared/dragTypes';
import { PagesStrip } from './PagesStrip';
import { testRoot } from '../../shared/testRoot';
import { registerLibraryTemplate } from '../../templates';

const view = testRoot();
const photo = (id: string): ImageMeta => ({
  id,
  path: `/p/${id}.jpg`,
  name: id,
  width: 3,
  height: 2,
  ratio: 1.5,
  capturedAt: '',
  thumb: '',
  isBw: false,
});

// A drag event carrying photo ids, as the web view hands it over.
function dragEvent(type: string, ids: string): Event {
  const event = new Event(type, { bubbles: true, cancelable: true });
  const data: Record<string, string> = { [MIME_IMAGE_ID]: ids };
  Object.defineProperty(event, 'dataTransfer', {
    value: { types: Object.keys(data), getData: (t: string) => data[t] ?? '', dropEffect: 'none' },
  });
  return event;
}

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
    images: [photo('a'), photo('b')],
    spreads: [testSpread('s1', {})],
  });
});
afterEach(() => {
  window.dispatchEvent(new Event('dragend'));
  vi.unstubAllGlobals();
});

describe('the "Add spread" card', () => {
  it.each([
    // Another program's drag never starts on the page: its ids are not the album's to take.
    ['another program', false, 'a', 1, []],
    ['the photo tray', true, 'a,b', 2, ['a', 'b']],
    ['the photo tray, with an id of no photo', true, 'a,ghost', 2, ['a']],
  ])('takes a drop of photo ids from %s', async (_, fromPage, ids, spreads, shown) => {
    await view.render(<PagesStrip />);
    const card = view.container.querySelector<HTMLElement>('[data-testid="strip-add"]')!;
    if (fromPage) window.dispatchEvent(new Event('dragstart'));
    const over = dragEvent('dragover', ids);
    await act(async () => void card.dispatchEvent(over));
    expect(over.defaultPrevented).toBe(fromPage);
    await act(async () => void card.dispatchEvent(dragEvent('drop', ids)));
    const album = useAlbum.getState();
    expect(album.spreads).toHaveLength(spreads);
    expect(album.spreads.flatMap((s) => s.imageIds.filter(Boolean))).toEqual(shown);
  });
});

describe('the quick preview', () => {
  it('asks for its photos as the renderer does, once they come near the view', async () => {
    const template = registerLibraryTemplate({
      id: 'strip/one',
      size: '30x30',
      name: 'One',
      ratioWH: 2,
      slots: [{ x: 0, y: 0, w: 1, h: 1, ratioWH: 2 }],
      texts: [],
      slotCount: 1,
      source: 'custom',
    });
    useAlbum.setState({
      images: [{ ...photo('a'), thumb: 'data:image/jpeg;base64,AA' }],
      spreads: [testSpread('s1', { templateId: template.id, imageIds: ['a'] })],
    });
    await view.render(<PagesStrip />);
    const picture = view.container.querySelector<HTMLImageElement>('img.fs2-slot')!;
    // The same request for the same file shares one decoded picture with the renderer's.
    expect([picture.getAttribute('src'), picture.crossOrigin, picture.getAttribute('loading')]).toEqual([
      'data:image/jpeg;base64,AA',
      'anonymous',
      'lazy',
    ]);
  });
});
