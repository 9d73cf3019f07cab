// Counting changes of the album: a new value in one of the fields of its
// content (`currentIndex`, the selection and the view do not count).
// Autosave and the save chain both read them from here.
import { CONTENT_FIELDS, type AlbumState } from './albumState';
import { useAlbum } from './store';

/** @internal Read by tests. */
export function isCountingChange(next: AlbumState, prev: AlbumState): boolean {
  return CONTENT_FIELDS.some((field) => next[field] !== prev[field]);
}

let revision = 0;
let quietDepth = 0;
const listeners = new Set<() => void>();

useAlbum.subscribe((next, prev) => {
  if (quietDepth > 0 || !isCountingChange(next, prev)) return;
  revision += 1;
  for (const listener of [...listeners]) listener();
});

// Raised by every counting change; a save compares it to learn whether the
// album changed while it ran.
export const albumRevision = () => revision;

export function onCountingChange(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

// Changes made inside fn (loading an album into the store, re-importing its
// photos) put nothing new into the file and do not count.
export function quietly<T>(fn: () => T): T {
  quietDepth += 1;
  try {
    return fn();
  } finally {
    quietDepth -= 1;
  }
}
