// Menu commands: the same id may arrive from a key, the menu and a program
// event at once, and runs once. The zoom steps.

const MENU_REPEAT_MS = 350;
const UNDO_REPEAT_MS = 80;

export type MenuEffects = Readonly<Record<string, (arg: string) => void | Promise<unknown>>>;

// `effects` maps each fixed id to its effect; "recent:<path>" goes to effects.recent with the path.
export function createMenuRunner(effects: MenuEffects, now: () => number = () => performance.now()) {
  const lastRun = new Map<string, number>();
  return function runMenuCommand(id: string): boolean {
    const recentPath = id.startsWith('recent:') ? id.slice(7) : null;
    const effect = recentPath !== null ? effects.recent : effects[id];
    if (!effect) return false;
    const gap = id === 'app_undo' || id === 'app_redo' ? UNDO_REPEAT_MS : MENU_REPEAT_MS;
    const t = now();
    const last = lastRun.get(id);
    if (last !== undefined && t - last < gap) return false;
    lastRun.set(id, t);
    void Promise.resolve()
      .then(() => effect(recentPath ?? id))
      .catch((error: unknown) => console.error(error));
    return true;
  };
}

/** @internal Read by tests. */
export const ZOOM_MAX = 4;
/** @internal Read by tests. */
export const ZOOM_MIN = 1;
/** @internal Read by tests. */
export const ZOOM_STEP = 1.25;

export const zoomedIn = (zoom: number) => Math.min(ZOOM_MAX, zoom * ZOOM_STEP);
export const zoomedOut = (zoom: number) => Math.max(ZOOM_MIN, zoom / ZOOM_STEP);
