// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
vi.mock('../album/catalog', () => import('../album/testCatalog'));
import { translate } from '../shared/translate';
import { installMemoryHost } from '../host/memory';
import type { Channel } from '../host';
import { installAutosave } from '../album/autosave';
import { installUndoHistory, undoAlbum } from '../album/history';
import { useMissingItems } from '../album/missingItems';
import type { Spread } from '../album/model';
import { createAlbumFile, openAlbumFile, saveAlbumCopy, setOpenExtras } from './openAlbum';
import { useProject } from '../album/project';
import { loadRecents } from '../album/recents';
import { saveProjectNow } from '../album/saveChain';
import { initialAlbumDocument, initialEditorState, updateAlbum, useAlbum } from '../album/store';
import { installTestDisk, type TestDisk } from '../album/testDisk';
import { testSpread } from '../album/testSpreads';

const host = installMemoryHost();
let disk: TestDisk;
const stops: (() => void)[] = [];

const spread = (id: string, imageIds: string[]): Spread => testSpread(id, { imageIds });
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
const TRIP = '/home/u/Trip.album';
const PHOTOS = ['/p/a.jpg', '/p/b.jpg', '/p/c.jpg', '/p/d.jpg'];
const tripText = JSON.stringify({
  version: 1,
  size: '30x30',
  bgColor: '#eeeeee',
  density: 'day',
  currentIndex: 0,
  imagePaths: PHOTOS,
  spreads: [spread('sp_1', ['id:/p/a.jpg', 'id:/p/d.jpg'])],
  photoMeta: {},
  settings: {},
});

type Send = (message: unknown) => void;
// The import answers as scripted: `script` gets a sender and the paths.
function scriptImport(script: (send: Send, paths: string[]) => Promise<void> | void) {
  host.handle('import_files', async ({ paths, onEvent }) => {
    const send: Send = (m) => host.send({ channelId: onEvent.__kfChannel } as Channel<unknown>, m);
    await script(send, paths);
    return null;
  });
}
const fileOnDisk = () => JSON.parse(disk.files.get(TRIP)!);
const flush = async () => {
  for (let i = 0; i < 20; i++) await Promise.resolve();
};

beforeEach(() => {
  host.reset();
  disk = installTestDisk(host);
  disk.files.set(TRIP, tripText);
  localStorage.clear();
  useMissingItems.getState().clear();
  useProject.getState().closeProject();
  useAlbum.setState({
    ...initialAlbumDocument(),
    ...initialEditorState(),
    size: '25x35',
    spreads: [spread('sp_old', [])],
  });
  stops.push(installUndoHistory(), installAutosave());
});
afterEach(() => {
  while (stops.length) stops.pop()!();
  vi.useRealTimers();
});

