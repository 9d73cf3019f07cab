// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
vi.mock('../album/catalog', () => import('../album/testCatalog'));
import { installMemoryHost } from '../host/memory';
import { translate } from '../shared/translate';
import type { Channel } from '../host';
import { installAutosave } from '../album/autosave';
import { installUndoHistory } from '../album/history';
import { useMissingItems } from '../album/missingItems';
import { useProject } from '../album/project';
import { initialAlbumDocument, initialEditorState, useAlbum } from '../album/store';
import { installTestDisk, type TestDisk } from '../album/testDisk';
import { testSpread } from '../album/testSpreads';
import { activateTab, closeTab, installTabRegistry, openProjectInTab, saveParkedTabs, tabTitle } from './albumTabs';
import { resetAlbumTabs, useAlbumTabs } from './tabStore';

const host = installMemoryHost();
let disk: TestDisk;
const stops: (() => void)[] = [];

const record = (path: string) => ({
  id: `id:${path}`,
  path,
  name: path.slice(path.lastIndexOf('/') + 1),
  width: 10,
  height: 10,
  ratio: 1,
  capturedAt: '',
  thumb: '',
  isBw: false,
});
const albumText = (photo: string, spreadId: string) =>
  JSON.stringify({
    version: 1,
    size: '30x30',
    bgColor: '#ffffff',
    density: 'can',
    currentIndex: 0,
    imagePaths: [photo],
    spreads: [testSpread(spreadId, { imageIds: [`id:${photo}`] }), testSpread(`${spreadId}_2`, {})],
    photoMeta: {},
    settings: {},
  });
const A = '/home/u/A.album';
const B = '/home/u/B.album';
const C = '/home/u/C.album';
const opensOf = () => host.calls.filter((c) => c.cmd === 'open_project').map((c) => c.args.path);
const titles = () => useAlbumTabs.getState().tabs.map(tabTitle);
const activeTitle = () =>
  tabTitle(useAlbumTabs.getState().tabs.find((t) => t.id === useAlbumTabs.getState().activeId)!);
const tabId = (path: string) => useAlbumTabs.getState().tabs.find((t) => t.path === path)!.id;
const fileOf = (path: string) => JSON.parse(disk.files.get(path)!);

beforeEach(() => {
  host.reset();
  disk = installTestDisk(host);
  disk.files.set(A, albumText('/p/a.jpg', 'sp_a'));
  disk.files.set(B, albumText('/p/b.jpg', 'sp_b'));
  disk.files.set(C, albumText('/p/c.jpg', 'sp_c'));
  host.handle('import_files', async ({ paths, onEvent }) => {
    for (const path of paths as string[])
      host.send({ channelId: onEvent.__kfChannel } as Channel<unknown>, { kind: 'image', ...record(path) });
    host.send({ channelId: onEvent.__kfChannel } as Channel<unknown>, { kind: 'done' });
    return null;
  });
  host.handle('update_recent_menu', () => null);
  localStorage.clear();
  resetAlbumTabs();
  useMissingItems.getState().clear();
  useProject.getState().closeProject();
  useAlbum.setState({ ...initialAlbumDocument(), ...initialEditorState() });
  // The tab bar follows the project as the running page has it, through every switch below.
  stops.push(installUndoHistory(), installAutosave(), installTabRegistry());
});
afterEach(() => {
  while (stops.length) stops.pop()!();
});

describe('tab titles', () => {
  it.each([
    [{ name: 'Trip', path: '/x/y.album' }, 'Trip'],
    [{ name: 'C:\\X\\Trip.album', path: 'C:\\X\\Trip.album' }, 'Trip'],
    [{ name: '', path: '/x/Party.ALBUM/' }, 'Party'],
    [{ name: '', path: '/x/.album' }, 'Album'],
  ])('%j shows %s', (tab, title) => expect(tabTitle(tab)).toBe(title));
});

describe('switching albums', () => {
  it('parks the album with its changes and restores it without reading its file', async () => {
    await openProjectInTab(A);
    useAlbum.getState().setCurrent(1);
    useAlbum.getState().setBgColor('#123456');
    await openProjectInTab(B);
    expect(titles()).toEqual(['A', 'B']);
    expect(activeTitle()).toBe('B');
    expect(useAlbum.getState().spreads[0].id).toBe('sp_b');

    const reads = opensOf().length;
    await activateTab(tabId(A));
    expect(opensOf()).toHaveLength(reads);
    const album = useAlbum.getState();
    expect(album).toMatchObject({ bgColor: '#123456', currentIndex: 1 });
    expect(album.images.map((m) => m.path)).toEqual(['/p/a.jpg']);
    expect(useProject.getState().path).toBe(A);
    // The change was saved when A was parked, and B kept its own album.
    expect(fileOf(A).bgColor).toBe('#123456');
    expect(fileOf(B).bgColor).toBe('#ffffff');
  });

  it('opening a project that has a tab switches to it', async () => {
    await openProjectInTab(A);
    await openProjectInTab(B);
    const reads = opensOf().length;
    expect(await openProjectInTab(A)).toBe(true);
    expect(opensOf()).toHaveLength(reads);
    expect(titles()).toEqual(['A', 'B']);
    expect(activeTitle()).toBe('A');
  });

  it('a cancelled or failed open leaves the album and its tab active', async () => {
    await openProjectInTab(A);
    host.handle('plugin:dialog|open', () => null);
    expect(await openProjectInTab()).toBe(false);
    expect(useAlbumTabs.getState().tabs[0].parked).toBeNull();
    expect(activeTitle()).toBe('A');

    await expect(openProjectInTab('/home/u/Gone.album')).rejects.toThrow();
    expect(useAlbumTabs.getState().tabs).toHaveLength(1);
    expect(useAlbumTabs.getState().tabs[0].parked).toBeNull();
    expect(activeTitle()).toBe('A');
    expect(useAlbum.getState().spreads[0].id).toBe('sp_a');
  });

  it('refuses to switch while photos load', async () => {
    await openProjectInTab(A);
    await openProjectInTab(B);
    const alerts = vi.spyOn(window, 'alert').mockImplementation(() => {});
    useAlbum.getState().setImporting(true);
    await activateTab(tabId(A));
    expect(alerts).toHaveBeenCalledWith(
      translate('Photos are still loading — wait for it to finish, then switch albums.'),
    );
    expect(activeTitle()).toBe('B');
    alerts.mockRestore();
  });
});

