// Undo and redo checked over a table of store actions: each one undone and
// redone alone, then all of them walked back and forward in turn.
import { expect, it, vi } from 'vitest';
import { CONTENT_FIELDS, contentOf, type AlbumContent } from './albumState';
import { clearUndoHistory, redoAlbum, undoAlbum } from './history';
import { useAlbum, type AlbumStore } from './store';

type Act = (s: AlbumStore) => void;
// [name, the action, what it needs first: a step of its own, before it]
export type ActionCase = [string, Act, Act?];

// The album's content: the same objects, so that an undone step must give back the very values.
const snapshot = (): AlbumContent => contentOf(useAlbum.getState());
const changed = (a: AlbumContent, b: AlbumContent) => CONTENT_FIELDS.some((f) => a[f] !== b[f]);
const expectSame = (a: AlbumContent, b: AlbumContent) => {
  for (const f of CONTENT_FIELDS) expect(b[f], f).toBe(a[f]);
};

// `check` runs on the album after each action, before it is undone. A case's setup
// runs first and is kept out of the history (it needs fake timers).
export function itUndoesEach(
  actions: readonly ActionCase[],
  check: (before: AlbumContent, after: AlbumContent) => void = () => {},
): void {
  it.each(actions)('%s', (_name, act, setup) => {
    if (setup) {
      setup(useAlbum.getState());
      vi.advanceTimersByTime(400);
      clearUndoHistory();
    }
    const before = snapshot();
    act(useAlbum.getState());
    const after = snapshot();
    expect(changed(before, after)).toBe(true);
    check(before, after);
    expect(undoAlbum()).toBe(true);
    expectSame(before, snapshot());
    expect(redoAlbum()).toBe(true);
    expectSame(after, snapshot());
  });
}

// Needs fake timers: the actions run further apart than undo merges them. A case's
// setup is a step of the walk too; `eachStep` runs after every step.
export function itWalksBackAndForth(
  actions: readonly ActionCase[],
  { atEnd = () => {}, eachStep = () => {} }: { atEnd?: () => void; eachStep?: () => void } = {},
): void {
  it('walks back through all of them in turn and forward again', () => {
    const states = [snapshot()];
    const step = (fn: Act) => {
      fn(useAlbum.getState());
      vi.advanceTimersByTime(400);
      eachStep();
      states.push(snapshot());
    };
    for (const [, act, setup] of actions) {
      if (setup) step(setup);
      step(act);
    }
    const distinct = states.filter((s, i) => i === 0 || changed(states[i - 1], s));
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
