import { beforeEach, describe, expect, it } from 'vitest';
import { useAlbum } from '../../album/store';
import { testSpread } from '../../album/testSpreads';
import { installMemoryHost, type MemoryHost } from '../../host/memory';
import { registerLibraryLayouts } from '../../library/libraryItems';
import { useLibrary } from '../../library/libraryStore';
import type { LayoutEntry } from '../../shared/layoutCommands';
import { clearLibraryTemplates, libraryTemplate } from '../../templates';
import { prepareSpread } from './exportServices';

let host: MemoryHost;
const entry: LayoutEntry = {
  id: 'Cuoi/a',
  category: 'Cuoi',
  name: 'a',
  jsonPath: '/lib/Cuoi/a.json',
  thumbPath: null,
  bgPath: '/lib/Cuoi/a.bg.jpg',
  fgPath: null,
  slotCount: 1,
  added: null,
  ratioWH: null,
  sourcePath: null,
};
const box = { x: 0, y: 0, w: 0.5, h: 0.5 };

beforeEach(() => {
  host = installMemoryHost();
  clearLibraryTemplates();
  host.handle('read_layout_json', () => JSON.stringify({ photoSlots: [box], texts: [{ ...box, img: box }] }));
  host.handle('read_layout_bg_path', () => 'data:bg');
  host.handle('read_layout_sibling', ({ name }) => (name === 'a.t0.png' ? 'data:t0' : null));
  useLibrary.setState({ packLayouts: [], userLayouts: [], layouts: [], typos: [] });
  useLibrary.getState().setLayouts([entry]);
  useAlbum.setState({ spreads: [testSpread('s', { templateId: 'Cuoi/a' })] });
});

describe('preparing a spread for export', () => {
  it('draws a library layout the scan registered bare with its plate and text images', async () => {
    await registerLibraryLayouts([entry]);
    expect(libraryTemplate('Cuoi/a')).not.toHaveProperty('bg');
    const { template } = await prepareSpread(useAlbum.getState().spreads[0]);
    expect(template).toMatchObject({ id: 'Cuoi/a', bg: 'data:bg' });
    expect(template.texts[0].imgSrc).toBe('data:t0');
  });

  it('draws a layout that does not read as the blank template', async () => {
    host.handle('read_layout_json', () => {
      throw new Error('gone');
    });
    const { template } = await prepareSpread(useAlbum.getState().spreads[0]);
    expect(template.id).toBe('');
  });
});
