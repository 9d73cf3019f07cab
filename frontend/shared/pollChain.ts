// Polling on a chain of timers for the watchers of files the user edits in other
// programs. Each tick is scheduled `everyMs` after the previous one has finished,
// so a slow tick (a file read, a rebuild it waits for) never overlaps the next.

export interface PollOptions {
  everyMs: number;
  /** A `Date.now()` time: the first tick due after it ends the polling instead. */
  untilMs: number;
  /** One poll; answering false ends the polling. A failing tick counts as done, not as false. */
  tick(): boolean | void | Promise<boolean | void>;
  /** Told once when the polling ends by itself (time up or a tick's false), never after `stop`. */
  onEnd?(): void;
}

/** Starts polling, the first tick `everyMs` from now; answers the function that stops it. */
export function pollChain({ everyMs, untilMs, tick, onEnd }: PollOptions): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  let stopped = false;
  const end = () => {
    stopped = true;
    onEnd?.();
  };
  const run = async () => {
    timer = undefined;
    if (Date.now() > untilMs) return end();
    let goOn: boolean | void = true;
    try {
      goOn = await tick();
    } catch {
      // A tick handles its own failures; one that slips through does not end the watch.
    }
    if (stopped) return;
    if (goOn === false) return end();
    timer = setTimeout(() => void run(), everyMs);
  };
  timer = setTimeout(() => void run(), everyMs);
  return () => {
    stopped = true;
    if (timer !== undefined) clearTimeout(timer);
    timer = undefined;
  };
}
