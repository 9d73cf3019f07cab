// One album at a time holds the store, and work begun for an album never
// lands in the next one: each switch starts a new session, and late results
// of an older one are dropped. (Settling the open album before a switch is
// app/leaveAlbum.ts.)
import { useAlbum } from './store';

let session = 0;

export const albumSession = () => session;
export const isAlbumSession = (s: number) => s === session;

// The moment another album takes the store: what is still running for the
// old one is cut off, and its progress leaves the screen.
export function beginAlbumSession(): void {
  session += 1;
  const album = useAlbum.getState();
  if (album.importing) album.setImporting(false);
  if (album.importProgress) album.setImportProgress(null);
}
