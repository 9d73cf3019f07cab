import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { pollChain } from './pollChain';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('polling on a chain of timers', () => {
  it('waits for a slow tick before counting the time to the next', async () => {
    const started: number[] = [];
    let finish: (() => void) | undefined;
    const stop = pollChain({
      everyMs: 100,
      untilMs: Date.now() + 10_000,
      tick: () => {
        started.push(Date.now());
        return started.length === 2 ? new Promise<void>((resolve) => (finish = resolve)) : undefined;
      },
    });
    await vi.advanceTimersByTimeAsync(250);
    expect(started).toHaveLength(2);
    // The second tick is still running: nothing new starts however long it takes.
    await vi.advanceTimersByTimeAsync(1000);
    expect(started).toHaveLength(2);
    finish!();
    await vi.advanceTimersByTimeAsync(100);
    expect(started).toHaveLength(3);
    // It ran 1,050 ms; the next one came 100 ms after it ended.
    expect(started[2] - started[1]).toBe(1150);
    stop();
  });

  it.each([
    ['its time is up', 350, () => undefined, 3],
    ['a tick answers false', 10_000, (n: number) => n < 2, 2],
  ])('ends by itself when %s, and says so once', async (_, lifetime, answer, ticks) => {
    let count = 0;
    const onEnd = vi.fn();
    pollChain({ everyMs: 100, untilMs: Date.now() + lifetime, tick: () => answer(++count), onEnd });
    await vi.advanceTimersByTimeAsync(2000);
    expect(count).toBe(ticks);
    expect(onEnd).toHaveBeenCalledTimes(1);
    expect(vi.getTimerCount()).toBe(0);
  });

  it('goes on after a failing tick', async () => {
    let count = 0;
    const stop = pollChain({
      everyMs: 100,
      untilMs: Date.now() + 10_000,
      tick: () => {
        count += 1;
        if (count === 1) throw new Error('read failed');
        return Promise.reject(new Error('read failed again'));
      },
    });
    await vi.advanceTimersByTimeAsync(300);
    expect(count).toBe(3);
    stop();
  });

  it('stops without telling, also while a tick runs', async () => {
    let finish: (() => void) | undefined;
    let count = 0;
    const onEnd = vi.fn();
    const stop = pollChain({
      everyMs: 100,
      untilMs: Date.now() + 10_000,
      tick: () => {
        count += 1;
        return new Promise<void>((resolve) => (finish = resolve));
      },
      onEnd,
    });
    await vi.advanceTimersByTimeAsync(100);
    stop();
    finish!();
    await vi.advanceTimersByTimeAsync(1000);
    expect(count).toBe(1);
    expect(onEnd).not.toHaveBeenCalled();
    expect(vi.getTimerCount()).toBe(0);
  });
});
