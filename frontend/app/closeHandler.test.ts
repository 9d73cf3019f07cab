import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
vi.mock('../album/catalog', () => import('../album/testCatalog'));
import { useProject } from '../album/project';
import { installTestDisk, type TestDisk } from '../album/testDisk';
import { setAlbumNotifier } from '../album/notices';
import { installMemoryHost } from '../host/memory';
import { installCloseHandler } from './closeHandler';

const host = installMemoryHost();
let disk: TestDisk;
let stop: () => void;
const ops = () =>
  host.calls
    .map((c) => c.cmd)
    .filter(
      (c) =>
        c === 'plugin:window|destroy' ||
        c === 'plugin:window|keep_open' ||
        c === 'plugin:dialog|ask' ||
        c === 'save_project',
    );
const requestClose = async () => {
  host.emit('window:close-requested', null);
  await vi.advanceTimersByTimeAsync(0);
};

beforeEach(async () => {
  vi.useFakeTimers();
  host.reset();
  disk = installTestDisk(host);
  setAlbumNotifier(() => {});
  useProject.getState().openProject('/home/u/Trip.album', 'Trip');
  stop = installCloseHandler();
  await vi.advanceTimersByTimeAsync(0);
});
afterEach(() => {
  stop();
  vi.useRealTimers();
});

describe('closing the window', () => {
  it('saves, then closes', async () => {
    await requestClose();
    expect(ops()).toEqual(['save_project', 'plugin:window|destroy']);
    expect(disk.files.has('/home/u/Trip.album')).toBe(true);
  });

  it('asks before losing changes that could not be saved, with the watchdog disarmed', async () => {
    disk.failSaves('Lưu lỗi: Read-only file system (os error 30)');
    host.dialogAnswers.push(false);
    await requestClose();
    expect(ops()).toEqual(['save_project', 'plugin:window|keep_open', 'plugin:dialog|ask']);
    // Declined: the window stays, and the next request asks again.
    host.dialogAnswers.push(true);
    await requestClose();
    expect(ops()).toEqual([
      'save_project',
      'plugin:window|keep_open',
      'plugin:dialog|ask',
      'save_project',
      'plugin:window|keep_open',
      'plugin:dialog|ask',
      'plugin:window|destroy',
    ]);
  });

  it('disarms the watchdog again for every close request while the question shows', async () => {
    disk.failSaves('Lưu lỗi: Read-only file system (os error 30)');
    let answer!: (yes: boolean) => void;
    host.handle('plugin:dialog|ask', () => new Promise<boolean>((resolve) => (answer = resolve)));
    await requestClose();
    // Each request arms a watchdog of its own: each one is disarmed while asking.
    await requestClose();
    await requestClose();
    expect(ops()).toEqual([
      'save_project',
      'plugin:window|keep_open',
      'plugin:dialog|ask',
      'plugin:window|keep_open',
      'plugin:window|keep_open',
    ]);
    answer(false);
    await vi.advanceTimersByTimeAsync(0);
    expect(ops()).not.toContain('plugin:window|destroy');
  });

  it('closes after 1.5 s while a save hangs, and at once on a second request', async () => {
    const release = disk.holdSaves();
    await requestClose();
    await vi.advanceTimersByTimeAsync(1_499);
    expect(ops()).toEqual(['save_project']);
    await vi.advanceTimersByTimeAsync(1);
    expect(ops()).toEqual(['save_project', 'plugin:window|destroy']);
    release();

    stop();
    host.calls.length = 0;
    disk.holdSaves();
    stop = installCloseHandler();
    await vi.advanceTimersByTimeAsync(0);
    await requestClose();
    await requestClose();
    expect(ops()).toEqual(['save_project', 'plugin:window|destroy']);
  });
});
