// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useMissingItems } from '../album/missingItems';
import { useProject } from '../album/project';
import { useAlbum } from '../album/store';
import { installTestDisk, type TestDisk } from '../album/testDisk';
import { testSpread } from '../album/testSpreads';
import { installMemoryHost } from '../host/memory';
import { importDroppedPhotos } from '../photos/dropImport';
import { failedImportsText } from '../photos/importNotices';
import { IMPORT_IDLE_MS } from '../photos/importRunner';
import { PhotoTray } from '../photos/PhotoTray';
import { testRoot } from '../shared/testRoot';
import { openAlbumFile } from './openAlbum';
import { holdImports, openMine, photoRecord as record, stubResizeObserver, TRIP, type HeldImport } from './testTray';

stubResizeObserver();

const host = installMemoryHost();
let disk: TestDisk;
let notices: string[];

const PHOTOS = ['/p/a.jpg', '/p/b.jpg', '/p/c.jpg'];

const imports: HeldImport[] = [];
const settle = () => act(async () => void (await vi.advanceTimersByTimeAsync(0)));

// The three ways photos come into an album; each starts an import of PHOTOS.
const callers: [string, () => Promise<unknown>][] = [
  [
    'the tray',
    async () => {
      host.dialogAnswers.push(PHOTOS);
      const button = view.container.querySelector('.tray-actions button, button.primary') as HTMLButtonElement;
      // The click starts the import and returns; the test's own steps flush it.
      button.click();
    },
  ],
  [
    'a drop',
    async () => {
      host.handle('plugin:app|post_message', ({ message }) => {
        const id = String(message).slice('kalemo-drop:'.length);
        queueMicrotask(() => host.emit('dropped-paths', { id, paths: PHOTOS }));
        return null;
      });
      return importDroppedPhotos();
    },
  ],
  ['the open of an album', () => openAlbumFile(TRIP)],
];

beforeEach(async () => {
  host.reset();
  imports.length = 0;
  notices = [];
  vi.spyOn(window, 'alert').mockImplementation((text) => void notices.push(String(text)));
  disk = installTestDisk(host);
  disk.files.set(
    TRIP,
    JSON.stringify({ version: 1, size: '30x30', imagePaths: PHOTOS, spreads: [testSpread('sp_t')], settings: {} }),
  );
  host.handle('cancel_import', () => null);
  holdImports(host, imports);
  openMine();
});
afterEach(() => {
  useProject.getState().closeProject();
  vi.restoreAllMocks();
});
// After the hooks above: its root is made after them and unmounted before their clean-up.
const view = testRoot();
beforeEach(async () => {
  await view.render(<PhotoTray />);
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('an import with failed photos', () => {
  const cases = callers.flatMap(([caller, start]) =>
    (['its done', 'the silence rule'] as const).map((ending) => [caller, ending, start] as const),
  );
  it.each(cases)(
    'from %s, ended by %s, counts every photo and lists the failed ones once',
    async (caller, ending, start) => {
      const running = start();
      await settle();
      const run = imports.at(-1)!;
      await act(async () => {
        run.send({ kind: 'started', total: 3 });
        run.send({ kind: 'image', ...record('/p/a.jpg') });
        run.send({ kind: 'failed', path: '/p/b.jpg', error: 'bad file' });
      });
      expect(useAlbum.getState().importProgress).toEqual({ phase: 'read', done: 2, total: 3 });
      await act(async () => {
        run.send({ kind: 'failed', path: '/p/c.jpg', error: 'bad file' });
        if (ending === 'its done') run.send({ kind: 'done', ok: 1, failed: 2 });
        run.finish();
      });
      await act(async () => void (await vi.advanceTimersByTimeAsync(ending === 'its done' ? 0 : IMPORT_IDLE_MS)));
      await running;
      await settle();

      expect(useAlbum.getState().images.map((i) => i.path)).toEqual(['/p/a.jpg']);
      expect(useAlbum.getState()).toMatchObject({ importing: false, importProgress: null });
      if (caller === 'the open of an album') {
        // An album's own photos that fail stay in it as missing ones, without a notice.
        expect(notices).toEqual([]);
        expect(useMissingItems.getState().missingPhotos).toEqual(['/p/b.jpg', '/p/c.jpg']);
      } else {
        expect(notices).toEqual([failedImportsText(['/p/b.jpg', '/p/c.jpg'])]);
      }

      // A late event of the ended import brings its photo but no progress back.
      await act(async () => run.send({ kind: 'image', ...record('/p/late.jpg') }));
      expect(useAlbum.getState().importProgress).toBeNull();
    },
  );
});
