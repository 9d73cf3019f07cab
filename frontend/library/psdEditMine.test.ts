// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import { installMemoryHost } from '../host/memory';
import type { LayoutEntry } from '../shared/layoutCommands';
import { clearLibraryTemplates, libraryTemplate } from '../templates';
import { useLibrary } from './libraryStore';
import { psdEditStore, rebuildFromPsd, userLayoutTarget } from './psdEdit';

// The rebuild of a Mine layout through Mine's own loading, not a stand-in for it.
const host = installMemoryHost();

const SUB = '/mine/layout-30x30';
const entry: LayoutEntry = {
  id: 'layout-30x30/me-bia-0',
  category: 'layout-30x30',
  name: 'me-bia-0',
  jsonPath: `${SUB}/me-bia-0.json`,
  thumbPath: `${SUB}/me-bia-0.thumb.jpg`,
  bgPath: null,
  fgPath: null,
  slotCount: 1,
  added: null,
  ratioWH: 2,
  sourcePath: '/psd/bia.psd',
};
const slots = (n: number) => Array.from({ length: n }, (_, i) => ({ x: i / n, y: 0, w: 1 / n, h: 1 }));

beforeEach(() => {
  host.reset();
  localStorage.clear();
  clearLibraryTemplates();
  psdEditStore.setState({ state: {}, ver: {} });
  useLibrary.setState({ packLayouts: [], userLayouts: [], layouts: [], typos: [] });
  localStorage.setItem('folioforge2.userLibrary', '/mine');
});

describe('rebuilding a Mine layout', () => {
  it('reads the template again from the JSON the build wrote', async () => {
    let slotCount = 1;
    host.handle('scan_layout_library', ({ root }) => (root === SUB ? [entry] : []));
    host.handle('read_layout_json', () => JSON.stringify({ photoSlots: slots(slotCount) }));
    host.handle('import_psd_layout', () => {
      slotCount = 3;
      return slotCount;
    });
    const { loadUserLibrary } = await import('./userLibrary');
    await loadUserLibrary();
    const id = 'me/layout-30x30/me-bia-0';
    expect(libraryTemplate(id)?.slotCount).toBe(1);

    await rebuildFromPsd(userLayoutTarget(id, entry.sourcePath!, entry.jsonPath));
    expect(host.calls.find((c) => c.cmd === 'import_psd_layout')?.args).toEqual({
      psd: '/psd/bia.psd',
      outDir: SUB,
      id: 'me-bia-0',
    });
    expect(libraryTemplate(id)?.slotCount).toBe(3);
    expect(psdEditStore.getState().state[id]).toEqual({ s: 'done' });
  });
});
