// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAlbum } from '../album/store';
import { testRoot } from '../shared/testRoot';
import { installMemoryHost } from '../host/memory';
import { useLibrary } from '../library/libraryStore';
import { translate } from '../shared/translate';
import { getLayoutLibraryFolder, getTypoLibraryFolder, setTypoLibraryFolder } from '../shared/legacyLibraryFolders';
import { downloadPack, type PackKind, type PackSyncRun } from './packDownload';
import type { PackSyncEvent } from '../shared/records';
import type { Channel } from '../host';
import type { LayoutEntry } from '../shared/layoutCommands';
import { setKhoEnabled } from '../library/khoClient';
import { useElements } from '../library/libraryItems';
import { settingsResourceOps, type ResourceOps } from './resourceOps';
import { ResourceSettings } from './ResourceSettings';

const host = installMemoryHost();
const view = testRoot();
const DATA = '/home/u/.local/share/app';
const flush = () =>
  act(async () => {
    for (let i = 0; i < 20; i++) await Promise.resolve();
  });

beforeEach(() => {
  host.reset();
  localStorage.clear();
  host.handle('plugin:path|resolve_directory', () => DATA);
  useLibrary.setState({ packLayouts: [], userLayouts: [], layouts: [], typos: [] });
  useAlbum.getState().setPackSync(null);
});

function fakeOps(over: Partial<ResourceOps> = {}): ResourceOps {
  return {
    releaseUrl: () => Promise.resolve('https://example.org/releases/tag/v1'),
    packFolder: () => null,
    pickFolder: () => Promise.resolve(null),
    fontFolders: () => [],
    addFontFolder: () => undefined,
    removeFontFolder: () => undefined,
    reindexFonts: () => Promise.resolve(0),
    designFolder: () => null,
    chooseDesignFolder: () => Promise.resolve(false),
    ask: () => Promise.resolve(true),
    setPackSync: (progress) => useAlbum.getState().setPackSync(progress),
    ...over,
  };
}

const button = (testId: string) => view.container.querySelector<HTMLButtonElement>(`[data-testid="${testId}"]`);
const message = () => view.container.querySelector('[data-testid="settings-message"]')?.textContent ?? '';
const byText = (text: string, within: Element = view.container) =>
  [...within.querySelectorAll<HTMLButtonElement>('button')].find((b) => b.textContent === text);

async function show(ops: ResourceOps) {
  await view.render(<ResourceSettings ops={ops} onClose={() => undefined} />);
  await flush();
}

