// Spread thumbnails render strictly one after the other: each rendering holds a
// large stage and loads many photos, and running them side by side would stall
// the page. A rendering that hangs is given up after a time so the queue goes on.
// Pictures asked for now (those in view) go first; pictures asked for soon
// (just out of view, for a scroll to find ready) wait until nothing is asked
// for now and the page has drawn what came before, so they never hold back
// the display of those in view.

/** @internal Read by tests. */
export const THUMB_TIMEOUT_MS = 20000;

export type ThumbLane = 'now' | 'soon';

export interface ThumbQueue {
  /** The job's promise; a key already queued or running shares that job (and its lane rises to now when asked so). */
  enqueue(key: string, job: () => Promise<string>, lane?: ThumbLane): Promise<string>;
}

// Resolves once the page has drawn a frame after this call.
const afterDrawnFrame = () =>
  new Promise<void>((resolve) => {
    if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => setTimeout(resolve, 0));
    else setTimeout(resolve, 0);
  });

interface Waiting {
  key: string;
  job: () => Promise<string>;
  lane: ThumbLane;
  settle(run: Promise<string>): void;
}

export function createThumbQueue(timeoutMs: number = THUMB_TIMEOUT_MS, frameDrawn = afterDrawnFrame): ThumbQueue {
  const waiting: Waiting[] = [];
  const inFlight = new Map<string, { run: Promise<string>; entry: Waiting }>();
  let running = false;

  const withTimeout = (job: () => Promise<string>) =>
    new Promise<string>((resolve, reject) => {
      // The job itself may keep running after the time-out; only the queue stops waiting for it.
      setTimeout(() => reject(new Error('thumb timeout')), timeoutMs);
      job().then(resolve, reject);
    });
  const nextNow = () => waiting.findIndex((w) => w.lane === 'now');

  const drain = async () => {
    running = true;
    while (waiting.length) {
      let at = nextNow();
      if (at < 0) {
        await frameDrawn();
        at = Math.max(0, nextNow());
      }
      const [entry] = waiting.splice(at, 1);
      const run = withTimeout(entry.job);
      entry.settle(run);
      await run.then(
        () => {},
        () => {},
      );
    }
    running = false;
  };

  return {
    enqueue(key, job, lane = 'now') {
      const known = inFlight.get(key);
      if (known) {
        if (lane === 'now') known.entry.lane = 'now';
        return known.run;
      }
      let settle!: (run: Promise<string>) => void;
      // The key is free again by the time its callers hear the outcome.
      const forget = () => {
        if (inFlight.get(key)?.entry === entry) inFlight.delete(key);
      };
      const run = new Promise<string>((resolve, reject) => {
        settle = (started) =>
          started.then(
            (url) => (forget(), resolve(url)),
            (error: unknown) => (forget(), reject(error)),
          );
      });
      const entry: Waiting = { key, job, lane, settle };
      waiting.push(entry);
      inFlight.set(key, { run, entry });
      // Started after the caller's own task, as a promise's callbacks are.
      if (!running)
        void Promise.resolve().then(() => {
          if (!running) void drain();
        });
      return run;
    },
  };
}
