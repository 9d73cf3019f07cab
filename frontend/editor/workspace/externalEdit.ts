// Opens an album photo in the image editor and watches its file, so the
// canvas shows the new pixels as soon as the user saves there. One watch per
// path; a new one for the same path replaces it; each ends after 15 minutes.
import { useAlbum } from '../../album/store';
import { fileMtimeMs, openInEditor } from '../../shared/commands';
import { pollChain } from '../../shared/pollChain';

/** @internal Read by tests. */
export const POLL_MS = 1500;
/** @internal Read by tests. */
export const WATCH_LIFETIME_MS = 15 * 60 * 1000;
// Reads in a row that may fail before the watch ends: an editor that saves by
// writing a new file and renaming it leaves the path missing for a moment.
/** @internal Read by tests. */
export const MISSING_READS_TO_STOP = 3;

export interface WatchDeps {
  mtime(path: string): Promise<number>;
  open(path: string): Promise<unknown>;
  refresh(path: string): Promise<void> | void;
}

const DEFAULT_DEPS: WatchDeps = {
  mtime: fileMtimeMs,
  open: openInEditor,
  refresh: (path) => useAlbum.getState().refreshImage(path),
};

interface Watch {
  stop: () => void;
  last: number;
  failures: number;
}

const watches = new Map<string, Watch>();

/** @internal Tests read what is watched. */
export const watchedPaths = () => [...watches.keys()];

/** @internal Read by tests. */
export function stopWatch(path: string): void {
  watches.get(path)?.stop();
  watches.delete(path);
}

// Resolves once the editor was asked to open the file and the watch runs;
// rejects with the opener's error (no watch is started then).
export async function watchExternalEdit(path: string, deps: WatchDeps = DEFAULT_DEPS): Promise<void> {
  const start = await deps.mtime(path).catch(() => 0);
  await deps.open(path);
  stopWatch(path);
  const watch: Watch = { last: Number.isFinite(start) ? start : 0, failures: 0, stop: () => {} };
  watch.stop = pollChain({
    everyMs: POLL_MS,
    untilMs: Date.now() + WATCH_LIFETIME_MS,
    tick: async () => {
      let time: number;
      try {
        time = await deps.mtime(path);
      } catch {
        // A file that stays gone ends its watch quietly; nothing is refreshed.
        watch.failures += 1;
        return watch.failures < MISSING_READS_TO_STOP;
      }
      watch.failures = 0;
      if (!(time > watch.last + 1)) return;
      watch.last = time;
      void deps.refresh(path);
    },
    onEnd: () => {
      if (watches.get(path) === watch) watches.delete(path);
    },
  });
  watches.set(path, watch);
}
