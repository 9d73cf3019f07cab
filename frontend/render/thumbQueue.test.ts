import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createThumbQueue, THUMB_TIMEOUT_MS } from './thumbQueue';

// A job that resolves only when the test says so.
function deferred() {
  let resolve!: (url: string) => void;
  let reject!: (error: Error) => void;
  const job = vi.fn(() => new Promise<string>((res, rej) => ((resolve = res), (reject = rej))));
  return { job, resolve: (url: string) => resolve(url), reject: (e: Error) => reject(e) };
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('thumbnail queue', () => {
  it('runs one job at a time, the next after the previous settles', async () => {
    const queue = createThumbQueue();
    const a = deferred();
    const b = deferred();
    const first = queue.enqueue('a', a.job);
    const second = queue.enqueue('b', b.job);
    await vi.advanceTimersByTimeAsync(0);
    expect([a.job.mock.calls.length, b.job.mock.calls.length]).toEqual([1, 0]);
    a.resolve('data:a');
    await expect(first).resolves.toBe('data:a');
    await vi.advanceTimersByTimeAsync(0);
    expect(b.job).toHaveBeenCalledTimes(1);
    b.resolve('data:b');
    await expect(second).resolves.toBe('data:b');
  });

  it('shares one job between requests for the same key', async () => {
    const queue = createThumbQueue();
    const a = deferred();
    const one = queue.enqueue('k', a.job);
    const two = queue.enqueue('k', vi.fn());
    expect(two).toBe(one);
    await vi.advanceTimersByTimeAsync(0);
    a.resolve('data:k');
    await expect(one).resolves.toBe('data:k');
    expect(a.job).toHaveBeenCalledTimes(1);
  });

  it('goes on after a failed job', async () => {
    const queue = createThumbQueue();
    const a = deferred();
    const failed = queue.enqueue('a', a.job);
    const next = queue.enqueue('b', () => Promise.resolve('data:b'));
    await vi.advanceTimersByTimeAsync(0);
    a.reject(new Error('Không tải được ảnh: /x.jpg'));
    await expect(failed).rejects.toThrow('/x.jpg');
    await expect(next).resolves.toBe('data:b');
  });

  it('gives up a hanging job after 20 s and starts the next', async () => {
    const queue = createThumbQueue();
    const hanging = deferred();
    const b = deferred();
    const stuck = queue.enqueue('a', hanging.job);
    const caught = stuck.catch((e: Error) => e.message);
    queue.enqueue('b', b.job);
    await vi.advanceTimersByTimeAsync(THUMB_TIMEOUT_MS - 1);
    expect(b.job).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    await expect(caught).resolves.toBe('thumb timeout');
    expect(b.job).toHaveBeenCalledTimes(1);
  });

  it('takes a key again once its job settled', async () => {
    const queue = createThumbQueue();
    await queue.enqueue('k', () => Promise.resolve('one'));
    await expect(queue.enqueue('k', () => Promise.resolve('two'))).resolves.toBe('two');
  });

  it('runs the pictures asked for soon after those asked for now, once the page drew a frame', async () => {
    let drawFrame = () => {};
    const queue = createThumbQueue(THUMB_TIMEOUT_MS, () => new Promise<void>((r) => (drawFrame = r)));
    const order: string[] = [];
    const job = (name: string) => () => (order.push(name), Promise.resolve(`data:${name}`));
    const ahead = queue.enqueue('ahead', job('ahead'), 'soon');
    const shown = queue.enqueue('shown', job('shown'));
    await expect(shown).resolves.toBe('data:shown');
    await vi.advanceTimersByTimeAsync(0);
    // Nothing now is left, but no frame has shown it yet.
    expect(order).toEqual(['shown']);
    // Asked for now meanwhile: it goes before the one asked for soon.
    const scrolled = queue.enqueue('scrolled', job('scrolled'));
    drawFrame();
    await expect(scrolled).resolves.toBe('data:scrolled');
    await vi.advanceTimersByTimeAsync(0);
    expect(order).toEqual(['shown', 'scrolled']);
    // A frame after the last picture shown.
    drawFrame();
    await expect(ahead).resolves.toBe('data:ahead');
    expect(order).toEqual(['shown', 'scrolled', 'ahead']);
  });

  it('moves a picture asked for soon up when it is asked for now', async () => {
    const queue = createThumbQueue(THUMB_TIMEOUT_MS, () => new Promise<void>(() => {}));
    const ahead = queue.enqueue('k', () => Promise.resolve('data:k'), 'soon');
    expect(queue.enqueue('k', vi.fn(), 'now')).toBe(ahead);
    // No frame is waited for (none is ever drawn here): it is asked for now.
    await expect(ahead).resolves.toBe('data:k');
  });
});
