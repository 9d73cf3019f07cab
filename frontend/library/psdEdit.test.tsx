// @vitest-environment jsdom
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { initialAlbumDocument, initialEditorState, useAlbum } from '../album/store';
import { testSpread } from '../album/testSpreads';
import { installMemoryHost } from '../host/memory';
import type { LayoutEntry } from '../shared/layoutCommands';
import type { TypoEntry } from '../shared/records';
import { clearLibraryTemplates, libraryTemplate, registerLibraryTemplate, templateFromJson } from '../templates';
import { useLibrary } from './libraryStore';
import {
  BUILDER_DIR_KEY,
  layoutEditTarget,
  packItemTarget,
  POLL_MS,
  psdEditStore,
  PsdEditBadge,
  rebuildFromPsd,
  stopPsdWatches,
  typoEditTarget,
  userLayoutTarget,
  watchedPsdIds,
  watchPsdEdit,
  WATCH_LIFETIME_MS,
  withPsdVersion,
  type PsdEditTarget,
} from './psdEdit';
import { loadUserLibrary } from './userLibrary';

vi.mock('./userLibrary', () => ({ loadUserLibrary: vi.fn(() => Promise.resolve()) }));

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const host = installMemoryHost();
const callsOf = (cmd: string) => host.calls.filter((c) => c.cmd === cmd).map((c) => c.args);

// A PSD on a pretend disk: its modification time, or unreadable.
const times = new Map<string, number>();
const failingBuilds = new Map<string, string>();

const layoutEntry = (id: string, over: Partial<LayoutEntry> = {}): LayoutEntry => ({
  id,
  category: 'Cuoi',
  name: 'a',
  jsonPath: `/lib/${id}.json`,
  thumbPath: null,
  bgPath: null,
  fgPath: null,
  slotCount: 1,
  added: null,
  ratioWH: null,
  sourcePath: '/psd/a.psd',
  ...over,
});

const typoEntry = (over: Partial<TypoEntry> = {}): TypoEntry => ({
  id: 'Chu/t1',
  category: 'Chu',
  rawId: 't1',
  ratioWH: 1,
  texts: [],
  previewPath: '/ty/Chu/t1.preview.png',
  decoPath: null,
  textPath: null,
  added: null,
  parts: false,
  base: false,
  elements: [],
  slots: [],
  partPaths: {},
  sourcePath: '/psd/t1.psd',
  ...over,
});

const mineLayout = userLayoutTarget('me/layout-25x35/me-bia-a0', '/psd/bia.psd', '/mine/layout-25x35/me-bia-a0.json');
const packLayout = packItemTarget('layout', 'Cuoi/a', '/psd/a.psd', '/lib/Cuoi/a.json');
const packTypo = packItemTarget('typo', 'Chu/t1', '/psd/t1.psd', '/ty/Chu/t1.preview.png', 't1');

beforeEach(() => {
  vi.useFakeTimers();
  host.reset();
  times.clear();
  failingBuilds.clear();
  localStorage.clear();
  clearLibraryTemplates();
  vi.mocked(loadUserLibrary).mockClear();
  psdEditStore.setState({ state: {}, ver: {} });
  useLibrary.setState({ packLayouts: [], userLayouts: [], layouts: [], typos: [] });
  useAlbum.setState({ ...initialAlbumDocument(), ...initialEditorState(), size: '30x30' });
  host.handle('open_in_editor', ({ path }) => {
    if (String(path).includes('missing')) throw new Error(`File not found: ${path}`);
    return null;
  });
  host.handle('file_mtime_ms', ({ path }) => {
    const time = times.get(String(path));
    if (time === undefined) throw new Error('No such file or directory (os error 2)');
    return time;
  });
  const build = ({ psd }: { psd: string }) => {
    const failure = failingBuilds.get(psd);
    if (failure) throw new Error(failure);
    return 1;
  };
  host.handle('import_psd_layout', build as never);
  host.handle('rebuild_pack_item', (args) => (build(args as never), ''));
  host.handle('resource_builder_ok', ({ builderDir }) => builderDir === '/tools/builder');
});
afterEach(() => {
  stopPsdWatches();
  vi.useRealTimers();
});

const poll = (count = 1) => vi.advanceTimersByTimeAsync(POLL_MS * count);
const stateOf = (id: string) => psdEditStore.getState().state[id];

