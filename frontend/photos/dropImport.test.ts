import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installMemoryHost, type MemoryHost } from '../host/memory';
import { setTransport } from '../host/transport';
import { dropBridgePaths, isFileDrag } from '../shared/dropBridge';
import { importDroppedFiles, isImagePath } from './dropImport';

let host: MemoryHost;
beforeEach(() => {
  host = installMemoryHost();
});
afterEach(() => setTransport(undefined));

// The program's side: answer each drop message with the given paths.
function answerDrops(paths: string[], id?: string) {
  host.handle('plugin:app|post_message', ({ message }) => {
    const requestId = id ?? String(message).slice('kalemo-drop:'.length);
    queueMicrotask(() => host.emit('dropped-paths', { id: requestId, paths }));
    return null;
  });
}

describe('dropped files', () => {
  it('counts drags of files or their addresses as file drags', () => {
    expect(isFileDrag(['text/uri-list', 'text/html'])).toBe(true);
    expect(isFileDrag(['Files'])).toBe(true);
    expect(isFileDrag(['application/x-image-id'])).toBe(false);
    expect(isFileDrag(null)).toBe(false);
  });

  it.each([
    ['/a/b.JPG', true],
    ['/a/b.tiff', true],
    ['/a/b.heic', true],
    ['/a/notes.txt', false],
    ['/a/doc.pdf', false],
    ['/a.jpg/noext', false],
  ])('takes %s for a photo: %s', (path, ok) => {
    expect(isImagePath(path)).toBe(ok);
  });

  it('gets the paths of its own request and ignores answers to others', async () => {
    answerDrops(['/x/late.jpg'], 'someone-else');
    vi.useFakeTimers();
    try {
      const pending = dropBridgePaths(3000);
      await vi.advanceTimersByTimeAsync(3000);
      expect(await pending).toBeNull();
    } finally {
      vi.useRealTimers();
    }
    answerDrops(['/p/1.jpg', '/p/2.png']);
    expect(await dropBridgePaths()).toEqual(['/p/1.jpg', '/p/2.png']);
    const message = host.calls.filter((c) => c.cmd === 'plugin:app|post_message').at(-1)!.args.message as string;
    expect(message).toMatch(/^kalemo-drop:[0-9a-z]+$/);
  });

  it('imports only the photos of a drop, and nothing for a drop without photos', async () => {
    const imported: unknown[] = [];
    host.handle('import_files', ({ paths, onEvent }) => {
      imported.push(paths);
      host.send({ channelId: onEvent.__kfChannel } as never, { kind: 'done', ok: paths.length, failed: 0 });
      return null;
    });
    const starts: number[] = [];
    answerDrops(['/p/a.pdf', '/p/b.txt', '/p/c.pdf']);
    await importDroppedFiles(
      () => {},
      (n) => starts.push(n),
    );
    expect(imported).toEqual([]);
    answerDrops(['/p/1.jpg', '/p/notes.txt', '/p/2.JPEG']);
    const events: unknown[] = [];
    await importDroppedFiles(
      (e) => events.push(e),
      (n) => starts.push(n),
    );
    expect(starts).toEqual([2]);
    expect(imported).toEqual([['/p/1.jpg', '/p/2.JPEG']]);
    expect(events).toEqual([{ kind: 'done', ok: 2, failed: 0 }]);
  });
});
