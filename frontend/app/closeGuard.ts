// Closing the window: the first request waits for the album's save (at most
// 1.5 s), then closes; every later request closes at once.

export const CLOSE_SAVE_LIMIT_MS = 1500;

export interface CloseGuardDeps {
  // Saves the open album; absent until projects can be saved.
  save?: () => Promise<unknown>;
  // Ends the window (the close the framework does not prevent).
  destroy: () => Promise<unknown> | void;
  wait?: (ms: number) => Promise<void>;
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export function createCloseHandler(deps: CloseGuardDeps) {
  let closing = false;
  const wait = deps.wait ?? sleep;
  return async function onCloseRequested(): Promise<void> {
    if (closing) {
      await deps.destroy();
      return;
    }
    closing = true;
    if (deps.save) {
      const saved = deps.save().catch(() => undefined);
      await Promise.race([saved, wait(CLOSE_SAVE_LIMIT_MS)]);
    }
    await deps.destroy();
  };
}
