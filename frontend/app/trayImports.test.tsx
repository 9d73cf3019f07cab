// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { testRoot } from '../shared/testRoot';
import { openAlbumFile } from './openAlbum';
import { useProject } from '../album/project';
import { saveProjectNow } from '../album/saveChain';
import { useAlbum } from '../album/store';
import { installTestDisk, type TestDisk } from '../album/testDisk';
import { translate } from '../shared/translate';
import { installMemoryHost } from '../host/memory';
import { testSpread } from '../album/testSpreads';
import { IMPORT_IDLE_MS } from '../photos/importRunner';
import { PhotoTray } from '../photos/PhotoTray';
import {
  holdImports,
  openMine,
  photoRecord as record,
  stubResizeObserver,
  MINE,
  TRIP,
  type HeldImport,
} from './testTray';

stubResizeObserver();

const host = installMemoryHost();
let disk: TestDisk;

const tripText = JSON.stringify({
  version: 1,
  size: '30x30',
  imagePaths: ['/trip/t.jpg'],
  spreads: [testSpread('sp_t', { imageIds: ['id:/trip/t.jpg'] })],
  settings: {},
});

const imports: HeldImport[] = [];
const settle = () => act(async () => void (await new Promise((r) => setTimeout(r, 0))));
const selectButton = () => view.container.querySelector('.tray-actions button, button.primary') as HTMLButtonElement;
const startTrayImport = async (paths: string[]) => {
  host.dialogAnswers.push(paths);
  await act(async () => selectButton().click());
  await settle();
  return imports[imports.length - 1];
};

beforeEach(async () => {
  host.reset();
  imports.length = 0;
  disk = installTestDisk(host);
  disk.files.set(TRIP, tripText);
  host.handle('cancel_import', () => null);
  holdImports(host, imports);
  openMine();
});
afterEach(() => {
  useProject.getState().closeProject();
  vi.useRealTimers();
});
// After the hooks above: its root is made after them and unmounted before their clean-up.
const view = testRoot();
beforeEach(() => view.render(<PhotoTray />));

describe('an import of the photo tray', () => {
  it('belongs to the album it started for: opening another one keeps its photos out of that album', async () => {
    const mine = await startTrayImport(['/mine/1.jpg', '/mine/2.jpg', '/mine/3.jpg']);
    await act(async () => {
      mine.send({ kind: 'started', total: 3 });
      mine.send({ kind: 'image', ...record('/mine/1.jpg') });
    });
    expect(selectButton().textContent).toContain(translate('Loading…'));

    const opening = openAlbumFile(TRIP);
    await settle();
    // The open stopped the import; the program still reports what it had begun.
    expect(host.calls.some((c) => c.cmd === 'cancel_import')).toBe(true);
    await act(async () => {
      mine.send({ kind: 'image', ...record('/mine/2.jpg') });
      mine.send({ kind: 'done', ok: 2, failed: 0 });
      mine.finish();
    });
    const trip = imports.find((i) => i.paths.includes('/trip/t.jpg'))!;
    await act(async () => {
      trip.send({ kind: 'image', ...record('/trip/t.jpg') });
      trip.send({ kind: 'done', ok: 1, failed: 0 });
      trip.finish();
    });
    expect(await opening).toBe(true);

    expect(useAlbum.getState().images.map((i) => i.path)).toEqual(['/trip/t.jpg']);
    await saveProjectNow();
    expect(JSON.parse(disk.files.get(TRIP)!).imagePaths).toEqual(['/trip/t.jpg']);
    // The first album was saved before it left, with the photo that had reached it.
    expect(JSON.parse(disk.files.get(MINE)!).imagePaths).toEqual(['/mine/1.jpg']);
    expect(selectButton().textContent).toContain(translate('Select photos'));
    expect(useAlbum.getState()).toMatchObject({ importing: false, importProgress: null });
  });

  it('that ends by the silence rule leaves the tray ready and the import flag off', async () => {
    vi.useFakeTimers();
    host.dialogAnswers.push(['/mine/1.jpg', '/mine/2.jpg']);
    await act(async () => selectButton().click());
    await act(async () => void (await vi.advanceTimersByTimeAsync(0)));
    const mine = imports[0];
    await act(async () => {
      mine.send({ kind: 'started', total: 2 });
      mine.send({ kind: 'image', ...record('/mine/1.jpg') });
      // The command returns without its "done" ever arriving.
      mine.finish();
    });
    await act(async () => void (await vi.advanceTimersByTimeAsync(IMPORT_IDLE_MS)));
    expect(selectButton().textContent).toContain(translate('Select photos'));
    expect(useAlbum.getState()).toMatchObject({ importing: false, importProgress: null });
    expect(useAlbum.getState().images.map((i) => i.path)).toEqual(['/mine/1.jpg']);
  });
});
