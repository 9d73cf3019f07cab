// The progress of one import, the same for the tray, a drop and the photos an
// album brings back when it opens. It serves the album the import began for
// and falls silent once another album has taken the store. Loaded and failed
// photos both move the bar; after a cancel the photos already read still come
// in but the bar and the list of failures stand still; once the import ended
// nothing of it touches the progress again, however late its events come.
import { albumSession, isAlbumSession } from '../album/albumSwitch';
import type { ImageMeta } from '../shared/records';
import { useAlbum } from '../album/store';
import { reportFailedImports } from './importNotices';
import { importCancelled, recordOfImageEvent, type ImportEvent } from './importRunner';

export interface ImportProgressOptions {
  // Where a loaded photo goes; the album's photos unless told otherwise.
  addPhoto?: (record: ImageMeta) => void;
  // The album's import flag, which the tray raises for its own imports.
  markImporting?: boolean;
  // Hears the count after "started" and after each photo.
  onCount?: (count: { done: number; total: number }) => void;
  // The import's "done" reached this album.
  onDone?: () => void;
}

export interface ImportProgress {
  // Puts the bar up before the first event: photos being staged or read.
  show(phase: 'read' | 'stage', total: number): void;
  onEvent(event: ImportEvent): void;
  // The paths of the photos that failed, in the order they were reported.
  readonly failed: readonly string[];
  // The paths of the photos that came in.
  readonly loaded: ReadonlySet<string>;
  // The end of the import however it ended: the bar and the flag come down.
  end(): void;
  // The end of an import that ran to its close: also one notice listing the
  // photos that failed, while their album is still open.
  endAndReport(): void;
}

export function trackImport(options: ImportProgressOptions = {}): ImportProgress {
  const session = albumSession();
  const failed: string[] = [];
  const loaded = new Set<string>();
  let done = 0;
  let total = 0;
  let ended = false;
  const mine = () => isAlbumSession(session);
  const addPhoto = options.addPhoto ?? ((record: ImageMeta) => useAlbum.getState().addImages([record]));

  const setBar = (phase: 'read' | 'stage') => {
    if (!ended) useAlbum.getState().setImportProgress({ phase, done, total });
  };
  const step = () => {
    done += 1;
    setBar('read');
    options.onCount?.({ done, total });
  };
  const end = () => {
    if (ended) return;
    ended = true;
    if (!mine()) return;
    const store = useAlbum.getState();
    if (options.markImporting) store.setImporting(false);
    store.setImportProgress(null);
  };

  return {
    failed,
    loaded,
    show(phase, count) {
      if (!mine()) return;
      total = count;
      if (options.markImporting && !ended) useAlbum.getState().setImporting(true);
      setBar(phase);
    },
    onEvent(event) {
      if (!mine()) return;
      if (event.kind === 'image') {
        const record = recordOfImageEvent(event);
        loaded.add(record.path);
        addPhoto(record);
        if (!importCancelled()) step();
      } else if (event.kind === 'done') {
        options.onDone?.();
        end();
      } else if (importCancelled()) {
        return;
      } else if (event.kind === 'started') {
        total = event.total;
        setBar('read');
        options.onCount?.({ done, total });
      } else if (event.kind === 'failed') {
        failed.push(event.path);
        step();
      }
    },
    end,
    endAndReport() {
      end();
      if (mine()) reportFailedImports(failed);
    },
  };
}