describe('the pack download buttons', () => {
  it.each<[string, Partial<ResourceOps>, PackKind[]]>([
    [
      'only the kinds with a release link',
      { releaseUrl: (kind) => Promise.resolve(kind === 'typo' ? null : 'https://x.org/r'), downloadPack: vi.fn() },
      ['layout', 'element'],
    ],
    ['none while no download can run', {}, []],
    ['none when the link cannot be read', { releaseUrl: () => Promise.resolve(null), downloadPack: vi.fn() }, []],
  ])('show for %s', async (_, over, shown) => {
    await show(fakeOps(over));
    const present = (['layout', 'typo', 'element'] as const).filter((kind) => button(`download-${kind}`));
    expect(present).toEqual(shown);
  });

  it('reports progress, says what changed and clears the toast at the end', async () => {
    const toasts: unknown[] = [];
    const stop = useAlbum.subscribe((s) => toasts.push(s.packSync));
    let finish!: () => void;
    const downloadPack = vi.fn(async (_url: string, _kind: PackKind, progress: (d: number, t: number) => void) => {
      progress(0, 4);
      progress(1, 4);
      await new Promise<void>((resolve) => (finish = resolve));
      return { downloaded: 3, removed: 1, kept: 7, version: 'v2' };
    });
    await show(fakeOps({ downloadPack }));
    await act(async () => button('download-typo')!.click());
    expect(downloadPack).toHaveBeenCalledWith('https://example.org/releases/tag/v1', 'typo', expect.any(Function));
    expect(view.container.querySelector('[data-testid="pack-progress"]')?.textContent).toBe('1/4');
    // Every action of the tab waits while a job runs.
    expect(button('download-layout')!.disabled).toBe(true);
    expect(byText(translate('＋ Add a font folder…'))!.disabled).toBe(true);
    await act(async () => finish());
    await flush();
    stop();
    expect(message()).toBe(
      translate('Pack updated: {down} new, {removed} removed, {kept} kept.', { down: 3, removed: 1, kept: 7 }),
    );
    const label = translate('Downloading typo pack');
    expect(toasts).toEqual([
      { label, done: 0, total: 0 },
      { label, done: 0, total: 4 },
      { label, done: 1, total: 4 },
      null,
    ]);
    expect(view.container.querySelector('[data-testid="pack-progress"]')).toBeNull();
    expect(button('download-layout')!.disabled).toBe(false);
  });

  it('keeps every download button waiting when the dialog is closed and opened again during a download', async () => {
    let finish!: () => void;
    const downloadPack = vi.fn(async () => {
      await new Promise<void>((resolve) => (finish = resolve));
      return { downloaded: 1, removed: 0, kept: 0, version: 'v2' };
    });
    const ops = fakeOps({ downloadPack });
    await show(ops);
    await act(async () => button('download-layout')!.click());
    await view.render(null);
    await show(ops);
    for (const kind of ['layout', 'typo', 'element']) expect(button(`download-${kind}`)!.disabled).toBe(true);
    await act(async () => button('download-layout')!.click());
    expect(downloadPack).toHaveBeenCalledTimes(1);
    await act(async () => finish());
    await flush();
    expect(button('download-layout')!.disabled).toBe(false);
  });

  it('says a pack with nothing to do is up to date, with its kept files', async () => {
    const downloadPack = () => Promise.resolve({ downloaded: 0, removed: 0, kept: 12, version: 'v1' });
    await show(fakeOps({ downloadPack }));
    await act(async () => button('download-layout')!.click());
    await flush();
    expect(message()).toBe(translate('Pack is up to date ({n} files).', { n: 12 }));
  });

  it.each([
    ['Error: manifest.json hỏng: EOF', 'manifest.json hỏng: EOF'],
    ['Tải lỗi: sai mã kiểm tra a.png', 'Tải lỗi: sai mã kiểm tra a.png'],
  ])('shows a failed sync %j as its error', async (failure, shown) => {
    const downloadPack = () => Promise.reject(new Error(failure));
    await show(fakeOps({ downloadPack }));
    await act(async () => button('download-element')!.click());
    await flush();
    expect(message()).toBe(`${translate('Update error:')} ${shown}`);
    expect(useAlbum.getState().packSync).toBeNull();
  });
});

describe('downloadPack', () => {
  const dest = `${DATA}/packs/layout`;
  const events: PackSyncEvent[] = [
    { kind: 'started', total: 2, version: 'v3' },
    { kind: 'file', done: 1, total: 2, name: 'a/x.json' },
    { kind: 'file', done: 2, total: 2, name: 'a/y.json' },
    { kind: 'done', downloaded: 2, removed: 0, kept: 5, version: 'v3', pack_kind: 'layout' },
  ];

  it('syncs the pack folder, then scans it into the library and remembers it', async () => {
    const order: string[] = [];
    const sync: PackSyncRun = vi.fn((_url, _dest, onEvent) => {
      order.push('sync');
      for (const event of events) onEvent(event);
      return Promise.resolve('layout');
    });
    host.handle('scan_layout_library', ({ root }) => {
      order.push(`scan ${root}`);
      return [];
    });
    const progress = vi.fn();
    const result = await downloadPack(sync, 'https://x.org/r', 'layout', progress);
    expect(sync).toHaveBeenCalledWith('https://x.org/r', dest, expect.any(Function));
    expect(order).toEqual(['sync', `scan ${dest}`]);
    expect(progress.mock.calls).toEqual([
      [0, 2],
      [1, 2],
      [2, 2],
    ]);
    expect(result).toEqual({ downloaded: 2, removed: 0, kept: 5, version: 'v3' });
    expect(getLayoutLibraryFolder()).toBe(dest);
  });

  it('refuses a second download into the folder while one runs, and takes one again after it', async () => {
    host.handle('scan_layout_library', () => []);
    let finish!: () => void;
    const sync: PackSyncRun = vi.fn(() => new Promise<unknown>((resolve) => (finish = () => resolve('layout'))));
    const first = downloadPack(sync, 'https://x.org/r', 'layout', () => undefined);
    await vi.waitFor(() => expect(sync).toHaveBeenCalledTimes(1));
    await expect(downloadPack(sync, 'https://x.org/r', 'layout', () => undefined)).rejects.toThrow(
      translate('A pack download into this folder is already running.'),
    );
    expect(sync).toHaveBeenCalledTimes(1);
    finish();
    await first;
    const again = downloadPack(sync, 'https://x.org/r', 'layout', () => undefined);
    await vi.waitFor(() => expect(sync).toHaveBeenCalledTimes(2));
    finish();
    await expect(again).resolves.toMatchObject({ downloaded: 0 });
  });

  it.each([
    ['the sync', () => Promise.reject(new Error('Tải lỗi: 404')), () => []],
    [
      'the scan',
      () => Promise.resolve('typo'),
      () => {
        throw new Error('Không đọc được thư mục');
      },
    ],
  ])('keeps the remembered folder when %s fails', async (_, sync, scan) => {
    setTypoLibraryFolder('/old/typos');
    host.handle('scan_typo_library', scan);
    await expect(downloadPack(sync, 'https://x.org/r', 'typo', () => undefined)).rejects.toThrow();
    expect(getTypoLibraryFolder()).toBe('/old/typos');
  });
});

