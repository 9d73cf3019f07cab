// Spread thumbnails render strictly one after the other: each rendering holds a
// large stage and loads many photos, and running them side by side would stall
// the page. A rendering that hangs is given up after a time so the queue goes on.

/** @internal Read by tests. */
export const THUMB_TIMEOUT_MS = 20000;

export interface ThumbQueue {
  /** The job's promise; a key already queued or running shares that job. */
  enqueue(key: string, job: () => Promise<string>): Promise<string>;
}

export function createThumbQueue(timeoutMs: number = THUMB_TIMEOUT_MS): ThumbQueue {
  let tail: Promise<unknown> = Promise.resolve();
  const inFlight = new Map<string, Promise<string>>();

  const withTimeout = (job: () => Promise<string>) =>
    new Promise<string>((resolve, reject) => {
      // The job itself may keep running after the time-out; only the queue stops waiting for it.
      setTimeout(() => reject(new Error('thumb timeout')), timeoutMs);
      job().then(resolve, reject);
    });

  return {
    enqueue(key, job) {
      const known = inFlight.get(key);
      if (known) return known;
      const run = tail.then(() => withTimeout(job));
      const settled = () => {
        if (inFlight.get(key) === run) inFlight.delete(key);
      };
      tail = run.then(settled, settled);
      inFlight.set(key, run);
      return run;
    },
  };
}
