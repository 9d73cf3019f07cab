import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { initialAlbumDocument, initialEditorState, useAlbum } from '../album/store';
import type { ImageMeta } from '../shared/records';
import type { Channel } from '../host';
import { installMemoryHost, type MemoryHost } from '../host/memory';
import {
  cancelImport,
  IMPORT_IDLE_MS,
  importCancelled,
  importFiles,
  importFolder,
  recordOfImageEvent,
  type ImportEvent,
} from './importRunner';

let host: MemoryHost;
const photo = (id: string): ImageMeta => ({
  id,
  path: `/p/${id}.jpg`,
  name: `${id}.jpg`,
  width: 4,
  height: 3,
  ratio: 1.3333334,
  capturedAt: '2024-05-01 08:00:00',
  thumb: 'data:,',
  isBw: false,
});
const image = (id: string): ImportEvent => ({ kind: 'image', ...photo(id) });

// The channel a command was handed, as the program would use it.
// eslint-disable-next-line @typescript-eslint/no-explicit-any -- scripted arguments
const channelOf = (args: Record<string, any>) => ({ channelId: args.onEvent.__kfChannel }) as unknown as Channel;

function deferred() {
  let resolve!: (v: null) => void;
  let reject!: (e: Error) => void;
  const promise = new Promise<null>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

// Watches a promise without awaiting it.
function watch(p: Promise<void>) {
  const state = { settled: false, error: undefined as unknown };
  p.then(
    () => (state.settled = true),
    (e) => {
      state.settled = true;
      state.error = e;
    },
  );
  return state;
}

beforeEach(() => {
  host = installMemoryHost();
  useAlbum.setState({ ...initialAlbumDocument(), ...initialEditorState() });
});
afterEach(() => vi.useRealTimers());

describe('import runner', () => {
  it('hands events over in order and resolves once the command returned after its "done"', async () => {
    const answer = deferred();
    let channel!: Channel;
    host.handle('import_files', (args) => {
      channel = channelOf(args);
      return answer.promise;
    });
    const got: string[] = [];
    const run = watch(
      importFiles(['/p/a.jpg', '/p/b.jpg', '/p/c.heic'], (e) => got.push(e.kind === 'image' ? e.id : e.kind)),
    );
    await Promise.resolve();
    expect(host.calls[0].args.paths).toEqual(['/p/a.jpg', '/p/b.jpg', '/p/c.heic']);
    for (const e of [
      { kind: 'started', total: 3 },
      image('b'),
      { kind: 'failed', path: '/p/c.heic', error: 'HEIC' },
      image('a'),
      { kind: 'done', ok: 2, failed: 1 },
    ]) {
      host.send(channel, e);
    }
    await new Promise((r) => setTimeout(r, 0));
    expect(run.settled).toBe(false);
    answer.resolve(null);
    await new Promise((r) => setTimeout(r, 0));
    expect(run).toEqual({ settled: true, error: undefined });
    expect(got).toEqual(['started', 'b', 'failed', 'a', 'done']);
  });

  it('resolves on "done" when the events come after the command returned', async () => {
    let channel!: Channel;
    host.handle('import_folder', (args) => {
      channel = channelOf(args);
      return null;
    });
    const run = watch(importFolder('/p', () => {}));
    await new Promise((r) => setTimeout(r, 0));
    expect(host.calls[0].args.path).toBe('/p');
    expect(run.settled).toBe(false);
    host.send(channel, { kind: 'done', ok: 0, failed: 0 });
    await new Promise((r) => setTimeout(r, 0));
    expect(run.settled).toBe(true);
  });

  it('gives up 20 seconds after the last event, and still delivers later events', async () => {
    vi.useFakeTimers();
    let channel!: Channel;
    host.handle('import_files', (args) => {
      channel = channelOf(args);
      host.send(channel, { kind: 'started', total: 2 });
      return null;
    });
    const got: string[] = [];
    const run = watch(importFiles(['/p/a.jpg', '/p/b.jpg'], (e) => got.push(e.kind)));
    await vi.advanceTimersByTimeAsync(15_000);
    host.send(channel, image('a'));
    await vi.advanceTimersByTimeAsync(IMPORT_IDLE_MS - 1);
    expect(run.settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(run).toEqual({ settled: true, error: undefined });
    host.send(channel, image('b'));
    expect(got).toEqual(['started', 'image', 'image']);
  });

  it('waits without limit while the command runs silently', async () => {
    vi.useFakeTimers();
    const answer = deferred();
    host.handle('import_folder', () => answer.promise);
    const run = watch(importFolder('/big', () => {}));
    await vi.advanceTimersByTimeAsync(10 * IMPORT_IDLE_MS);
    expect(run.settled).toBe(false);
    answer.resolve(null);
    await vi.advanceTimersByTimeAsync(IMPORT_IDLE_MS - 1);
    expect(run.settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(run.settled).toBe(true);
  });

  it('rejects with the command’s text; the album keeps its photos plus those that arrived', async () => {
    const before = photo('old');
    useAlbum.setState({ images: [before] });
    host.handle('import_folder', (args) => {
      const channel = channelOf(args);
      host.send(channel, { kind: 'started', total: 3 });
      host.send(channel, image('a'));
      host.send(channel, image('b'));
      return Promise.reject(new Error('Không phải thư mục: /p/x.jpg'));
    });
    const onEvent = (e: ImportEvent) => {
      if (e.kind === 'image') useAlbum.getState().addImages([recordOfImageEvent(e)]);
    };
    await expect(importFolder('/p/x.jpg', onEvent)).rejects.toThrow('Không phải thư mục: /p/x.jpg');
    expect(useAlbum.getState().images).toEqual([before, photo('a'), photo('b')]);
    expect(useAlbum.getState().images[0]).toBe(before);
  });
});

describe('cancelling', () => {
  it('marks the running import cancelled until the next one starts, and tells the program', async () => {
    let channel!: Channel;
    host.handle('import_files', (args) => {
      channel = channelOf(args);
      return null;
    });
    host.handle('cancel_import', () => Promise.reject(new Error('gone')));
    const run = importFiles(['/p/a.jpg'], () => {});
    expect(importCancelled()).toBe(false);
    await cancelImport();
    expect(importCancelled()).toBe(true);
    expect(host.calls.map((c) => c.cmd)).toEqual(['import_files', 'cancel_import']);
    host.send(channel, { kind: 'done', ok: 0, failed: 0 });
    await run;
    expect(importCancelled()).toBe(true);
    host.handle('import_files', (args) => {
      host.send(channelOf(args), { kind: 'done', ok: 0, failed: 0 });
      return null;
    });
    const next = importFiles([], () => {});
    expect(importCancelled()).toBe(false);
    await next;
  });

  it('strips the tag off an image event to give the record', () => {
    expect(recordOfImageEvent({ kind: 'image', ...photo('a') })).toEqual(photo('a'));
  });
});
