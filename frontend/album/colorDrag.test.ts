// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { beginColorDrag, colorDragActive, endColorDrag, frameThrottle, onColorDragEnd } from './colorDrag';

afterEach(() => vi.useRealTimers());

describe('the gesture counter', () => {
  it('counts nested gestures and tells its listeners when the last one ends', () => {
    const ended = vi.fn();
    const off = onColorDragEnd(ended);
    beginColorDrag();
    beginColorDrag();
    endColorDrag();
    expect(colorDragActive()).toBe(true);
    expect(ended).not.toHaveBeenCalled();
    endColorDrag();
    endColorDrag();
    expect(colorDragActive()).toBe(false);
    expect(ended).toHaveBeenCalledTimes(1);
    off();
  });

  it.each([
    ['a pointer-up', () => window.dispatchEvent(new Event('pointerup'))],
    ['a pointer-cancel', () => window.dispatchEvent(new Event('pointercancel'))],
    ['losing the focus', () => window.dispatchEvent(new Event('blur'))],
  ])('is forced back to zero by %s when a gesture never ended', (_what, event) => {
    vi.useFakeTimers();
    const ended = vi.fn();
    const off = onColorDragEnd(ended);
    beginColorDrag();
    event();
    expect(colorDragActive()).toBe(true);
    vi.advanceTimersByTime(0);
    expect(colorDragActive()).toBe(false);
    expect(ended).toHaveBeenCalledTimes(1);
    off();
  });
});

describe('frameThrottle', () => {
  it('calls at most once per frame with the latest arguments, and flushes or cancels', () => {
    vi.useFakeTimers();
    const fn = vi.fn();
    const t = frameThrottle(fn);
    t(1);
    t(2);
    t(3);
    expect(fn).not.toHaveBeenCalled();
    vi.advanceTimersByTime(20);
    expect(fn.mock.calls).toEqual([[3]]);
    t(4);
    t.flush();
    expect(fn.mock.calls).toEqual([[3], [4]]);
    t(5);
    t.cancel();
    vi.advanceTimersByTime(20);
    t.flush();
    expect(fn.mock.calls).toEqual([[3], [4]]);
  });
});
