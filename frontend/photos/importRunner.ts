// The page side of photo imports: one runner that starts an import command
// with a progress channel and waits for its "done", and the page's import
// generation that tells handlers whether the user cancelled.
import { cancelImport as cancelImportCommand } from '../shared/commands';
import type { ImageMeta } from '../shared/records';
import { Channel, invoke } from '../host';

// One message of an import's channel.
export type ImportEvent =
  | { kind: 'started'; total: number }
  | ({ kind: 'image' } & ImageMeta)
  | { kind: 'failed'; path: string; error: string }
  | { kind: 'done'; ok: number; failed: number };

// The record an "image" event carries: the event without its tag.
export function recordOfImageEvent(event: Extract<ImportEvent, { kind: 'image' }>): ImageMeta {
  const { kind: _kind, ...record } = event;
  return record;
}

// Without an event for this long the import counts as finished.
/** @internal Read by tests. */
export const IMPORT_IDLE_MS = 20_000;

let importGeneration = 0;
let importStartMark = 0;
let running = 0;

// Imports whose command or wait has not ended yet.
export const importsRunning = () => running;

// For the drop import, which starts its own imports.
export function markImportStart(): void {
  importStartMark = importGeneration;
}

// True once the user cancelled after the most recent import began.
export const importCancelled = () => importGeneration !== importStartMark;

export async function cancelImport(): Promise<void> {
  importGeneration += 1;
  try {
    await cancelImportCommand();
  } catch {
    // The page's own mark is what handlers read.
  }
}

function runImportCommand(
  command: string,
  args: Record<string, unknown>,
  onEvent: (event: ImportEvent) => void,
): Promise<void> {
  markImportStart();
  running += 1;
  const ended = () => void (running -= 1);
  const run = new Promise<void>((resolve, reject) => {
    let finished = false;
    let returned = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const stopTimer = () => {
      if (timer !== undefined) clearTimeout(timer);
      timer = undefined;
    };
    let doneSeen = false;
    // Once "done" came and the command returned nothing more arrives.
    const closeWhenComplete = () => {
      if (doneSeen && returned) channel.close();
    };
    const finish = () => {
      finished = true;
      stopTimer();
      if (returned) resolve();
    };
    // Runs from the first message or the command's return on; while the
    // command runs silently the runner waits for it without limit.
    const restartTimer = () => {
      stopTimer();
      if (!finished) timer = setTimeout(finish, IMPORT_IDLE_MS);
    };
    // Events that arrive after the wait ended still reach the handler.
    const channel = new Channel<ImportEvent>((event) => {
      restartTimer();
      onEvent(event);
      if (event?.kind === 'done') {
        doneSeen = true;
        finish();
        closeWhenComplete();
      }
    });
    invoke<null>(command, { ...args, onEvent: channel }).then(
      () => {
        returned = true;
        closeWhenComplete();
        if (finished) resolve();
        else restartTimer();
      },
      (error: unknown) => {
        finished = true;
        stopTimer();
        channel.close();
        reject(error);
      },
    );
  });
  run.then(ended, ended);
  return run;
}

export const importFiles = (paths: readonly string[], onEvent: (event: ImportEvent) => void) =>
  runImportCommand('import_files', { paths }, onEvent);

export const importFolder = (path: string, onEvent: (event: ImportEvent) => void) =>
  runImportCommand('import_folder', { path }, onEvent);
