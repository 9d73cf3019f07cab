import { beforeEach, describe, expect, it, vi } from 'vitest';
import { testSpread } from '../album/testSpreads';
import { useAlbum } from '../album/store';
import { installMemoryHost, type MemoryHost } from '../host/memory';
import { clearLibraryTemplates, libraryTemplate } from '../templates';
import { prefetchAlbumTemplates } from './albumTemplates';
import { setKhoEnabled } from './khoClient';
import { useLibrary } from './libraryStore';
import { testLayout } from './testLayouts';

const albumFonts = vi.hoisted(() => vi.fn(async () => undefined));
vi.mock('./fonts', () => ({ ensureAlbumFonts: albumFonts, ensureTemplateFonts: async () => undefined }));

let host: MemoryHost;
const jsonReads = () => host.calls.filter((c) => c.cmd === 'read_layout_json').map((c) => c.args.path as string);

beforeEach(() => {
  host = installMemoryHost();
  clearLibraryTemplates();
  albumFonts.mockClear();
  setKhoEnabled(true);
  host.handle('kho_ensure', ({ ids }) =>
    ids.filter((id: string) => id.endsWith('gone')).map((id: string) => ({ id, error: 'OFFLINE' })),
  );
  host.handle('read_layout_json', () => '{"photoSlots": [{"x": 0, "y": 0, "w": 1, "h": 1}]}');
  host.handle('read_layout_sibling', () => null);
  useLibrary.setState({ packLayouts: [], userLayouts: [], layouts: [], typos: [] });
  useLibrary.getState().setLayouts(['Cuoi/b', 'Cuoi/gone', 'Cuoi/a', 'Cuoi/unused'].map((id) => testLayout(id)));
  useAlbum.setState({
    spreads: ['Cuoi/a', 'me/Cuoi/x', 'Cuoi/b', '', 'Cuoi/a', 'Cuoi/gone', 'cover-3'].map((templateId, i) =>
      testSpread(`s${i}`, { templateId }),
    ),
  });
});

describe('prefetchAlbumTemplates', () => {
  it('fetches the album’s store layouts once each, then completes the fetched ones in the library’s order', async () => {
    const resync = vi.spyOn(useAlbum.getState(), 'resyncTemplateElements');
    await prefetchAlbumTemplates();
    const ensure = host.calls.filter((c) => c.cmd === 'kho_ensure');
    // One batch for the album (the loader's own check of each item follows, answered from disk).
    expect(ensure.map((c) => c.args.ids)).toEqual([['Cuoi/a', 'Cuoi/b', 'Cuoi/gone'], ['Cuoi/b'], ['Cuoi/a']]);
    expect(ensure[0].args.kind).toBe('layout');
    // The one that could not be fetched is not read; the others come in the library's order.
    expect(jsonReads()).toEqual(['/lib/Cuoi/b.json', '/lib/Cuoi/a.json']);
    expect(libraryTemplate('Cuoi/a')?.slotCount).toBe(1);
    expect(resync).toHaveBeenCalledTimes(1);
    expect(albumFonts).toHaveBeenCalledTimes(1);
  });

  it('does nothing with the store switched off or without store layouts', async () => {
    setKhoEnabled(false);
    await prefetchAlbumTemplates();
    setKhoEnabled(true);
    useAlbum.setState({ spreads: [testSpread('s0', { templateId: 'me/Cuoi/x' })] });
    await prefetchAlbumTemplates();
    expect(host.calls).toEqual([]);
    expect(albumFonts).not.toHaveBeenCalled();
  });

  it('swallows a failing store', async () => {
    host.handle('kho_ensure', () => {
      throw new Error('KHO_UNAVAILABLE');
    });
    await expect(prefetchAlbumTemplates()).resolves.toBeUndefined();
    expect(jsonReads()).toEqual([]);
  });
});
