import { act } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { initialAlbumDocument, initialEditorState, useAlbum } from '../album/store';
import { testSpread } from '../album/testSpreads';
import type { DesignEntry } from '../shared/records';
import { useDesignList, useSaveTemplateDialog } from './designLibrary';
import { DesignLibraryPanel } from './DesignLibraryPanel';
import { testRoot } from './testRoot';

const applied = vi.hoisted(() => ({ page: [] as string[], album: [] as string[], deleted: [] as string[] }));
vi.mock('./templateFiles', () => ({
  applyPageTemplateFile: async (path: string) => applied.page.push(path) > 0,
  applyAlbumTemplateFile: async (path: string) => applied.album.push(path) > 0,
}));
vi.mock('./designLibrary', async (original) => ({
  ...(await original<typeof import('./designLibrary')>()),
  deleteDesign: async (entry: DesignEntry) => applied.deleted.push(entry.path) > 0,
}));

const view = testRoot();
const entry = (name: string, kind: string, thumbPath: string | null): DesignEntry => ({
  id: `Mau/${name}.kqmau`,
  category: 'Mau',
  name,
  kind,
  path: `/Mau/${name}.kqmau`,
  thumbPath,
  modified: 1,
  size: kind === 'album' ? '30x30' : null,
});
const card = (name: string) =>
  view.container.querySelector<HTMLElement>(`[data-testid="design-card"][data-name="${name}"]`)!;

beforeEach(async () => {
  applied.page.length = applied.album.length = applied.deleted.length = 0;
  useSaveTemplateDialog.setState({ isOpen: false });
  useAlbum.setState({ ...initialAlbumDocument(), ...initialEditorState(), size: '30x30', spreads: [testSpread('a')] });
  useDesignList.setState({
    designs: [entry('Trang cưới', 'page', '/data/design-thumbs/ab-1.jpg'), entry('Album Tết', 'album', null)],
  });
  await view.render(<DesignLibraryPanel />);
});

describe('the design library on the page', () => {
  it("shows each design's cached thumbnail, or its name without one", () => {
    expect(card('Trang cưới').querySelector('img')!.getAttribute('src')).toBe(
      'asset://localhost/data/design-thumbs/ab-1.jpg',
    );
    expect(card('Album Tết').querySelector('img')).toBeNull();
    expect(card('Album Tết').querySelector('.design-no-thumb')!.textContent).toBe('Album Tết');
  });

  it('applies a page design on a click and an album design on a double click', async () => {
    await act(async () => card('Trang cưới').click());
    await act(async () => card('Album Tết').click());
    expect([applied.page, applied.album]).toEqual([['/Mau/Trang cưới.kqmau'], []]);
    await act(async () => card('Album Tết').dispatchEvent(new MouseEvent('dblclick', { bubbles: true })));
    expect(applied.album).toEqual(['/Mau/Album Tết.kqmau']);
  });

  it('deletes without applying, and applies nothing while no album is open', async () => {
    await act(async () =>
      card('Trang cưới').querySelector<HTMLButtonElement>('[data-testid="design-delete"]')!.click(),
    );
    expect([applied.deleted, applied.page]).toEqual([['/Mau/Trang cưới.kqmau'], []]);
    await act(async () => useAlbum.setState({ spreads: [] }));
    await act(async () => card('Trang cưới').click());
    expect(applied.page).toEqual([]);
    expect(view.container.querySelector<HTMLButtonElement>('[data-testid="save-template-open"]')!.disabled).toBe(true);
  });

  it('opens the save dialog from its button', async () => {
    await act(async () =>
      view.container.querySelector<HTMLButtonElement>('[data-testid="save-template-open"]')!.click(),
    );
    expect(useSaveTemplateDialog.getState().isOpen).toBe(true);
  });
});
