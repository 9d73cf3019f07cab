import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  MISSING_READS_TO_STOP,
  POLL_MS,
  stopWatch,
  watchedPaths,
  watchExternalEdit,
  WATCH_LIFETIME_MS,
  type WatchDeps,
} from './externalEdit';

// A file on a pretend disk: its modification time, or gone.
function fakeDisk() {
  const times = new Map<string, number>();
  const refreshed: string[] = [];
  const opened: string[] = [];
  const deps: WatchDeps = {
    mtime: (path) => (times.has(path) ? Promise.resolve(times.get(path)!) : Promise.reject(new Error('No such file'))),
    open: (path) => {
      opened.push(path);
      return path.endsWith('.txt') ? Promise.reject(new Error(`Not an image file: ${path}`)) : Promise.resolve(null);
    },
    refresh: (path) => void refreshed.push(path),
  };
  return { times, refreshed, opened, deps };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  for (const path of watchedPaths()) stopWatch(path);
  vi.useRealTimers();
});

describe('the image-editor watcher', () => {
  it('refreshes the photo each time the file is saved, and not after the watch ended', async () => {
    const disk = fakeDisk();
    disk.times.set('/p/a.jpg', 1000);
    await watchExternalEdit('/p/a.jpg', disk.deps);
    expect(disk.opened).toEqual(['/p/a.jpg']);
    await vi.advanceTimersByTimeAsync(POLL_MS * 2);
    expect(disk.refreshed).toEqual([]);
    disk.times.set('/p/a.jpg', 5000);
    await vi.advanceTimersByTimeAsync(POLL_MS);
    disk.times.set('/p/a.jpg', 9000);
    await vi.advanceTimersByTimeAsync(POLL_MS);
    // A time no more than 1 ms later is the same save.
    disk.times.set('/p/a.jpg', 9001);
    await vi.advanceTimersByTimeAsync(POLL_MS);
    expect(disk.refreshed).toEqual(['/p/a.jpg', '/p/a.jpg']);
    await vi.advanceTimersByTimeAsync(16 * 60 * 1000);
    disk.times.set('/p/a.jpg', 99_000);
    await vi.advanceTimersByTimeAsync(POLL_MS * 2);
    expect(disk.refreshed).toHaveLength(2);
    expect(watchedPaths()).toEqual([]);
  });

  it('restarts the watch of a photo opened again, with one timer for it', async () => {
    const disk = fakeDisk();
    disk.times.set('/p/a.jpg', 1000);
    await watchExternalEdit('/p/a.jpg', disk.deps);
    await vi.advanceTimersByTimeAsync(WATCH_LIFETIME_MS - POLL_MS);
    await watchExternalEdit('/p/a.jpg', disk.deps);
    expect(vi.getTimerCount()).toBe(1);
    // Past the first watch's end, the second still runs.
    await vi.advanceTimersByTimeAsync(POLL_MS * 3);
    disk.times.set('/p/a.jpg', 2000);
    await vi.advanceTimersByTimeAsync(POLL_MS);
    expect(disk.refreshed).toEqual(['/p/a.jpg']);
    expect(watchedPaths()).toEqual(['/p/a.jpg']);
  });

  it('starts no watch when the editor cannot open the file', async () => {
    const disk = fakeDisk();
    disk.times.set('/p/notes.txt', 1000);
    await expect(watchExternalEdit('/p/notes.txt', disk.deps)).rejects.toThrow('Not an image file: /p/notes.txt');
    expect(watchedPaths()).toEqual([]);
    expect(vi.getTimerCount()).toBe(0);
  });

  it('rides out a file missing for a moment, and stops quietly once it stays gone', async () => {
    const disk = fakeDisk();
    disk.times.set('/p/a.jpg', 1000);
    await watchExternalEdit('/p/a.jpg', disk.deps);
    // Saved through a new file and a rename: gone for one read, then newer.
    disk.times.delete('/p/a.jpg');
    await vi.advanceTimersByTimeAsync(POLL_MS);
    disk.times.set('/p/a.jpg', 4000);
    await vi.advanceTimersByTimeAsync(POLL_MS);
    expect(disk.refreshed).toEqual(['/p/a.jpg']);
    disk.times.delete('/p/a.jpg');
    await vi.advanceTimersByTimeAsync(POLL_MS * MISSING_READS_TO_STOP);
    expect(watchedPaths()).toEqual([]);
    expect(vi.getTimerCount()).toBe(0);
    expect(disk.refreshed).toEqual(['/p/a.jpg']);
  });

  it('counts a file whose first time cannot be read as changed at its first read', async () => {
    const disk = fakeDisk();
    await watchExternalEdit('/p/new.jpg', disk.deps);
    disk.times.set('/p/new.jpg', 3000);
    await vi.advanceTimersByTimeAsync(POLL_MS);
    expect(disk.refreshed).toEqual(['/p/new.jpg']);
  });
});
