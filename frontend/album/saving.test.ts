// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
vi.mock('./catalog', () => import('./testCatalog'));
import { translate } from '../shared/translate';
import { beginColorDrag, endColorDrag } from './colorDrag';
import { installMemoryHost } from '../host/memory';
import { installAutosave } from './autosave';
import { backupIndexKey, writeRotatingBackup } from './backups';
import { useMissingItems } from './missingItems';
import { setAlbumNotifier } from './notices';
import { useProject } from './project';
import { backupPathOf } from './projectPaths';
import { saveProjectNow } from './saveChain';
import { initialAlbumDocument, initialEditorState, updateAlbum, useAlbum } from './store';
import { installTestDisk, type TestDisk } from './testDisk';

const host = installMemoryHost();
let disk: TestDisk;
let notices: string[];
const PROJECT = '/home/u/Trip.album';

const album = () => JSON.parse(disk.files.get(PROJECT) ?? 'null');
const setColor = (bgColor: string) => updateAlbum({ bgColor });
const flush = async () => {
  for (let i = 0; i < 20; i++) await Promise.resolve();
};

beforeEach(() => {
  host.reset();
  disk = installTestDisk(host);
  notices = [];
  setAlbumNotifier((text) => notices.push(text));
  localStorage.clear();
  useMissingItems.getState().clear();
  useAlbum.setState({ ...initialAlbumDocument(), ...initialEditorState(), size: '30x30' });
  useProject.getState().openProject(PROJECT, 'Trip.album');
});

describe('the save chain', () => {
  it('runs saves one after another, each with the album as it is when its turn comes', async () => {
    const release = disk.holdSaves();
    setColor('#000001');
    const first = saveProjectNow();
    await flush();
    setColor('#000002');
    const second = saveProjectNow();
    setColor('#000003');
    const third = saveProjectNow();
    await flush();
    expect(disk.saves).toEqual([]);
    release();
    expect(await Promise.all([first, second, third])).toEqual([true, true, true]);
    expect(disk.saves.map((s) => JSON.parse(s.content).bgColor)).toEqual(['#000001', '#000003', '#000003']);
    expect(useProject.getState().saveState).toBe('saved');
  });

  it('stays dirty when the album changed while the file was written', async () => {
    const release = disk.holdSaves();
    const save = saveProjectNow();
    await flush();
    expect(useProject.getState().saveState).toBe('saving');
    setColor('#123456');
    release();
    expect(await save).toBe(true);
    expect(useProject.getState().saveState).toBe('dirty');
  });

  it('reports a failed save once per run of failures and keeps going', async () => {
    disk.failSaves('Lưu lỗi: No space left on device (os error 28)');
    expect(await saveProjectNow()).toBe(false);
    expect(await saveProjectNow()).toBe(false);
    expect(useProject.getState().saveState).toBe('error');
    expect(notices).toEqual([
      translate("Couldn't save the album: {err}", { err: 'Lưu lỗi: No space left on device (os error 28)' }),
    ]);
    disk.failSaves(null);
    expect(await saveProjectNow()).toBe(true);
    disk.failSaves('Lưu lỗi: again');
    expect(await saveProjectNow()).toBe(false);
    expect(notices).toHaveLength(2);
    // A failed save does not stop the chain.
    disk.failSaves(null);
    expect(await saveProjectNow()).toBe(true);
    expect(useProject.getState().saveState).toBe('saved');
  });

  it('yields true and writes nothing without an open project', async () => {
    useProject.getState().closeProject();
    expect(await saveProjectNow()).toBe(true);
    expect(host.calls.filter((c) => c.cmd === 'save_project')).toEqual([]);
  });
});

