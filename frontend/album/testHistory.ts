// Undo and redo checked over a table of store actions: each one undone and
// redone alone, then all of them walked back and forward in turn.
import { expect, it, vi } from 'vitest';
import { redoAlbum, undoAlbum } from './history';
import { useAlbum, type AlbumStore } from './store';

export type ActionCase = [string, (s: AlbumStore) => void];

const FIELDS = ['spreads', 'images', 'photoMeta', 'size', 'settings', 'bgColor', 'density'] as const;
const snapshot = () => Object.fromEntries(FIELDS.map((f) => [f, useAlbum.getState()[f]]));
const expectSame = (a: Record<string, unknown>, b: Record<string, unknown>) => {
  for (const f of FIELDS) expect(b[f], f).toBe(a[f]);
};

// `check` runs on the album after each action, before it is undone.
export function itUndoesEach(actions: readonly ActionCase[], check: () => void = () => {}): void {
  it.each(actions)('%s', (_name, act) => {
    const before = snapshot();
    act(useAlbum.getState());
    const after = snapshot();
    expect(FIELDS.some((f) => after[f] !== before[f])).toBe(true);
    check();
    expect(undoAlbum()).toBe(true);
    expectSame(before, snapshot());
    expect(redoAlbum()).toBe(true);
    expectSame(after, snapshot());
  });
}

// Needs fake timers: the actions run further apart than undo merges them.
export function itWalksBackAndForth(actions: readonly ActionCase[], atEnd: () => void = () => {}): void {
  it('walks back through all of them in turn and forward again', () => {
    const states = [snapshot()];
    for (const [, act] of actions) {
      act(useAlbum.getState());
      vi.advanceTimersByTime(400);
      states.push(snapshot());
    }
    const distinct = states.filter((s, i) => i === 0 || FIELDS.some((f) => s[f] !== states[i - 1][f]));
    for (let i = distinct.length - 2; i >= 0; i--) {
      expect(undoAlbum()).toBe(true);
      expectSame(distinct[i], snapshot());
    }
    expect(undoAlbum()).toBe(false);
    while (redoAlbum());
    expectSame(states.at(-1)!, snapshot());
    atEnd();
  });
}
