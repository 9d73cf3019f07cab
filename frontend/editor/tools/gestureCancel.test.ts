// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';
import type { Gesture } from '../../album/gesture';
import { cancelGestureOnLoss } from './gestureCancel';

const fakeGesture = () => ({ running: true, finish: vi.fn(), cancel: vi.fn() }) satisfies Gesture;

describe('a gesture called off', () => {
  it.each([
    ['Escape', () => new KeyboardEvent('keydown', { key: 'Escape', cancelable: true })],
    ['a lost pointer', () => new PointerEvent('pointercancel')],
    ['the window losing focus', () => new FocusEvent('blur')],
  ])('by %s is cancelled once', (_, event) => {
    const gesture = fakeGesture();
    cancelGestureOnLoss(gesture);
    window.dispatchEvent(event());
    window.dispatchEvent(event());
    expect(gesture.cancel).toHaveBeenCalledOnce();
  });

  it('keeps Escape from the shortcuts that would clear the selection', () => {
    const shortcut = vi.fn();
    window.addEventListener('keydown', shortcut);
    cancelGestureOnLoss(fakeGesture());
    const escape = new KeyboardEvent('keydown', { key: 'Escape', cancelable: true });
    window.dispatchEvent(escape);
    window.removeEventListener('keydown', shortcut);
    expect(shortcut).not.toHaveBeenCalled();
    expect(escape.defaultPrevented).toBe(true);
  });

  it('ignores other keys and stops listening once released', () => {
    const gesture = fakeGesture();
    const detach = cancelGestureOnLoss(gesture);
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'a' }));
    detach();
    window.dispatchEvent(new FocusEvent('blur'));
    expect(gesture.cancel).not.toHaveBeenCalled();
  });
});
