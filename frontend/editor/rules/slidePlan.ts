// The slide show's rules apart from the screen: which spreads to render next,
// how a neighbour sits in the cover flow, and the keys and wheel that step.
export const SLIDE_PREFETCH = 2;
export const SLIDE_WIDTH_PX = 1280;
const SLIDE_WHEEL_STEP = 40;
const SLIDE_WHEEL_LOCK_MS = 250;

// The spreads to render, in order: the shown one, then its neighbours
// outwards, left before right, leaving out those done or under way.
export function slideRenderOrder(shown: number, count: number, skip: (index: number) => boolean): number[] {
  const order: number[] = [];
  for (let d = 0; d <= SLIDE_PREFETCH; d += 1) {
    for (const index of d === 0 ? [shown] : [shown - d, shown + d]) {
      if (index >= 0 && index < count && !skip(index)) order.push(index);
    }
  }
  return order;
}

export const slideStep = (shown: number, step: number, count: number): number =>
  Math.min(Math.max(shown + step, 0), Math.max(0, count - 1));

export interface FlowPlacement {
  visible: boolean;
  clickable: boolean;
  transform: string;
  opacity: number;
  dimmed: boolean;
  z: number;
}

// A card at offset o from the shown spread.
export function coverFlowPlacement(o: number): FlowPlacement {
  const e = Math.abs(o);
  const z = 100 - e;
  if (e > SLIDE_PREFETCH) return { visible: false, clickable: false, transform: 'none', opacity: 0, dimmed: false, z };
  if (o === 0) return { visible: true, clickable: false, transform: 'none', opacity: 1, dimmed: false, z };
  const s = Math.sign(o);
  const shift = s * (52 + (e - 1) * 26);
  const scale = Math.max(0.6, 1 - 0.12 * e);
  return {
    visible: true,
    clickable: true,
    transform: `translateX(${shift}%) translateZ(${-180 * e}px) rotateY(${-s * 34}deg) scale(${scale})`,
    opacity: 0.5,
    dimmed: true,
    z,
  };
}

export interface SlideWheel {
  sum: number;
  lockedUntil: number;
}

// One wheel notch: after a step, further notches are ignored for a moment.
export function slideWheel(wheel: SlideWheel, deltaY: number, now: number): { wheel: SlideWheel; step: -1 | 0 | 1 } {
  if (now < wheel.lockedUntil) return { wheel, step: 0 };
  const sum = wheel.sum + deltaY;
  if (Math.abs(sum) < SLIDE_WHEEL_STEP) return { wheel: { ...wheel, sum }, step: 0 };
  return { wheel: { sum: 0, lockedUntil: now + SLIDE_WHEEL_LOCK_MS }, step: sum > 0 ? 1 : -1 };
}