describe('the edit state store', () => {
  it('replaces an entry per id and counts finished rebuilds from nothing', () => {
    const store = psdEditStore.getState();
    store.set('a', 'error', 'broken');
    store.set('a', 'building');
    store.set('b', 'watching');
    store.bump('a');
    store.bump('a');
    expect(psdEditStore.getState().state).toEqual({ a: { s: 'building' }, b: { s: 'watching' } });
    expect(psdEditStore.getState().ver).toEqual({ a: 2 });
  });
});

describe('edit targets', () => {
  it.each([
    ['a pack layout', layoutEntry('Cuoi/a'), { kind: 'layout', rawId: 'a', outDir: '/lib/Cuoi', user: false }],
    // A nested legacy category: the builder writes under the file's own name, in its own folder.
    [
      'a pack layout of a nested category',
      layoutEntry('Cuoi/30x30/b', { jsonPath: '/lib/Cuoi/30x30/b.json' }),
      { kind: 'layout', rawId: 'b', outDir: '/lib/Cuoi/30x30', user: false },
    ],
    // "\\" is a character of a name on this machine: the files stay in their own folder.
    [
      'a pack layout whose names hold a backslash',
      layoutEntry('Cuoi/c', { jsonPath: '/packs/Cu\\oi/a\\c.v2.json', sourcePath: '/psd/C.PSB' }),
      { kind: 'layout', rawId: 'a\\c.v2', outDir: '/packs/Cu\\oi', user: false },
    ],
    [
      'a Mine layout whose name holds a backslash',
      layoutEntry('me/layout-25x35/x', { jsonPath: '/mine/layout-25x35/a\\b.json', sourcePath: '/psd/x.psd' }),
      { kind: 'layout', rawId: 'a\\b', outDir: '/mine/layout-25x35', user: true },
    ],
    [
      'a Mine layout',
      layoutEntry('me/layout-25x35/me-bia-a0', { jsonPath: '/mine/layout-25x35/me-bia-a0.json' }),
      { kind: 'layout', rawId: 'me-bia-a0', outDir: '/mine/layout-25x35', user: true },
    ],
  ])('of %s', (_, entry, expected) => {
    expect(layoutEditTarget(entry)).toEqual({ id: entry.id, source: entry.sourcePath, ...expected });
  });

  it.each([
    ['a typo', typoEntry(), { rawId: 't1', outDir: '/ty/Chu' }],
    [
      'a typo of a nested category',
      typoEntry({ id: 'Chu/Cuoi/t2', category: 'Chu/Cuoi', rawId: 't2', previewPath: '/ty/Chu/Cuoi/t2.preview.png' }),
      { rawId: 't2', outDir: '/ty/Chu/Cuoi' },
    ],
  ])('of %s', (_, entry, expected) => {
    expect(typoEditTarget(entry)).toEqual({
      kind: 'typo',
      id: entry.id,
      source: entry.sourcePath,
      user: false,
      ...expected,
    });
  });

  it.each([null, '', '/psd/a.png', '/psd/a.psd.txt', '/psd/psd'])('is none for the source %j', (sourcePath) => {
    expect(layoutEditTarget(layoutEntry('Cuoi/a', { sourcePath }))).toBeNull();
    expect(typoEditTarget(typoEntry({ sourcePath }))).toBeNull();
  });

  it('takes the makers of the panel with the path of each kind', () => {
    expect(packLayout).toEqual({
      kind: 'layout',
      id: 'Cuoi/a',
      rawId: 'a',
      source: '/psd/a.psd',
      outDir: '/lib/Cuoi',
      user: false,
    });
    expect(packTypo).toMatchObject({ rawId: 't1', outDir: '/ty/Chu', user: false });
    expect(mineLayout).toMatchObject({ rawId: 'me-bia-a0', outDir: '/mine/layout-25x35', user: true });
  });
});

describe('the thumbnail of a rebuilt item', () => {
  it.each([
    ['asset://localhost/lib/a.jpg', undefined, 'asset://localhost/lib/a.jpg'],
    ['asset://localhost/lib/a.jpg', 0, 'asset://localhost/lib/a.jpg'],
    ['asset://localhost/lib/a.jpg', 3, 'asset://localhost/lib/a.jpg?v=3'],
    ['data:image/png;base64,AAAA', 2, 'data:image/png;base64,AAAA'],
  ])('%s after %j rebuilds is %s', (url, version, expected) => {
    expect(withPsdVersion(url, version)).toBe(expected);
  });
});