describe('loading a pack folder', () => {
  const picks = (over: Partial<Record<PackKind, () => Promise<boolean>>>) => ({
    layout: () => Promise.resolve(false),
    typo: () => Promise.resolve(false),
    element: () => Promise.resolve(false),
    ...over,
  });

  it('holds every button of the tab while a layout pack loads', async () => {
    let finish!: (loaded: boolean) => void;
    const layout = () => new Promise<boolean>((resolve) => (finish = resolve));
    await show(fakeOps({ pickPack: picks({ layout }), resetResourceLibrary: vi.fn() }));
    await act(async () =>
      view.container.querySelector<HTMLButtonElement>('[data-testid="pack-layout"] button')!.click(),
    );
    const buttons = [...view.container.querySelectorAll<HTMLButtonElement>('button')];
    expect(buttons.filter((b) => !b.disabled).map((b) => b.textContent)).toEqual([]);
    expect(buttons[0].textContent).toBe(translate('Loading…'));
    await act(async () => finish(true));
    await flush();
    expect(message()).toBe(translate('Layout pack loaded.'));
    expect(buttons[0].disabled).toBe(false);
  });

  it.each<[PackKind, string]>([
    ['layout', `${translate('Load layout pack error:')} Không đọc được thư mục`],
    ['typo', `${translate('Load typo pack error:')} Không đọc được thư mục`],
    ['element', 'Không đọc được thư mục'],
  ])('says why a %s folder did not load', async (kind, shown) => {
    const failing = () => Promise.reject(new Error('Không đọc được thư mục'));
    await show(fakeOps({ pickPack: picks({ [kind]: failing }) }));
    await act(async () =>
      view.container.querySelector<HTMLButtonElement>(`[data-testid="pack-${kind}"] button`)!.click(),
    );
    await flush();
    expect(message()).toBe(shown);
  });

  it('says nothing when the picker is dismissed', async () => {
    await show(fakeOps({ pickPack: picks({}) }));
    await act(async () => view.container.querySelector<HTMLButtonElement>('[data-testid="pack-typo"] button')!.click());
    await flush();
    expect(message()).toBe('');
  });
});

describe('with the online store', () => {
  afterEach(() => setKhoEnabled(false));

  it.each<[string, () => Promise<{ changed: boolean; count: number }>, string]>([
    ['a change', () => Promise.resolve({ changed: true, count: 3 }), translate('Template library updated.')],
    [
      'no change',
      () => Promise.resolve({ changed: false, count: 3 }),
      translate('The template library is up to date.'),
    ],
    ['a failure', () => Promise.reject(new Error('Error: offline')), `${translate('Error:')} text of offline`],
  ])('checks for new templates and tells %s', async (_, syncAllKho, shown) => {
    setKhoEnabled(true);
    await show(fakeOps({ syncAllKho, khoErrorText: (code) => `text of ${code}`, pickPack: undefined }));
    expect(view.container.querySelector('[data-testid="pack-layout"]')).toBeNull();
    await act(async () => byText(`⟳ ${translate('Check for new templates')}`)!.click());
    await flush();
    expect(message()).toBe(shown);
  });

  it('after a reset, says the store lists its templates again and sends to no folder that is not shown', async () => {
    setKhoEnabled(true);
    const resetResourceLibrary = vi.fn();
    await show(fakeOps({ ask: () => Promise.resolve(true), resetResourceLibrary, pickPack: undefined }));
    const section = view.container.querySelector('[data-testid="reset-section"]')!;
    expect(section.textContent).not.toContain(
      translate(
        'Unlink the layout / typo / element folders. Files on disk stay untouched — load a folder again to get everything back.',
      ),
    );
    await act(async () => byText(translate('Reset…'))!.click());
    await flush();
    expect(resetResourceLibrary).toHaveBeenCalledTimes(1);
    expect(message()).toBe(translate('Library unlinked. The template library lists its own templates again.'));
  });
});

