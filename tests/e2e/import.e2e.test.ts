import { execFile } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { invokeInPage, startProgram, type Program } from './program';

const run = promisify(execFile);
let program: Program;

beforeAll(async () => {
  program = await startProgram();
});

afterAll(async () => {
  await program?.stop();
});

interface ImportRun {
  answered: boolean;
  value?: unknown;
  failure?: string;
  // Events as they arrived, and how many had arrived when the answer came.
  events: Record<string, unknown>[];
  eventsBeforeAnswer: number;
}

async function importFolderInPage(browser: WebdriverIO.Browser, folder: string): Promise<ImportRun> {
  return browser.executeAsync(
    (folder: string, done: (r: unknown) => void) => {
      const events: Record<string, unknown>[] = [];
      const id = window.__kf!.channel((msg) => events.push((typeof msg === 'string' ? JSON.parse(msg) : msg) as Record<string, unknown>));
      // Not "error" at the top level: the driver client would take it for its own failure.
      window.__kf!.invoke('import_folder', { path: folder, onEvent: { __kfChannel: id } }).then(
        (value) => done({ answered: true, value, events, eventsBeforeAnswer: events.length }),
        (e: Error) => done({ answered: false, failure: e.message, events, eventsBeforeAnswer: events.length }),
      );
    },
    folder,
  ) as Promise<ImportRun>;
}

describe.sequential('photo import through the window', () => {
  it('streams the records of a folder over the channel before the answer', async () => {
    const { browser, dataHome } = program;
    const folder = path.join(dataHome, 'Ảnh cưới');
    mkdirSync(path.join(folder, 'ngày 2'), { recursive: true });
    const photos = ['a.jpg', 'b.jpg', path.join('ngày 2', 'c.jpg')];
    for (const [i, name] of photos.entries())
      await run('vips', ['gaussnoise', path.join(folder, name), String(120 + i * 40), '90']);
    await run('vips', ['gaussnoise', path.join(folder, 'broken.jpg[Q=90]'), '64', '64']);
    await run('truncate', ['-s', '200', path.join(folder, 'broken.jpg')]);

    const result = await importFolderInPage(browser, folder);
    expect(result.answered).toBe(true);
    expect(result.value).toBeNull();
    expect(result.eventsBeforeAnswer).toBe(6);
    const kinds = result.events.map((e) => e.kind);
    expect(kinds[0]).toBe('started');
    expect(result.events[0]).toEqual({ kind: 'started', total: 4 });
    expect(kinds.at(-1)).toBe('done');
    expect(result.events.at(-1)).toEqual({ kind: 'done', ok: 3, failed: 1 });

    const images = result.events.filter((e) => e.kind === 'image');
    expect(images.map((e) => e.name).sort()).toEqual(['a.jpg', 'b.jpg', 'c.jpg']);
    for (const image of images) {
      // Key order is the record writer's, tested beside it; the driver's transport does not keep it.
      expect(Object.keys(image).sort()).toEqual(['capturedAt', 'height', 'id', 'isBw', 'kind', 'name', 'path', 'ratio', 'thumb', 'width']);
      expect(image.id).toMatch(/^img_[0-9a-f]{16}$/);
      expect(String(image.thumb)).toMatch(/^data:image\/jpeg;base64,/);
      expect(image.height).toBe(90);
    }
    const failed = result.events.find((e) => e.kind === 'failed');
    expect(failed?.path).toBe(path.join(folder, 'broken.jpg'));
    expect(String(failed?.error)).not.toBe('');

    // The page's ids for the same paths are the records' ids.
    const ids = await invokeInPage(browser, 'path_ids', { paths: images.map((e) => e.path) });
    expect(ids).toEqual({ ok: true, value: images.map((e) => e.id) });
  });

  it('refuses a path that is not a folder, with no events', async () => {
    const { browser, dataHome } = program;
    const result = await importFolderInPage(browser, path.join(dataHome, 'missing'));
    expect(result.answered).toBe(false);
    expect(result.failure).toBe(`Không phải thư mục: ${path.join(dataHome, 'missing')}`);
    expect(result.events).toEqual([]);
  });
});
