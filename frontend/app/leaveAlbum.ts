// Taking the store for another album first settles the one it holds: its
// imports stop, it is saved, or the user says to drop it.
import { albumRevision } from '../album/changes';
import { useProject } from '../album/project';
import { saveProjectNow } from '../album/saveChain';
import { dialog } from '../host';
import { cancelImport, importsRunning } from '../photos/importRunner';
import { translate } from '../shared/translate';
import { isParked } from './tabStore';

const LEAVE_SAVE_ROUNDS = 3;

// Resolves true when the store may take another album: no album is open, or
// the open one was saved on the save chain, or the user chose to drop the
// changes that could not be saved. Its imports are stopped first, so the
// save holds every photo that reached it.
export async function leaveOpenAlbum(): Promise<boolean> {
  if (importsRunning() > 0) await cancelImport();
  const { path } = useProject.getState();
  if (!path) return true;
  // A photo the stopped import had begun may land while the file is written:
  // the album is saved again until a save holds everything (a few rounds at most).
  for (let round = 0; round < LEAVE_SAVE_ROUNDS; round++) {
    const revision = albumRevision();
    if (!(await saveProjectNow())) {
      if (isParked(path)) return true;
      return dialog
        .ask(translate("Couldn't save this album. Close it anyway and lose the unsaved changes?"), { kind: 'warning' })
        .catch(() => false);
    }
    if (albumRevision() === revision) break;
  }
  return true;
}