describe('the other resource actions', () => {
  it('resets only after a yes, and says what it did', async () => {
    const answers = [false, true];
    const ask = vi.fn(() => Promise.resolve(answers.shift()!));
    const resetResourceLibrary = vi.fn();
    await show(fakeOps({ ask, resetResourceLibrary }));
    const reset = byText(translate('Reset…'))!;
    await act(async () => reset.click());
    await flush();
    expect(ask).toHaveBeenCalledWith(translate('Unlink all resource folders? Nothing is deleted from disk.'));
    expect(resetResourceLibrary).not.toHaveBeenCalled();
    expect(message()).toBe('');
    await act(async () => reset.click());
    await flush();
    expect(resetResourceLibrary).toHaveBeenCalledTimes(1);
    expect(message()).toBe(translate('Library unlinked. Load your resource folders above.'));
  });

  it.each<[string, Partial<ResourceOps>, string]>([
    ['the reset', {}, 'reset-section'],
    ['the Mine folder', {}, 'mine-section'],
  ])('offers no control for %s that cannot run', async (_, over, testId) => {
    await show(fakeOps(over));
    expect(view.container.querySelector(`[data-testid="${testId}"]`)).toBeNull();
  });

  it('lists a chosen font folder and ends with the new font count; a dismissed picker changes nothing', async () => {
    const folders: string[] = [];
    const answers: (string | null)[] = [null, '/home/u/fonts'];
    const reindexFonts = vi.fn(() => Promise.resolve(42));
    await show(
      fakeOps({
        pickFolder: () => Promise.resolve(answers.shift()!),
        fontFolders: () => [...folders],
        addFontFolder: (path) => void folders.push(path),
        reindexFonts,
      }),
    );
    const add = byText(translate('＋ Add a font folder…'))!;
    await act(async () => add.click());
    await flush();
    expect(reindexFonts).not.toHaveBeenCalled();
    expect(view.container.querySelector('.settings-folders')).toBeNull();
    await act(async () => add.click());
    await flush();
    expect(view.container.querySelector('.settings-folders')?.textContent).toContain('/home/u/fonts');
    expect(message()).toBe(translate('{n} fonts in the library', { n: 42 }));
  });

  it('shows the Mine folder and reads it again after a change', async () => {
    let root: string | null = null;
    await show(
      fakeOps({
        userRoot: () => root,
        chooseUserRoot: () => {
          root = '/home/u/Mine';
          return Promise.resolve(true);
        },
      }),
    );
    const section = () => view.container.querySelector('[data-testid="mine-section"]')!;
    expect(section().textContent).toContain(translate('No folder yet'));
    await act(async () => byText(translate('Choose folder…'), section())!.click());
    await flush();
    expect(section().textContent).toContain(`${translate('Mine')}: /home/u/Mine`);
  });

  it.each<[string, string, Partial<ResourceOps>]>([
    [
      'Mine',
      'mine-section',
      { userRoot: () => null, chooseUserRoot: () => Promise.reject(new Error('Permission denied (os error 13)')) },
    ],
    [
      'design-library',
      'template-section',
      { chooseDesignFolder: () => Promise.reject(new Error('Permission denied (os error 13)')) },
    ],
  ])('shows a %s folder that could not be taken in its message line', async (_, sectionId, over) => {
    await show(fakeOps(over));
    const section = view.container.querySelector(`[data-testid="${sectionId}"]`)!;
    await act(async () => byText(translate('Choose folder…'), section)!.click());
    await flush();
    expect(message()).toBe('Permission denied (os error 13)');
  });

  it('with no album reads "No album yet" and offers no saving as a template', async () => {
    await show(fakeOps());
    const section = view.container.querySelector('[data-testid="template-section"]')!;
    expect(section.textContent).toContain(translate('No album yet'));
    expect(byText(translate('Save as template…'))!.disabled).toBe(true);
  });
});