describe('opening a project', () => {
  it('loads the album, brings its photos back and lists the ones that did not come', async () => {
    scriptImport((send) => {
      send({ kind: 'started', total: 4 });
      send({ kind: 'image', ...record('/p/a.jpg') });
      send({ kind: 'failed', path: '/p/b.jpg', error: 'gone' });
      send({ kind: 'image', ...record('/p/c.jpg') });
      send({ kind: 'done' });
    });
    expect(await openAlbumFile(TRIP)).toBe(true);
    const s = useAlbum.getState();
    expect(s).toMatchObject({ size: '30x30', bgColor: '#eeeeee', density: 'day', importProgress: null });
    expect(s.images.map((i) => i.path)).toEqual(['/p/a.jpg', '/p/c.jpg']);
    expect(useMissingItems.getState()).toMatchObject({ missingPhotos: ['/p/b.jpg', '/p/d.jpg'], pendingPhotos: [] });
    expect(useProject.getState()).toMatchObject({ path: TRIP, name: 'Trip', saveState: 'saved' });
    expect(loadRecents()[0]).toMatchObject({ path: TRIP, name: 'Trip', size: '30x30' });
    // Nothing to undo, and the missing photos stay in the file at the next save.
    expect(undoAlbum()).toBe(false);
    await saveProjectNow();
    expect(fileOnDisk().imagePaths).toEqual(['/p/a.jpg', '/p/c.jpg', '/p/b.jpg', '/p/d.jpg']);
  });

  it("loads the album's fonts with its photos and keeps the fonts they find missing", async () => {
    const loads: number[] = [];
    setOpenExtras({
      loadAlbumFonts: () => {
        loads.push(useAlbum.getState().images.length);
        useMissingItems.getState().setMissingFonts(['Lora']);
      },
    });
    scriptImport((send) => {
      send({ kind: 'image', ...record('/p/a.jpg') });
      send({ kind: 'done' });
    });
    try {
      expect(await openAlbumFile(TRIP)).toBe(true);
    } finally {
      setOpenExtras({ loadAlbumFonts: undefined });
    }
    // Started before any photo came back, once.
    expect(loads).toEqual([0]);
    expect(useMissingItems.getState().missingFonts).toEqual(['Lora']);
  });

  it.each([
    ['all come back', ['/p/d.jpg', '/p/b.jpg', '/p/c.jpg', '/p/a.jpg'], [], PHOTOS, []],
    [
      'some fail',
      ['/p/d.jpg', '/p/a.jpg'],
      ['/p/c.jpg', '/p/b.jpg'],
      ['/p/a.jpg', '/p/d.jpg'],
      ['/p/b.jpg', '/p/c.jpg'],
    ],
  ])(
    'keeps the saved photo order when the import answers out of order (%s)',
    async (_, answered, failed, images, missing) => {
      scriptImport((send) => {
        for (const path of failed) send({ kind: 'failed', path, error: 'gone' });
        for (const path of answered) send({ kind: 'image', ...record(path) });
        send({ kind: 'done' });
      });
      expect(await openAlbumFile(TRIP)).toBe(true);
      expect(useAlbum.getState().images.map((i) => i.path)).toEqual(images);
      expect(useMissingItems.getState().missingPhotos).toEqual(missing);
      expect(useProject.getState().saveState).toBe('saved');
      expect(undoAlbum()).toBe(false);
      await saveProjectNow();
      expect(fileOnDisk().imagePaths).toEqual([...images, ...missing]);
    },
  );

  it('never saves a half-loaded album without its photos, and does not count the open as a change', async () => {
    let finish!: () => void;
    scriptImport(async (send) => {
      send({ kind: 'image', ...record('/p/c.jpg') });
      await new Promise<void>((r) => (finish = r));
      send({ kind: 'done' });
    });
    const opening = openAlbumFile(TRIP);
    await flush();
    expect(useProject.getState().saveState).toBe('saved');
    await saveProjectNow();
    expect(new Set(fileOnDisk().imagePaths)).toEqual(new Set(PHOTOS));
    finish();
    await opening;
    expect(useProject.getState().saveState).toBe('saved');
  });

  it('keeps the photo list when the import command itself fails', async () => {
    scriptImport((send) => {
      send({ kind: 'image', ...record('/p/a.jpg') });
      throw new Error('import broke');
    });
    expect(await openAlbumFile(TRIP)).toBe(true);
    expect(useMissingItems.getState().missingPhotos).toEqual(['/p/b.jpg', '/p/c.jpg', '/p/d.jpg']);
    await saveProjectNow();
    expect(fileOnDisk().imagePaths).toEqual(PHOTOS);
  });

  it.each([
    ['a file that is not there', '/home/u/None.album', /Mở lỗi/],
    ['a damaged file', '/home/u/Bad.album', /JSON/],
  ])('rejects %s and leaves the open album as it was', async (_what, path, why) => {
    disk.files.set('/home/u/Bad.album', '{"version":1,"spreads":[{"id"');
    useProject.getState().openProject('/home/u/Mine.album', 'Mine');
    const before = useAlbum.getState();
    await expect(openAlbumFile(path)).rejects.toThrow(why);
    expect(useAlbum.getState().spreads).toBe(before.spreads);
    expect(useProject.getState().path).toBe('/home/u/Mine.album');
    expect(loadRecents()).toEqual([]);
  });

  it('asks before a backup takes the place of its project', async () => {
    const backup = '/home/u/Sao lưu Kalemo/Trip.album.backup-2';
    disk.files.set(backup, tripText);
    scriptImport((send) => send({ kind: 'done' }));
    host.dialogAnswers.push(false);
    expect(await openAlbumFile(backup)).toBe(false);
    expect(useAlbum.getState().size).toBe('25x35');
    expect(host.calls.some((c) => c.cmd === 'open_project')).toBe(false);
    host.dialogAnswers.push(true);
    expect(await openAlbumFile(backup)).toBe(true);
    expect(useProject.getState()).toMatchObject({ path: TRIP, name: 'Trip' });
    const ask = host.calls.find((c) => c.cmd === 'plugin:dialog|ask')!;
    expect(ask.args.message).toContain('Trip');
  });

  it('asks for the file when none is given, and does nothing when the dialog is cancelled', async () => {
    expect(await openAlbumFile()).toBe(false);
    const open = host.calls.find((c) => c.cmd === 'plugin:dialog|open')!;
    expect(open.args.filters).toEqual([
      { name: 'Folio Forge', extensions: ['album', 'backup-1', 'backup-2', 'backup-3', 'backup-4', 'backup-5'] },
    ]);
    scriptImport((send) => send({ kind: 'done' }));
    host.dialogAnswers.push(TRIP);
    expect(await openAlbumFile()).toBe(true);
    expect(useProject.getState().path).toBe(TRIP);
  });
});

