import { describe, expect, it } from 'vitest';
import {
  allSpreadsSelection,
  reorderTarget,
  spreadsToDelete,
  STRIP_HOLD_MS,
  stripCardNumber,
  stripClickSelection,
  stripDropPosition,
  stripGestureStep,
  wheelStep,
  type StripEvent,
  type StripGesture,
  type StripStep,
} from './stripRules';

// Cards 100 pixels apart, centres at 50, 150, …
const centres = (n: number) => Array.from({ length: n }, (_, i) => 50 + i * 100);

describe('where a lifted card lands', () => {
  it.each([
    // lifted, pointer x, cover, drop position, final index
    [2, 420, false, 4, 3],
    [2, 520, false, 5, 4],
    [2, 120, false, 1, 1],
    [2, 10, false, 0, 0],
    [2, 5000, false, 8, 7],
    [2, 250, false, 3, 2],
    [3, 10, true, 1, 1],
  ])('card %i dropped at x %i (cover %s): position %i, index %i', (lifted, x, cover, drop, to) => {
    expect(stripDropPosition(centres(8), x, cover)).toBe(drop);
    expect(reorderTarget(lifted, drop)).toBe(to);
  });
});

describe('the press, hold and pan', () => {
  const run = (events: StripEvent[]) => {
    let gesture: StripGesture = { kind: 'idle' };
    const steps: StripStep[] = [];
    for (const e of events) {
      const step = stripGestureStep(gesture, e);
      gesture = step.gesture;
      steps.push(step);
    }
    return steps;
  };
  const down = (card: number | null, button = 0): StripEvent => ({ kind: 'down', x: 100, scroll: 40, card, button });

  it('holding a card and letting go before the hold time is a click', () => {
    // The timer is the screen's: a release before it fires cancels it.
    const steps = run([down(2), { kind: 'up' }]);
    expect(steps[0].hold).toBe('start');
    expect(steps[1]).toMatchObject({ gesture: { kind: 'idle' }, hold: 'cancel', swallowClick: false });
    expect(steps[1].move).toBeUndefined();
    expect(STRIP_HOLD_MS).toBe(260);
  });

  it('a held card is lifted without moving and moves where it is dropped', () => {
    const steps = run([down(2), { kind: 'hold' }, { kind: 'move', x: 500, drop: 5 }, { kind: 'up' }]);
    expect(steps[1].gesture).toEqual({ kind: 'reorder', lifted: 2, drop: 2 });
    expect(steps[3]).toMatchObject({ move: { from: 2, to: 4 }, swallowClick: true, gesture: { kind: 'idle' } });
  });

  it('a press that travels 7 pixels pans and is never lifted; 6 pixels does nothing', () => {
    const still = run([down(2), { kind: 'move', x: 106, drop: 0 }]);
    expect(still[1].scrollTo).toBeUndefined();
    const steps = run([
      down(2),
      { kind: 'move', x: 107, drop: 0 },
      { kind: 'hold' },
      { kind: 'move', x: 130, drop: 0 },
      { kind: 'up' },
    ]);
    expect(steps[1]).toMatchObject({ hold: 'cancel', scrollTo: 33 });
    expect(steps[2].gesture.kind).toBe('press');
    expect(steps[3].scrollTo).toBe(10);
    expect(steps[4]).toMatchObject({ swallowClick: true });
    expect(steps[4].move).toBeUndefined();
  });

  it('the cover card pans but is never lifted, and leaving the track moves nothing', () => {
    const cover = run([down(null), { kind: 'hold' }]);
    expect(cover[0].hold).toBe('cancel');
    expect(cover[1].gesture.kind).toBe('press');
    const left = run([down(3), { kind: 'hold' }, { kind: 'move', x: 0, drop: 0 }, { kind: 'leave' }, { kind: 'up' }]);
    expect(left[3].gesture).toEqual({ kind: 'idle' });
    expect(left[4].move).toBeUndefined();
  });

  it('the secondary button starts nothing', () => {
    const steps = run([down(2, 2), { kind: 'hold' }, { kind: 'up' }]);
    expect(steps[0].hold).toBeUndefined();
    expect(steps[1].gesture).toEqual({ kind: 'idle' });
    expect(steps[2].move).toBeUndefined();
  });
});

describe('selecting cards', () => {
  const none = { multi: new Set<number>(), anchor: null };
  it.each([
    ['plain', none, 3, { shift: false, toggle: false }, false, [], 3],
    [
      'shift from the anchor',
      { multi: new Set<number>(), anchor: 1 },
      4,
      { shift: true, toggle: false },
      false,
      [1, 2, 3, 4],
      1,
    ],
    ['shift over a cover', { multi: new Set<number>(), anchor: 2 }, 0, { shift: true, toggle: false }, true, [1, 2], 2],
    ['ctrl adds', { multi: new Set([1]), anchor: 1 }, 3, { shift: false, toggle: true }, false, [1, 3], 3],
    ['ctrl removes', { multi: new Set([1, 3]), anchor: 1 }, 3, { shift: false, toggle: true }, false, [1], 3],
    ['ctrl never adds the cover', none, 0, { shift: false, toggle: true }, true, [], 0],
  ])('%s', (_, before, index, mods, cover, multi, anchor) => {
    const after = stripClickSelection(before, index, mods, cover);
    expect([...after.multi].sort()).toEqual(multi);
    expect(after.anchor).toBe(anchor);
  });

  it('numbers cards from the first inner spread and calls the cover by name', () => {
    expect([0, 1, 2].map((i) => stripCardNumber(i, true))).toEqual(['Bìa', '1', '2']);
    expect([0, 1].map((i) => stripCardNumber(i, false))).toEqual(['1', '2']);
  });
});

describe('deleting the selection', () => {
  it.each([
    ['all of three without a cover: none would remain', allSpreadsSelection(3, false), 3, false, null],
    ['the three inner spreads beside a cover, highest first', allSpreadsSelection(4, true), 4, true, [3, 2, 1]],
    ['nothing selected', new Set<number>(), 4, false, null],
    ['the cover is never deleted', new Set([0, 2]), 3, true, [2]],
    ['indices past the end are ignored', new Set([1, 9]), 3, false, [1]],
  ])('%s', (_, multi, count, cover, doomed) => {
    expect(spreadsToDelete(multi, count, cover)).toEqual(doomed);
  });
});

describe('the wheel', () => {
  it('steps after 60 and starts counting again', () => {
    let r = wheelStep(0, 0, 30);
    expect(r).toEqual({ sum: 30, step: 0 });
    r = wheelStep(r.sum, 0, 20);
    expect(r.step).toBe(0);
    r = wheelStep(r.sum, 0, 15);
    expect(r).toEqual({ sum: 0, step: 1 });
    expect(wheelStep(0, -70, 10)).toEqual({ sum: 0, step: -1 });
  });
});
