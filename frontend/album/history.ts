// Undo and redo by snapshot: every action replaces what it changes and keeps
// the rest, so a snapshot is a handful of references and two snapshots are
// the same album exactly when all their fields are the same objects.
import { colorDragActive, onColorDragEnd } from './colorDrag';
import { setPreferredSource } from '../templates/lookup';
import { CONTENT_FIELDS, contentOf, type AlbumContent, type AlbumState } from './albumState';
import type { ImageMeta } from '../shared/records';
import { photoChanges } from './photoActions';
import { useAlbum } from './store';

const HISTORY_LIMIT = 50;
/** @internal Read by tests. */
export const MERGE_WINDOW_MS = 350;

// A step of the history is the album's content; the spread in view is not undone.
type AlbumSnapshot = AlbumContent;

interface AlbumHistory {
  past: AlbumSnapshot[];
  future: AlbumSnapshot[];
  stable: AlbumSnapshot | null;
  lastPush: number;
  restoring: boolean;
  unsub: (() => void) | null;
}

// Kept on the global object so a reloaded module finds the same history.
const holder = globalThis as typeof globalThis & { __albumHistory?: AlbumHistory };
const history: AlbumHistory = (holder.__albumHistory ??= {
  past: [],
  future: [],
  stable: null,
  lastPush: 0,
  restoring: false,
  unsub: null,
});

const snapshotOf = (state: AlbumState): AlbumSnapshot => contentOf(state);

const sameSnapshot = (a: AlbumSnapshot | null, b: AlbumSnapshot) => !!a && CONTENT_FIELDS.every((f) => a[f] === b[f]);

function pushPast(snapshot: AlbumSnapshot): void {
  history.past.push(snapshot);
  if (history.past.length > HISTORY_LIMIT) history.past.splice(0, history.past.length - HISTORY_LIMIT);
}

function record(): void {
  if (history.restoring || colorDragActive()) return;
  const current = snapshotOf(useAlbum.getState());
  if (sameSnapshot(history.stable, current)) return;
  const now = Date.now();
  if (now - history.lastPush > MERGE_WINDOW_MS) {
    if (history.stable) pushPast(history.stable);
    history.future = [];
  }
  history.lastPush = now;
  history.stable = current;
}

export function installUndoHistory(): () => void {
  history.unsub?.();
  if (!history.stable) history.stable = snapshotOf(useAlbum.getState());
  const stopStore = useAlbum.subscribe(record);
  const stopDrag = onColorDragEnd(record);
  const stop = () => {
    stopStore();
    stopDrag();
    if (history.unsub === stop) history.unsub = null;
  };
  history.unsub = stop;
  return stop;
}

export function clearUndoHistory(): void {
  history.past = [];
  history.future = [];
  history.stable = snapshotOf(useAlbum.getState());
  history.lastPush = 0;
}

function restore(snapshot: AlbumSnapshot): void {
  history.restoring = true;
  try {
    setPreferredSource(snapshot.settings.layoutSource);
    // Straight into the store: the update rules would compare the restored
    // spreads with the ones being replaced and could alter them.
    useAlbum.setState((s) => ({
      ...snapshot,
      currentIndex: snapshot.spreads.length ? Math.max(0, Math.min(s.currentIndex, snapshot.spreads.length - 1)) : 0,
      selectedSlot: null,
      selectedText: null,
      selectedTypo: null,
      selectedElement: null,
      cropSlot: null,
      previewTemplateId: null,
      multiSel: [],
    }));
    history.stable = snapshot;
    // The next change is a step of its own and ends the redo list, however soon it comes.
    history.lastPush = 0;
  } finally {
    history.restoring = false;
  }
}

export function undoAlbum(): boolean {
  const snapshot = history.past.pop();
  if (!snapshot) return false;
  history.future.push(snapshotOf(useAlbum.getState()));
  restore(snapshot);
  return true;
}

export function redoAlbum(): boolean {
  const snapshot = history.future.pop();
  if (!snapshot) return false;
  pushPast(snapshotOf(useAlbum.getState()));
  restore(snapshot);
  return true;
}

// Photos that come back while an album opens belong to the album as it was
// loaded, not to a step of its history: every snapshot gets them too, so an
// undo never takes them away and the next save still writes their paths.
export function addLoadedImages(records: readonly ImageMeta[]): void {
  const before = snapshotOf(useAlbum.getState());
  history.restoring = true;
  try {
    useAlbum.getState().addImages(records);
  } finally {
    history.restoring = false;
  }
  const after = snapshotOf(useAlbum.getState());
  if (after.images === before.images) return;
  const withRecords = (s: AlbumSnapshot): AlbumSnapshot => {
    const images = photoChanges.addImages(s as AlbumState, records)?.images;
    return images ? { ...s, images } : s;
  };
  history.past = history.past.map(withRecords);
  history.future = history.future.map(withRecords);
  // The recorder compares with `stable` by identity: when it was the album
  // just now, it is the album with the photos.
  history.stable = !history.stable || sameSnapshot(history.stable, before) ? after : withRecords(history.stable);
}

/** @internal Tests read the history through it. */
export const canUndo = () => history.past.length > 0;
