// The gesture counter: every continuous gesture of the editor (colour drags,
// eyedropper presses, frame moves, photo pans, background edits) brackets its
// live changes with beginColorDrag/endColorDrag, so the undo recorder and
// autosave wait and react once when the last gesture ends.

let activeDrags = 0;
const endListeners = new Set<() => void>();

function notifyEnd(): void {
  for (const listener of [...endListeners]) listener();
}

export function beginColorDrag(): void {
  activeDrags += 1;
}

export function endColorDrag(): void {
  if (activeDrags === 0) return;
  activeDrags -= 1;
  if (activeDrags === 0) notifyEnd();
}

export function colorDragActive(): boolean {
  return activeDrags > 0;
}

export function onColorDragEnd(listener: () => void): () => void {
  endListeners.add(listener);
  return () => endListeners.delete(listener);
}

// A gesture whose end was never reported (a lost pointer-up, a blur in the
// middle of a drag) must not hold undo and autosave back for good.
function forceEndSoon(): void {
  if (activeDrags === 0) return;
  setTimeout(() => {
    if (activeDrags === 0) return;
    activeDrags = 0;
    notifyEnd();
  }, 0);
}

let safetyNetInstalled = false;

function installColorDragSafetyNet(target: Window = window): () => void {
  if (safetyNetInstalled) return () => {};
  safetyNetInstalled = true;
  target.addEventListener('pointerup', forceEndSoon, true);
  target.addEventListener('pointercancel', forceEndSoon, true);
  target.addEventListener('blur', forceEndSoon);
  return () => {
    safetyNetInstalled = false;
    target.removeEventListener('pointerup', forceEndSoon, true);
    target.removeEventListener('pointercancel', forceEndSoon, true);
    target.removeEventListener('blur', forceEndSoon);
  };
}

// Installed as soon as the module is loaded in a page.
if (typeof window !== 'undefined') installColorDragSafetyNet(window);

export interface Throttled<A extends unknown[]> {
  (...args: A): void;
  flush(): void;
  cancel(): void;
}

// Calls fn at most once per animation frame with the latest arguments.
export function frameThrottle<A extends unknown[]>(fn: (...args: A) => void): Throttled<A> {
  let pending: A | null = null;
  let frame: number | null = null;
  const raf = (cb: () => void) =>
    typeof requestAnimationFrame === 'function' ? requestAnimationFrame(cb) : (setTimeout(cb, 16) as unknown as number);
  const caf = (id: number) =>
    typeof cancelAnimationFrame === 'function' ? cancelAnimationFrame(id) : clearTimeout(id);
  const run = () => {
    frame = null;
    const args = pending;
    pending = null;
    if (args) fn(...args);
  };
  const throttled = ((...args: A) => {
    pending = args;
    if (frame === null) frame = raf(run);
  }) as Throttled<A>;
  throttled.flush = () => {
    if (frame !== null) caf(frame);
    run();
  };
  throttled.cancel = () => {
    if (frame !== null) caf(frame);
    frame = null;
    pending = null;
  };
  return throttled;
}
