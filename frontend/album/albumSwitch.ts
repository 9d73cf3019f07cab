// One album at a time holds the store. Taking it for another album first
// settles the one it holds (its imports stop, it is saved, or the user says
// to drop it), and work begun for an album never lands in the next one:
// each switch starts a new session, and late results of an older one are
// dropped.
import { translate } from '../app/translate';
import { dialog } from '../host';
import { cancelImport, importsRunning } from '../photos/importRunner';
import { albumRevision } from './changes';
import { useProject } from './project';
import { saveProjectNow } from './saveChain';
import { useAlbum } from './store';

let session = 0;

export const albumSession = () => session;
export const isAlbumSession = (s: number) => s === session;

// Wraps a handler of work begun now, so it stops once another album took the store.
export function forThisAlbum<A extends unknown[]>(fn: (...args: A) => void): (...args: A) => void {
  const mine = session;
  return (...args) => {
    if (mine === session) fn(...args);
  };
}

const LEAVE_SAVE_ROUNDS = 3;

// Resolves true when the store may take another album: no album is open, or
// the open one was saved on the save chain, or the user chose to drop the
// changes that could not be saved. Its imports are stopped first, so the
// save holds every photo that reached it.
export async function leaveOpenAlbum(): Promise<boolean> {
  if (importsRunning() > 0) await cancelImport();
  if (!useProject.getState().path) return true;
  // A photo the stopped import had begun may land while the file is written:
  // the album is saved again until a save holds everything (a few rounds at most).
  for (let round = 0; round < LEAVE_SAVE_ROUNDS; round++) {
    const revision = albumRevision();
    if (!(await saveProjectNow())) {
      return dialog
        .ask(translate("Couldn't save this album. Close it anyway and lose the unsaved changes?"), { kind: 'warning' })
        .catch(() => false);
    }
    if (albumRevision() === revision) break;
  }
  return true;
}

// The moment another album takes the store: what is still running for the
// old one is cut off, and its progress leaves the screen.
export function beginAlbumSession(): void {
  session += 1;
  const album = useAlbum.getState();
  if (album.importing) album.setImporting(false);
  if (album.importProgress) album.setImportProgress(null);
}