describe('the tab with the program’s own operations', () => {
  const layout = (id: string, category: string): LayoutEntry => ({
    id,
    category,
    name: id,
    jsonPath: `/packs/${id}.json`,
    thumbPath: null,
    bgPath: null,
    fgPath: null,
    slotCount: 1,
    added: null,
    ratioWH: null,
    sourcePath: null,
  });

  it('downloads a pack through the sync command, then lists and remembers its folder', async () => {
    const dest = `${DATA}/packs/layout`;
    host.handle('pack_release_url', ({ kind }) => (kind === 'layout' ? 'https://x.org/releases/tag/v2' : null));
    host.handle('sync_pack', ({ releaseUrl, dest: to, onEvent }) => {
      expect([releaseUrl, to]).toEqual(['https://x.org/releases/tag/v2', dest]);
      const channel = { channelId: onEvent.__kfChannel } as Channel<unknown>;
      host.send(channel, { kind: 'started', total: 1, version: 'v2' });
      host.send(channel, { kind: 'file', done: 1, total: 1, name: 'cover-30x30/a.json' });
      host.send(channel, { kind: 'done', downloaded: 1, removed: 0, kept: 4, version: 'v2', pack_kind: 'layout' });
      return 'layout';
    });
    host.handle('scan_layout_library', () => [layout('cover-30x30/a', 'cover-30x30')]);
    host.handle('read_layout_json', () => '{}');
    await show(settingsResourceOps);
    expect(button('download-typo')).toBeNull();
    await act(async () => button('download-layout')!.click());
    await flush();
    const order = host.calls.map((c) => c.cmd).filter((cmd) => cmd === 'sync_pack' || cmd === 'scan_layout_library');
    expect(order).toEqual(['sync_pack', 'scan_layout_library']);
    expect(message()).toBe(
      translate('Pack updated: {down} new, {removed} removed, {kept} kept.', { down: 1, removed: 0, kept: 4 }),
    );
    expect(getLayoutLibraryFolder()).toBe(dest);
    const section = view.container.querySelector('[data-testid="pack-layout"]')!;
    expect(section.textContent).toContain(
      translate('{n} items · {g} groups: {names}', { n: 1, g: 1, names: 'cover-30x30' }),
    );
    expect(section.textContent).toContain(dest);
  });

  it('unlinks every pack folder on a yes and empties the packs, Mine and the files staying', async () => {
    localStorage.setItem('folioforge2.layoutLibrary', '/packs/layouts');
    localStorage.setItem('folioforge2.typoLibrary', '/packs/typos');
    localStorage.setItem('folioforge2.elementFolder', '/packs/elements');
    const mine = [layout('me/x', 'layout-30x30')];
    useLibrary.getState().setUserLayouts(mine);
    useLibrary.getState().setLayouts([layout('cover-30x30/a', 'cover-30x30')]);
    host.dialogAnswers.push(true);
    await show(settingsResourceOps);
    await act(async () => byText(translate('Reset…'))!.click());
    await flush();
    expect(host.calls.find((c) => c.cmd === 'plugin:dialog|ask')?.args.message).toBe(
      translate('Unlink all resource folders? Nothing is deleted from disk.'),
    );
    expect(
      ['layoutLibrary', 'typoLibrary', 'elementFolder'].map((k) => localStorage.getItem(`folioforge2.${k}`)),
    ).toEqual([null, null, null]);
    expect(useLibrary.getState()).toMatchObject({ packLayouts: [], typos: [], layouts: mine });
    expect(useElements.getState().elements).toEqual([]);
    // Nothing on disk is touched: no command but the question ran.
    expect(host.calls.map((c) => c.cmd).filter((cmd) => !cmd.startsWith('plugin:'))).not.toContain('delete_pack_cache');
    expect(message()).toBe(translate('Library unlinked. Load your resource folders above.'));
    expect(view.container.querySelector('[data-testid="pack-layout"]')!.textContent).toContain(translate('Not loaded'));
  });
});