describe('watching a Mine layout', () => {
  it('rebuilds once after a save held still for one poll, and shows the new version', async () => {
    times.set(mineLayout.source, 1000);
    useAlbum.setState({ spreads: [testSpread('s1', { templateId: mineLayout.id, elementsFrom: mineLayout.id })] });
    await watchPsdEdit(mineLayout);
    expect(callsOf('open_in_editor')).toEqual([{ path: '/psd/bia.psd' }]);
    // Mine needs no build tool.
    expect(callsOf('resource_builder_ok')).toEqual([]);
    expect(stateOf(mineLayout.id)).toEqual({ s: 'watching' });
    await poll(3);
    expect(callsOf('import_psd_layout')).toEqual([]);

    times.set(mineLayout.source, 5000);
    await poll();
    // Seen once: it may still be being written.
    expect(callsOf('import_psd_layout')).toEqual([]);
    await poll();
    expect(callsOf('import_psd_layout')).toEqual([
      { psd: '/psd/bia.psd', outDir: '/mine/layout-25x35', id: 'me-bia-a0' },
    ]);
    expect(loadUserLibrary).toHaveBeenCalledTimes(1);
    expect(useAlbum.getState().spreads[0].elementsFrom).toBe('__rebuilt__');
    expect(stateOf(mineLayout.id)).toEqual({ s: 'done' });
    expect(psdEditStore.getState().ver[mineLayout.id]).toBe(1);

    await poll(5);
    expect(callsOf('import_psd_layout')).toHaveLength(1);
  });

  it('waits for a file that changes at every poll until its time holds', async () => {
    times.set(mineLayout.source, 1000);
    await watchPsdEdit(mineLayout);
    times.set(mineLayout.source, 2000);
    await poll();
    times.set(mineLayout.source, 3000);
    await poll();
    times.set(mineLayout.source, 4000);
    await poll();
    expect(callsOf('import_psd_layout')).toEqual([]);
    await poll();
    expect(callsOf('import_psd_layout')).toHaveLength(1);
  });

  it('counts a first time that cannot be read as a change once a reading holds', async () => {
    await watchPsdEdit(mineLayout);
    times.set(mineLayout.source, 7000);
    await poll(2);
    expect(callsOf('import_psd_layout')).toHaveLength(1);
    // A reading that fails later is no change.
    times.delete(mineLayout.source);
    await poll(3);
    expect(callsOf('import_psd_layout')).toHaveLength(1);
  });

  it('shows a failed build with its text and tries again at the next save', async () => {
    times.set(mineLayout.source, 1000);
    failingBuilds.set(mineLayout.source, 'PSD thiếu nhóm ảnh');
    await watchPsdEdit(mineLayout);
    times.set(mineLayout.source, 2000);
    await poll(2);
    expect(stateOf(mineLayout.id)).toEqual({ s: 'error', msg: 'PSD thiếu nhóm ảnh' });
    expect(psdEditStore.getState().ver[mineLayout.id]).toBeUndefined();
    expect(loadUserLibrary).not.toHaveBeenCalled();

    failingBuilds.clear();
    times.set(mineLayout.source, 3000);
    await poll(2);
    expect(stateOf(mineLayout.id)).toEqual({ s: 'done' });
    expect(psdEditStore.getState().ver[mineLayout.id]).toBe(1);
  });

  it('polls no more while a rebuild runs', async () => {
    times.set(mineLayout.source, 1000);
    let finish!: () => void;
    host.handle('import_psd_layout', () => new Promise<number>((resolve) => (finish = () => resolve(1))));
    await watchPsdEdit(mineLayout);
    times.set(mineLayout.source, 2000);
    await poll(2);
    expect(stateOf(mineLayout.id)).toEqual({ s: 'building' });
    const reads = callsOf('file_mtime_ms').length;
    times.set(mineLayout.source, 3000);
    await poll(5);
    expect(callsOf('file_mtime_ms')).toHaveLength(reads);
    finish();
    host.handle('import_psd_layout', () => 1);
    await poll(2);
    expect(stateOf(mineLayout.id)).toEqual({ s: 'done' });
    expect(callsOf('import_psd_layout')).toHaveLength(2);
  });

  it('opens the PSD again on a second click without a second watch', async () => {
    times.set(mineLayout.source, 1000);
    await watchPsdEdit(mineLayout);
    await Promise.all([watchPsdEdit(mineLayout), watchPsdEdit(mineLayout)]);
    expect(callsOf('open_in_editor')).toHaveLength(3);
    expect(watchedPsdIds()).toEqual([mineLayout.id]);
    expect(vi.getTimerCount()).toBe(1);
    times.set(mineLayout.source, 2000);
    await poll(2);
    expect(callsOf('import_psd_layout')).toHaveLength(1);
  });

  it('ends after an hour and keeps the state last shown', async () => {
    times.set(mineLayout.source, 1000);
    await watchPsdEdit(mineLayout);
    await vi.advanceTimersByTimeAsync(WATCH_LIFETIME_MS + POLL_MS);
    expect(watchedPsdIds()).toEqual([]);
    expect(vi.getTimerCount()).toBe(0);
    times.set(mineLayout.source, 2000);
    await poll(3);
    expect(callsOf('import_psd_layout')).toEqual([]);
    expect(stateOf(mineLayout.id)).toEqual({ s: 'watching' });
    // A new click starts a new watch.
    await watchPsdEdit(mineLayout);
    times.set(mineLayout.source, 3000);
    await poll(2);
    expect(callsOf('import_psd_layout')).toHaveLength(1);
  });

  it('starts no watch when the editor cannot open the PSD', async () => {
    const gone = userLayoutTarget('me/l/x', '/psd/missing.psd', '/mine/l/x.json');
    await expect(watchPsdEdit(gone)).rejects.toThrow('File not found: /psd/missing.psd');
    expect(watchedPsdIds()).toEqual([]);
    expect(stateOf(gone.id)).toBeUndefined();
  });

  it('opens nothing that is not a PSD', async () => {
    await watchPsdEdit({ ...mineLayout, source: '/home/u/run.sh' });
    expect(host.calls).toEqual([]);
    expect(watchedPsdIds()).toEqual([]);
  });
});

