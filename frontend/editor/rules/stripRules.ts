// The pages strip's rules, apart from the screen: which card a drop lands
// before, where a lifted spread goes, what a click selects, which spreads a
// Delete removes, the wheel's steps and the press / hold / pan gesture.
import { translate } from '../../shared/translate';

export const STRIP_HOLD_MS = 260;
const STRIP_DRAG_PX = 6;
const STRIP_WHEEL_STEP = 60;

// The number on a card: the first inner spread is 1 when a cover leads.
export function stripCardNumber(index: number, hasCover: boolean): string {
  if (hasCover && index === 0) return translate('Cover');
  return String(hasCover ? index : index + 1);
}

// The drop position of a pointer at x: before the first card whose centre
// lies right of it, else after the last; never before a cover.
export function stripDropPosition(centres: readonly number[], x: number, hasCover: boolean): number {
  let drop = centres.findIndex((c) => c > x);
  if (drop < 0) drop = centres.length;
  return hasCover ? Math.max(1, drop) : drop;
}

// Where the lifted spread ends up: a drop after it counts without its own place.
/** @internal Read by tests. */
export const reorderTarget = (lifted: number, drop: number): number => (drop > lifted ? drop - 1 : drop);

export interface StripSelection {
  multi: ReadonlySet<number>;
  anchor: number | null;
}

// A click on card `index`; the card becomes current in every case.
export function stripClickSelection(
  current: StripSelection,
  index: number,
  mods: { shift: boolean; toggle: boolean },
  hasCover: boolean,
): StripSelection {
  const isCover = hasCover && index === 0;
  if (mods.shift && current.anchor !== null) {
    const [lo, hi] = current.anchor <= index ? [current.anchor, index] : [index, current.anchor];
    const multi = new Set<number>();
    for (let i = lo; i <= hi; i += 1) if (!(hasCover && i === 0)) multi.add(i);
    return { multi, anchor: current.anchor };
  }
  if (mods.toggle) {
    const multi = new Set(current.multi);
    if (multi.has(index)) multi.delete(index);
    else if (!isCover) multi.add(index);
    return { multi, anchor: index };
  }
  return { multi: new Set(), anchor: index };
}

export function allSpreadsSelection(count: number, hasCover: boolean): Set<number> {
  const multi = new Set<number>();
  for (let i = hasCover ? 1 : 0; i < count; i += 1) multi.add(i);
  return multi;
}

// The spreads a Delete removes, highest first, or null when none may go
// (nothing selected, or no spread would remain).
export function spreadsToDelete(multi: ReadonlySet<number>, count: number, hasCover: boolean): number[] | null {
  const doomed = [...multi].filter((i) => i >= 0 && i < count && !(hasCover && i === 0)).sort((a, b) => b - a);
  if (doomed.length === 0 || count - doomed.length < 1) return null;
  return doomed;
}

// The wheel: deltas add up until they reach a step; the step's sign is the answer.
export function wheelStep(sum: number, dx: number, dy: number): { sum: number; step: -1 | 0 | 1 } {
  const next = sum + (Math.abs(dy) >= Math.abs(dx) ? dy : dx);
  if (Math.abs(next) < STRIP_WHEEL_STEP) return { sum: next, step: 0 };
  return { sum: 0, step: next > 0 ? 1 : -1 };
}

// The press on the track: a pan that may become a reorder when the card is
// held long enough without moving.
export type StripGesture =
  | { kind: 'idle' }
  | { kind: 'press'; startX: number; startScroll: number; card: number | null; moved: boolean }
  | { kind: 'reorder'; lifted: number; drop: number };

export type StripEvent =
  | { kind: 'down'; x: number; scroll: number; card: number | null; button: number }
  | { kind: 'move'; x: number; drop: number }
  | { kind: 'hold' }
  | { kind: 'up' }
  | { kind: 'leave' };

export interface StripStep {
  gesture: StripGesture;
  // Whether the hold timer should run (true after a press on a card that may be lifted).
  hold?: 'start' | 'cancel';
  scrollTo?: number;
  move?: { from: number; to: number };
  swallowClick?: boolean;
}

// One event of the gesture. `card` is null on the cover card or outside
// cards, so those presses pan but never lift. The secondary button starts
// nothing: its menu opens at the press and the release never comes here.
export function stripGestureStep(gesture: StripGesture, event: StripEvent): StripStep {
  switch (event.kind) {
    case 'down':
      if (event.button === 2) return { gesture };
      return {
        gesture: { kind: 'press', startX: event.x, startScroll: event.scroll, card: event.card, moved: false },
        hold: event.card === null ? 'cancel' : 'start',
      };
    case 'move': {
      if (gesture.kind === 'reorder') return { gesture: { ...gesture, drop: event.drop } };
      if (gesture.kind !== 'press') return { gesture };
      const travel = event.x - gesture.startX;
      if (!gesture.moved && Math.abs(travel) <= STRIP_DRAG_PX) return { gesture };
      return {
        gesture: { ...gesture, moved: true },
        hold: gesture.moved ? undefined : 'cancel',
        scrollTo: gesture.startScroll - travel,
      };
    }
    case 'hold':
      if (gesture.kind !== 'press' || gesture.moved || gesture.card === null) return { gesture };
      return { gesture: { kind: 'reorder', lifted: gesture.card, drop: gesture.card } };
    case 'up':
      if (gesture.kind === 'reorder') {
        const to = reorderTarget(gesture.lifted, gesture.drop);
        return {
          gesture: { kind: 'idle' },
          hold: 'cancel',
          move: to === gesture.lifted ? undefined : { from: gesture.lifted, to },
          swallowClick: true,
        };
      }
      return {
        gesture: { kind: 'idle' },
        hold: 'cancel',
        swallowClick: gesture.kind === 'press' && gesture.moved,
      };
    case 'leave':
      return { gesture: { kind: 'idle' }, hold: 'cancel' };
  }
}