describe('undo while an album opens', () => {
  it('never takes away photos that came back during the open', async () => {
    let finish!: () => void;
    scriptImport(async (send) => {
      send({ kind: 'image', ...record('/p/a.jpg') });
      await new Promise<void>((r) => (finish = r));
      send({ kind: 'image', ...record('/p/c.jpg') });
      send({ kind: 'done' });
    });
    const opening = openAlbumFile(TRIP);
    await flush();
    // While the photos load the user changes something and takes it back.
    updateAlbum({ bgColor: '#123456' });
    expect(undoAlbum()).toBe(true);
    expect(useAlbum.getState().bgColor).toBe('#eeeeee');
    expect(useAlbum.getState().images.map((i) => i.path)).toEqual(['/p/a.jpg']);
    // Loading itself is no step: nothing further to undo.
    expect(undoAlbum()).toBe(false);
    expect(useAlbum.getState().images.map((i) => i.path)).toEqual(['/p/a.jpg']);
    finish();
    await opening;
    await saveProjectNow();
    expect(fileOnDisk().imagePaths).toEqual(['/p/a.jpg', '/p/c.jpg', '/p/b.jpg', '/p/d.jpg']);
  });
});

describe('replacing the open album', () => {
  const MINE = '/home/u/Mine.album';
  const NEW = '/home/u/New.album';
  // The open album with a change that autosave has not written yet.
  const withUnsavedChange = () => {
    useProject.getState().openProject(MINE, 'Mine');
    updateAlbum({ bgColor: '#123456' });
  };
  const replacements: [string, () => Promise<boolean>, unknown[]][] = [
    ['opening another album', () => openAlbumFile(TRIP), []],
    ['opening one chosen in the dialog', () => openAlbumFile(), [TRIP]],
    ['creating a new album', () => createAlbumFile('New', '30x30'), [NEW]],
  ];

  it.each(replacements)('saves it first when %s', async (_what, replace, answers) => {
    scriptImport((send) => send({ kind: 'done' }));
    withUnsavedChange();
    host.dialogAnswers.push(...answers);
    expect(await replace()).toBe(true);
    expect(JSON.parse(disk.files.get(MINE)!).bgColor).toBe('#123456');
    expect(useProject.getState().path).not.toBe(MINE);
  });

  it.each(replacements)(
    'asks when it cannot be saved, and keeps it on No, when %s',
    async (_what, replace, answers) => {
      scriptImport((send) => send({ kind: 'done' }));
      withUnsavedChange();
      disk.failSaves('Lưu lỗi: Read-only file system (os error 30)');
      host.dialogAnswers.push(...answers, false);
      expect(await replace()).toBe(false);
      expect(host.calls.filter((c) => c.cmd === 'plugin:dialog|ask').map((c) => c.args.message)).toEqual([
        translate("Couldn't save this album. Close it anyway and lose the unsaved changes?"),
      ]);
      expect(useProject.getState().path).toBe(MINE);
      expect(useAlbum.getState()).toMatchObject({ size: '25x35', bgColor: '#123456' });
      // Yes lets the other album in.
      host.dialogAnswers.push(...answers, true);
      const result = await replace();
      disk.failSaves(null);
      expect(result).toBe(true);
      expect(useProject.getState().path).not.toBe(MINE);
    },
  );
});

describe('saving a copy', () => {
  it('writes the copy, which becomes the open project', async () => {
    useProject.getState().openProject(TRIP, 'Trip');
    updateAlbum({ bgColor: '#abcdef' });
    host.dialogAnswers.push('/home/u/Trip 2.album');
    expect(await saveAlbumCopy()).toBe(true);
    const save = host.calls.find((c) => c.cmd === 'plugin:dialog|save')!;
    expect(save.args.defaultPath).toBe('Trip copy.album');
    expect(JSON.parse(disk.files.get('/home/u/Trip 2.album')!).bgColor).toBe('#abcdef');
    expect(useProject.getState()).toMatchObject({ path: '/home/u/Trip 2.album', name: 'Trip 2' });
    expect(loadRecents()[0]).toMatchObject({ path: '/home/u/Trip 2.album', size: '25x35' });
    expect(disk.files.get(TRIP)).toBe(tripText);
  });

  it('resolves false when cancelled or without a project, and rejects with the save error', async () => {
    expect(await saveAlbumCopy()).toBe(false);
    useProject.getState().openProject(TRIP, 'Trip');
    expect(await saveAlbumCopy()).toBe(false);
    disk.failSaves('Lưu lỗi: Permission denied (os error 13)');
    host.dialogAnswers.push('/ro/x.album');
    await expect(saveAlbumCopy()).rejects.toThrow('Permission denied');
    expect(useProject.getState().path).toBe(TRIP);
  });
});