describe('watching a pack item', () => {
  it.each([
    ['no builder folder', null],
    ['a builder folder without the tool', '/tools/empty'],
  ])('with %s only opens the PSD', async (_, folder) => {
    if (folder) localStorage.setItem(BUILDER_DIR_KEY, folder);
    times.set(packLayout.source, 1000);
    await watchPsdEdit(packLayout);
    expect(callsOf('open_in_editor')).toEqual([{ path: '/psd/a.psd' }]);
    expect(watchedPsdIds()).toEqual([]);
    expect(stateOf(packLayout.id)).toBeUndefined();
  });

  it('rebuilds a layout with the tool and registers it again from the rescanned folder', async () => {
    localStorage.setItem(BUILDER_DIR_KEY, '/tools/builder');
    localStorage.setItem('folioforge2.layoutLibrary', '/lib');
    host.handle('scan_layout_library', () => [layoutEntry('Cuoi/a', { jsonPath: '/lib/Cuoi/a.json' })]);
    host.handle('read_layout_json', () =>
      JSON.stringify({
        photoSlots: [
          { x: 0, y: 0, w: 0.5, h: 1 },
          { x: 0.5, y: 0, w: 0.5, h: 1 },
        ],
      }),
    );
    registerLibraryTemplate(
      templateFromJson('Cuoi/a', 'a', { photoSlots: [{ x: 0, y: 0, w: 1, h: 1 }] }, 'spread', null, '*'),
    );
    // The element the old build of the template brought: the new build has none.
    const fromOldBuild = { id: 'el1', elementId: '', x: 0, y: 0, w: 0.1, fromTemplate: 'Cuoi/a' };
    useAlbum.setState({
      spreads: [testSpread('s1', { templateId: 'Cuoi/a', elementsFrom: 'Cuoi/a', elements: [fromOldBuild] })],
    });
    times.set(packLayout.source, 1000);
    await watchPsdEdit(packLayout);
    expect(callsOf('resource_builder_ok')).toEqual([{ builderDir: '/tools/builder' }]);
    times.set(packLayout.source, 2000);
    await poll(2);
    expect(callsOf('rebuild_pack_item')).toEqual([
      { builderDir: '/tools/builder', kind: 'layout', psd: '/psd/a.psd', outDir: '/lib/Cuoi', id: 'a' },
    ]);
    expect(callsOf('scan_layout_library')).toEqual([{ root: '/lib' }]);
    expect(libraryTemplate('Cuoi/a')?.slotCount).toBe(2);
    expect(useAlbum.getState().spreads[0].elements).toEqual([]);
    expect(stateOf(packLayout.id)).toEqual({ s: 'done' });
    expect(psdEditStore.getState().ver[packLayout.id]).toBe(1);
  });

  it('registers a store layout again from its unchanged entry', async () => {
    localStorage.setItem(BUILDER_DIR_KEY, '/tools/builder');
    host.handle('read_layout_json', () => JSON.stringify({ photoSlots: [{ x: 0, y: 0, w: 1, h: 1 }] }));
    useLibrary.getState().setLayouts([layoutEntry('Cuoi/a', { jsonPath: '/lib/Cuoi/a.json' })]);
    await rebuildFromPsd(packLayout);
    expect(callsOf('scan_layout_library')).toEqual([]);
    expect(libraryTemplate('Cuoi/a')?.slotCount).toBe(1);
    expect(stateOf(packLayout.id)).toEqual({ s: 'done' });
  });

  it.each([
    ['with a typo folder set', '/ty', [{ root: '/ty' }]],
    ['from the store', null, []],
  ])('rebuilds a typo and rescans its library only %s', async (_, folder, scans) => {
    localStorage.setItem(BUILDER_DIR_KEY, '/tools/builder');
    if (folder) localStorage.setItem('folioforge2.typoLibrary', folder);
    host.handle('scan_typo_library', () => [typoEntry()]);
    await rebuildFromPsd(packTypo);
    expect(callsOf('rebuild_pack_item')).toEqual([
      { builderDir: '/tools/builder', kind: 'typo', psd: '/psd/t1.psd', outDir: '/ty/Chu', id: 't1' },
    ]);
    expect(callsOf('scan_typo_library')).toEqual(scans);
    expect(stateOf(packTypo.id)).toEqual({ s: 'done' });
  });

  it('shows the tool failure', async () => {
    localStorage.setItem(BUILDER_DIR_KEY, '/tools/builder');
    failingBuilds.set(packTypo.source, 'Công cụ dựng mẫu chạy quá 10 phút');
    await rebuildFromPsd(packTypo);
    expect(stateOf(packTypo.id)).toEqual({ s: 'error', msg: 'Công cụ dựng mẫu chạy quá 10 phút' });
  });
});