describe('autosave', () => {
  let stop: () => void;
  beforeEach(() => {
    vi.useFakeTimers();
    stop = installAutosave();
  });
  afterEach(() => {
    stop();
    vi.useRealTimers();
  });

  it('saves once, 1.5 s after the last of ten changes 200 ms apart', async () => {
    for (let i = 0; i < 10; i++) {
      setColor(`#00000${i}`);
      expect(useProject.getState().saveState).toBe('dirty');
      await vi.advanceTimersByTimeAsync(200);
    }
    await vi.advanceTimersByTimeAsync(1_299);
    expect(disk.saves).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(disk.saves).toHaveLength(1);
    expect(album().bgColor).toBe('#000009');
    expect(useProject.getState().saveState).toBe('saved');
  });

  it.each([
    ['the selection', () => updateAlbum({ selectedSlot: 1, multiSel: ['s1'] })],
    ['the current spread', () => updateAlbum({ currentIndex: 3 })],
    ['the view', () => updateAlbum({ viewZoom: 2 })],
  ])('does not save a change of %s alone', async (_what, change) => {
    change();
    await vi.advanceTimersByTimeAsync(5_000);
    expect(disk.saves).toHaveLength(0);
    expect(useProject.getState().saveState).toBe('saved');
  });

  it.each([
    ['spreads', { spreads: [] }],
    ['images', { images: [] }],
    ['photoMeta', { photoMeta: { a: { rating: 1 } } }],
    ['settings', { settings: { ...initialAlbumDocument().settings, dpi: 200 } }],
    ['size', { size: '25x35' }],
    ['density', { density: 'day' as const }],
  ])('saves a change of %s', async (_field, change) => {
    updateAlbum(change);
    await vi.advanceTimersByTimeAsync(1_500);
    expect(disk.saves).toHaveLength(1);
  });

  it('waits for the end of a drag and then saves once', async () => {
    beginColorDrag();
    for (let i = 0; i < 60; i++) setColor(`#0000${String(i).padStart(2, '0')}`);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(disk.saves).toHaveLength(0);
    endColorDrag();
    await vi.advanceTimersByTimeAsync(1_500);
    expect(disk.saves).toHaveLength(1);
    expect(album().bgColor).toBe('#000059');
  });

  it('does nothing without an open project', async () => {
    useProject.getState().closeProject();
    setColor('#101010');
    await vi.advanceTimersByTimeAsync(5_000);
    expect(host.calls.filter((c) => c.cmd === 'save_project')).toEqual([]);
  });

  it('an explicit save cancels the pending timer', async () => {
    setColor('#202020');
    await saveProjectNow();
    await vi.advanceTimersByTimeAsync(5_000);
    expect(disk.saves).toHaveLength(1);
  });

  it('writes a backup every five minutes while the album changes', async () => {
    setColor('#010101');
    await vi.advanceTimersByTimeAsync(300_000);
    setColor('#020202');
    await vi.advanceTimersByTimeAsync(300_000);
    expect(disk.files.has(backupPathOf(PROJECT, 1))).toBe(true);
    expect(JSON.parse(disk.files.get(backupPathOf(PROJECT, 2))!).bgColor).toBe('#020202');
  });
});

describe('rotating backups', () => {
  const backup = (k: number) => disk.files.get(backupPathOf(PROJECT, k));
  const changeAndBackup = async (n: number) => {
    setColor(`#0000${String(n).padStart(2, '0')}`);
    await writeRotatingBackup();
  };

  it('cycles through five slots in "Sao lưu Kalemo" beside the project', async () => {
    for (let n = 1; n <= 7; n++) await changeAndBackup(n);
    expect(disk.saves.map((s) => s.path)).toEqual(
      [1, 2, 3, 4, 5, 1, 2].map((k) => `/home/u/Sao lưu Kalemo/Trip.album.backup-${k}`),
    );
    expect(JSON.parse(backup(1)!).bgColor).toBe('#000006');
    expect(JSON.parse(backup(3)!).bgColor).toBe('#000003');
    expect(localStorage.getItem(backupIndexKey(PROJECT))).toBe('2');
  });

  it.each([
    [null, 1],
    ['7', 3],
    ['4', 5],
    ['-1', 5],
    ['junk', 1],
  ])('with the stored index %j writes backup %i', async (stored, k) => {
    if (stored !== null) localStorage.setItem(backupIndexKey(PROJECT), stored);
    await writeRotatingBackup();
    expect(disk.saves.map((s) => s.path)).toEqual([backupPathOf(PROJECT, k)]);
    expect(localStorage.getItem(backupIndexKey(PROJECT))).toBe(String(k % 5));
  });

  it('skips an album that has not changed since the last backup', async () => {
    await changeAndBackup(1);
    await writeRotatingBackup();
    await writeRotatingBackup();
    expect(disk.saves).toHaveLength(1);
    await changeAndBackup(2);
    expect(disk.saves.map((s) => s.path)).toEqual([backupPathOf(PROJECT, 1), backupPathOf(PROJECT, 2)]);
  });

  it('writes again when the last backup is unreadable', async () => {
    await changeAndBackup(1);
    disk.files.delete(backupPathOf(PROJECT, 1));
    await writeRotatingBackup();
    expect(disk.saves.map((s) => s.path)).toEqual([backupPathOf(PROJECT, 1), backupPathOf(PROJECT, 2)]);
  });

  it('keeps the index when a backup fails, and writes nothing without a size or project', async () => {
    disk.failSaves('Lưu lỗi: Permission denied (os error 13)');
    await writeRotatingBackup();
    expect(localStorage.getItem(backupIndexKey(PROJECT))).toBeNull();
    disk.failSaves(null);
    updateAlbum({ size: null });
    await writeRotatingBackup();
    useProject.getState().closeProject();
    await writeRotatingBackup();
    expect(disk.saves).toEqual([]);
    expect(notices).toEqual([]);
  });
});
