// @vitest-environment jsdom
import { beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import type { MemoryHost } from '../host/memory';
import type { ElementEntry, TypoEntry } from '../shared/records';
import { testLayout as layout } from './testLayouts';

type Kind = 'layout' | 'typo' | 'element';
type Status = { enabled: boolean; ready: boolean } | 'fails';
type Sync = { changed: boolean; count: number } | string | 'hangs';

let host: MemoryHost;
let status: Record<Kind, Status>;
let sync: Record<Kind, Sync>;
const log: string[] = [];

const typo = (id: string) =>
  ({ id, category: 'T', rawId: id, ratioWH: 1, texts: [], previewPath: `/t/${id}.png` }) as unknown as TypoEntry;
const element = (id: string): ElementEntry => ({
  id,
  category: 'E',
  name: id,
  ratioWH: 1,
  path: `/e/${id}.png`,
  isPsd: false,
  thumbPath: null,
});

// Each case has a fresh page (set up in beforeEach): the module remembers the last start's readiness.
async function freshPage() {
  const [startup, items, store, client] = await Promise.all([
    import('./startupLibraries'),
    import('./libraryItems'),
    import('./libraryStore'),
    import('./khoClient'),
  ]);
  const lists = () => ({
    layouts: store.useLibrary.getState().layouts.map((l) => l.id),
    typos: items.useTypos.getState().typos.map((t) => t.id),
    rawTypos: store.useLibrary.getState().typos.map((t) => t.id),
    elements: items.useElements.getState().elements.map((e) => e.id),
  });
  const later = {
    loadDesignLibrary: async () => void log.push('designs'),
    loadUserLibrary: async () => void log.push('mine'),
  };
  return { ...startup, items, store, client, lists, later };
}

const remember = (folders: Partial<Record<Kind, string>>) => {
  const keys: Record<Kind, string> = {
    layout: 'folioforge2.layoutLibrary',
    typo: 'folioforge2.typoLibrary',
    element: 'folioforge2.elementFolder',
  };
  for (const [kind, dir] of Object.entries(folders)) localStorage.setItem(keys[kind as Kind], dir);
};

const calls = (cmd: string) => host.calls.filter((c) => c.cmd === cmd).map((c) => c.args);

// Transforming the module graph once up front keeps each fresh page's import short; on a
// busy machine the first transform alone can take many seconds, hence the generous ceilings.
vi.setConfig({ testTimeout: 30_000 });
beforeAll(async () => {
  await import('./startupLibraries');
}, 120_000);

beforeEach(async () => {
  vi.resetModules();
  host = (await import('../host/memory')).installMemoryHost();
  localStorage.clear();
  log.length = 0;
  const on = { enabled: true, ready: true };
  status = { layout: on, typo: on, element: on };
  sync = {
    layout: { changed: false, count: 1 },
    typo: { changed: false, count: 2 },
    element: { changed: false, count: 3 },
  };
  host.handle('kho_local', ({ kind }) => {
    const answer = status[kind as Kind];
    if (answer === 'fails') throw new Error('no store');
    return { ...answer, version: '1', count: 0 };
  });
  host.handle('kho_set_legacy', () => null);
  host.handle('kho_sync', ({ kind }) => {
    log.push(`sync ${kind}`);
    const answer = sync[kind as Kind];
    if (answer === 'hangs') return new Promise(() => undefined);
    if (typeof answer === 'string') throw new Error(answer);
    return { ...answer, version: '2' };
  });
  host.handle('kho_scan_layouts', () => (log.push('store layouts'), [layout('kho/a')]));
  host.handle('kho_scan_typos', () => (log.push('store typos'), [typo('kho/t')]));
  host.handle('kho_scan_elements', () => (log.push('store elements'), [element('kho/e')]));
  host.handle('scan_layout_library', ({ root }) => (log.push(`folder ${root}`), [layout('pack/a')]));
  host.handle('scan_typo_library', ({ root }) => (log.push(`folder ${root}`), [typo('pack/t')]));
  host.handle('scan_element_folder', ({ root }) => (log.push(`folder ${root}`), [element('pack/e')]));
  host.handle('read_layout_json', () => '{"photoSlots": []}');
});

describe('start-up without the store', () => {
  it.each([
    ['the store does not answer', 'fails' as const],
    ['the store is switched off', { enabled: false, ready: true }],
  ])('%s: the remembered folders load in order, then the designs and Mine', async (_, layoutStatus) => {
    status.layout = layoutStatus;
    remember({ layout: '/p/layout', element: '/p/element' });
    const page = await freshPage();
    await page.loadLibraries(page.later);
    expect(page.client.khoEnabled()).toBe(false);
    expect(log).toEqual(['folder /p/layout', 'folder /p/element', 'designs', 'mine']);
    // The typo kind had no folder and stays empty.
    expect(page.lists()).toEqual({ layouts: ['pack/a'], typos: [], rawTypos: [], elements: ['pack/e'] });
    expect(calls('kho_sync')).toEqual([]);
  });

  it('goes on past failing steps', async () => {
    status.layout = 'fails';
    remember({ layout: '/p/layout', typo: '/p/typo' });
    host.handle('scan_layout_library', () => {
      throw new Error('gone');
    });
    const page = await freshPage();
    await page.loadLibraries({
      loadDesignLibrary: () => Promise.reject(new Error('no folder')),
      loadUserLibrary: page.later.loadUserLibrary,
    });
    expect(log).toEqual(['folder /p/typo', 'mine']);
  });
});

describe('start-up with the store', () => {
  it('lists the ready kinds at once, tells the store the old folders, and syncs in the background', async () => {
    remember({ typo: '/p/typo' });
    status.element = { enabled: true, ready: false };
    sync.element = { changed: false, count: 0 };
    const page = await freshPage();
    await page.loadLibraries(page.later);
    expect(page.client.khoEnabled()).toBe(true);
    expect(calls('kho_set_legacy')).toEqual([
      { kind: 'layout', dir: null },
      { kind: 'typo', dir: '/p/typo' },
      { kind: 'element', dir: null },
    ]);
    await vi.waitFor(() => expect(log).toContain('sync element'));
    await vi.waitFor(() => expect(page.lists().elements).toEqual(['kho/e']));
    // The designs and Mine follow the store's listing; the sync runs beside them. Unchanged
    // kinds that were listed at start are not listed again; the element kind, not ready at
    // start, is listed after its sync even though nothing changed.
    const [start, background] = [log.filter((l) => !l.startsWith('sync')), log.filter((l) => l.startsWith('sync'))];
    expect(start).toEqual(['store layouts', 'store typos', 'designs', 'mine', 'store elements']);
    expect(background).toEqual(['sync layout', 'sync typo', 'sync element']);
    expect(log.indexOf('store elements')).toBeGreaterThan(log.indexOf('sync element'));
  });

  it('a kind not ready whose sync fails gets its old folder and the reason', async () => {
    remember({ typo: '/p/typo' });
    status.typo = { enabled: true, ready: false };
    sync.typo = 'Error: OFFLINE';
    const page = await freshPage();
    await page.loadLibraries(page.later);
    expect(page.lists().typos).toEqual([]);
    await vi.waitFor(() => expect(page.lists().typos).toEqual(['pack/t']));
    expect(page.lists().rawTypos).toEqual(['pack/t']);
    // Background work the user did not ask for: told once the window can show it, naming no template.
    expect(page.client.useKhoNotice.getState()).toMatchObject({
      text: null,
      held: 'Không có kết nối mạng — thư viện mẫu hiện các mẫu có trên máy này.',
    });
  });

  it('a ready kind whose sync fails keeps its list and says nothing', async () => {
    remember({ layout: '/p/layout' });
    sync.layout = 'OFFLINE';
    const page = await freshPage();
    await page.loadLibraries(page.later);
    await vi.waitFor(() => expect(log).toContain('sync element'));
    expect(page.lists().layouts).toEqual(['kho/a']);
    expect(log).not.toContain('folder /p/layout');
    expect(page.client.useKhoNotice.getState()).toMatchObject({ text: null, held: null });
  });

  it('the designs and Mine do not wait for the sync; a resume joins the sync that runs', async () => {
    status.typo = { enabled: true, ready: false };
    sync.layout = 'hangs';
    const page = await freshPage();
    await page.loadLibraries(page.later);
    expect(log.filter((l) => !l.startsWith('sync'))).toEqual(['store layouts', 'store elements', 'designs', 'mine']);
    void page.resumeKhoSync();
    void page.resumeKhoSync();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(log.filter((line) => line === 'sync layout')).toHaveLength(1);
  });

  it('a resume after a failed start syncs the kinds that are still not listed', async () => {
    status.typo = { enabled: true, ready: false };
    sync.typo = 'OFFLINE';
    const page = await freshPage();
    await page.loadLibraries(page.later);
    await vi.waitFor(() => expect(log).toContain('sync element'));
    await new Promise((resolve) => setTimeout(resolve, 0));
    sync.typo = { changed: true, count: 2 };
    log.length = 0;
    await page.resumeKhoSync();
    expect(log.filter((line) => line.startsWith('sync') && line !== 'sync font')).toEqual([
      'sync layout',
      'sync typo',
      'sync element',
    ]);
    expect(page.lists().typos).toEqual(['kho/t']);
  });
});

describe('settings operations', () => {
  it('syncAllKho adds the counts, lists what changed, and stops at the first failure', async () => {
    const page = await freshPage();
    page.client.setKhoEnabled(true);
    sync.layout = { changed: true, count: 4 };
    await expect(page.syncAllKho()).resolves.toEqual({ changed: true, count: 9 });
    expect(log).toEqual(['sync layout', 'store layouts', 'sync typo', 'sync element']);

    log.length = 0;
    sync.typo = 'KHO_QUOTA';
    await expect(page.syncAllKho()).rejects.toThrow('KHO_QUOTA');
    expect(log).toEqual(['sync layout', 'store layouts', 'sync typo']);
  });

  it.each([
    ['pickLayoutLibrary', 'folioforge2.layoutLibrary', 'layouts', ['pack/a']],
    ['pickTypoLibrary', 'folioforge2.typoLibrary', 'typos', ['pack/t']],
    ['pickLegacyElementFolder', 'folioforge2.elementFolder', 'elements', ['pack/e']],
  ] as const)('%s loads the picked folder and then remembers it', async (picker, key, list, ids) => {
    const page = await freshPage();
    host.dialogAnswers.push(null);
    await expect(page[picker]()).resolves.toBe(false);
    expect(localStorage.getItem(key)).toBeNull();

    host.dialogAnswers.push('/new');
    await expect(page[picker]()).resolves.toBe(true);
    expect(page.lists()[list]).toEqual(ids);
    expect(localStorage.getItem(key)).toBe('/new');

    // A folder that does not load is not remembered.
    for (const scan of ['scan_layout_library', 'scan_typo_library', 'scan_element_folder'])
      host.handle(scan, () => {
        throw new Error('Không đọc được thư mục');
      });
    host.dialogAnswers.push('/broken');
    await expect(page[picker]()).rejects.toThrow('Không đọc được thư mục');
    expect(localStorage.getItem(key)).toBe('/new');
  });

  it.each([
    ['off', { enabled: false, ready: true }, { layouts: ['me/Cuoi/a'], typos: [], rawTypos: [], elements: [] }],
    // The store's own kinds are listed again: an empty library would wait for a restart.
    [
      'on',
      { enabled: true, ready: true },
      { layouts: ['me/Cuoi/a', 'kho/a'], typos: ['kho/t'], rawTypos: ['kho/t'], elements: ['kho/e'] },
    ],
  ])('resetResourceLibrary with the store %s forgets the folders and the packs, keeping Mine', async (_, on, after) => {
    status = { layout: on, typo: on, element: on };
    remember({ layout: '/p/layout', typo: '/p/typo', element: '/p/element' });
    const page = await freshPage();
    await page.loadLibraries();
    page.store.useLibrary.getState().setUserLayouts([layout('me/Cuoi/a')]);
    page.items.useElements.getState().setUserElements([page.items.toElementRecord(element('me/E/x'))]);
    host.calls.length = 0;
    await page.resetResourceLibrary();
    expect(page.lists()).toEqual(after);
    // The store no longer takes item files from the forgotten folders.
    expect(calls('kho_set_legacy')).toEqual(
      on.enabled ? ['layout', 'typo', 'element'].map((kind) => ({ kind, dir: null })) : [],
    );
    expect(page.items.useElements.getState().userElements.map((e) => e.id)).toEqual(['me/E/x']);
    for (const key of ['folioforge2.layoutLibrary', 'folioforge2.typoLibrary', 'folioforge2.elementFolder'])
      expect(localStorage.getItem(key)).toBeNull();
  });
});