describe('the badge', () => {
  let root: Root;
  let container: HTMLDivElement;
  const cellClicks = vi.fn();
  beforeEach(() => {
    container = document.createElement('div');
    document.body.append(container);
    root = createRoot(container);
    cellClicks.mockClear();
  });
  afterEach(async () => {
    await act(async () => root.unmount());
    container.remove();
  });
  const render = (target: PsdEditTarget | null) =>
    act(async () =>
      root.render(
        <div className="cell" onClick={cellClicks}>
          <PsdEditBadge target={target} />
        </div>,
      ),
    );
  const badge = () => container.querySelector<HTMLElement>('.cell > *');

  it.each([null, { ...packLayout, source: '/psd/a.png' }])('is not there for %j', async (target) => {
    await render(target);
    expect(badge()).toBeNull();
  });

  it.each([
    [undefined, undefined, 'item-ps', 'Ps', 'Mở file PSD gốc trong trình chỉnh ảnh để sửa'],
    [
      'watching',
      undefined,
      'item-ps ps-watching',
      'Ps',
      'Đang sửa trong trình chỉnh ảnh — lưu (Ctrl+S) là app tự dựng lại mẫu này',
    ],
    ['building', undefined, 'item-ps ps-building', '⟳', 'Đang dựng lại từ PSD…'],
    ['done', undefined, 'item-ps ps-done', '✓', 'Đã cập nhật từ PSD. Lưu lần nữa để dựng lại tiếp.'],
    ['error', 'PSD hỏng', 'item-ps ps-error', '!', 'Dựng lại lỗi: PSD hỏng'],
  ] as const)('in the state %j shows its glyph and title', async (s, msg, className, glyph, title) => {
    if (s) psdEditStore.getState().set(packLayout.id, s, msg);
    await render(packLayout);
    expect(badge()?.className).toBe(className);
    expect(badge()?.getAttribute('role')).toBe('button');
    expect(badge()?.textContent).toBe(glyph);
    expect(badge()?.title).toBe(title);
  });

  it('follows the store while shown', async () => {
    await render(mineLayout);
    await act(async () => psdEditStore.getState().set(mineLayout.id, 'building'));
    expect(badge()?.textContent).toBe('⟳');
  });

  it('starts the watch on a click that does not reach the cell', async () => {
    times.set(mineLayout.source, 1000);
    await render(mineLayout);
    await act(async () => badge()!.click());
    expect(cellClicks).not.toHaveBeenCalled();
    expect(callsOf('open_in_editor')).toEqual([{ path: mineLayout.source }]);
    expect(watchedPsdIds()).toEqual([mineLayout.id]);
    expect(badge()?.className).toBe('item-ps ps-watching');
  });

  it('alerts why the PSD could not be opened', async () => {
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => {});
    await render(userLayoutTarget('me/l/x', '/psd/missing.psd', '/mine/l/x.json'));
    await act(async () => badge()!.click());
    expect(alert).toHaveBeenCalledWith('File not found: /psd/missing.psd');
    expect(cellClicks).not.toHaveBeenCalled();
    alert.mockRestore();
  });
});