describe('the tab follows the open album', () => {
  it('takes a new size into its label, and a parked tab keeps its snapshot while another album opens', async () => {
    await openProjectInTab(A);
    useAlbum.getState().setSize('25x35');
    expect(useAlbumTabs.getState().tabs[0]).toMatchObject({ path: A, size: '25x35', parked: null });
    await openProjectInTab(B);
    expect(useAlbumTabs.getState().tabs.map((t) => [t.path, t.parked !== null])).toEqual([
      [A, true],
      [B, false],
    ]);
  });
});

describe('unsaved parked albums', () => {
  it('keeps the changes a failed save missed and writes them when the tab closes', async () => {
    await openProjectInTab(A);
    useAlbum.getState().setBgColor('#abcdef');
    disk.failSaves('No space left on device');
    await openProjectInTab(B);
    expect(useAlbumTabs.getState().tabs[0].unsaved).toBe(true);
    expect(fileOf(A).bgColor).toBe('#ffffff');

    disk.failSaves(null);
    expect(await saveParkedTabs()).toBe(true);
    expect(fileOf(A).bgColor).toBe('#abcdef');
    expect(fileOf(A).imagePaths).toEqual(['/p/a.jpg']);
    expect(useAlbumTabs.getState().tabs[0].unsaved).toBe(false);
  });

  it('asks before a parked album whose write fails is closed, and keeps it on no', async () => {
    await openProjectInTab(A);
    useAlbum.getState().setBgColor('#abcdef');
    disk.failSaves('No space left on device');
    await openProjectInTab(B);
    let answer = false;
    host.handle('plugin:dialog|ask', () => answer);
    await closeTab(tabId(A));
    expect(titles()).toEqual(['A', 'B']);
    answer = true;
    await closeTab(tabId(A));
    expect(titles()).toEqual(['B']);
  });

  it('restores an unsaved album as changed, so it is saved again', async () => {
    await openProjectInTab(A);
    useAlbum.getState().setBgColor('#abcdef');
    disk.failSaves('No space left on device');
    await openProjectInTab(B);
    disk.failSaves(null);
    await activateTab(tabId(A));
    await vi.waitFor(() => expect(fileOf(A).bgColor).toBe('#abcdef'));
  });
});

describe('fast switching', () => {
  // The middle album holds a change only its parked snapshot has, or one its file has.
  it.each([
    ['unsaved', true],
    ['saved', false],
  ])('a click on a second tab while the first switch runs loses nothing of a %s album', async (_, unsaved) => {
    await openProjectInTab(A);
    useAlbum.getState().setBgColor('#abcdef');
    if (unsaved) disk.failSaves('No space left on device');
    await openProjectInTab(B);
    disk.failSaves(null);
    await openProjectInTab(C);
    await Promise.all([activateTab(tabId(A)), activateTab(tabId(B))]);
    await vi.waitFor(() => expect(useProject.getState().saveState).not.toBe('saving'));

    const active = useAlbumTabs.getState().tabs.find((t) => t.id === useAlbumTabs.getState().activeId)!;
    expect(useProject.getState().path).toBe(active.path);
    expect(useAlbum.getState().spreads[0].id).toBe(fileOf(active.path).spreads[0].id);
    for (const tab of useAlbumTabs.getState().tabs.filter((t) => t !== active)) expect(tab.parked).not.toBeNull();
    const tabA = useAlbumTabs.getState().tabs.find((t) => t.path === A)!;
    const kept = tabA === active ? useAlbum.getState().bgColor : (tabA.parked?.bgColor ?? fileOf(A).bgColor);
    expect(kept).toBe('#abcdef');
    expect(fileOf(B).bgColor).toBe('#ffffff');
    expect(fileOf(C).bgColor).toBe('#ffffff');
  });
});

describe('closing tabs', () => {
  it('activates the tab at the closed one’s place, else the last', async () => {
    await openProjectInTab(A);
    await openProjectInTab(B);
    await openProjectInTab(C);
    await activateTab(tabId(B));
    await closeTab(tabId(B));
    expect(titles()).toEqual(['A', 'C']);
    expect(activeTitle()).toBe('C');
    expect(useAlbum.getState().spreads[0].id).toBe('sp_c');
    await closeTab(tabId(C));
    expect(activeTitle()).toBe('A');
    expect(useProject.getState().path).toBe(A);
  });

  it('closing the only tab shows the home screen with an empty album', async () => {
    await openProjectInTab(A);
    await closeTab(tabId(A));
    expect(useAlbumTabs.getState()).toMatchObject({ tabs: [], activeId: null });
    expect(useProject.getState().path).toBeNull();
    expect(useAlbum.getState().spreads).toEqual([]);
  });
});
