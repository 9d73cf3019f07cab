// Every save of the open project file runs on one chain, one after another,
// each taking the album's text when its turn comes.
import { saveProjectFile } from '../shared/commands';
import { translate } from '../shared/translate';
import { albumRevision } from './changes';
import { albumNotice } from './notices';
import { useProject } from './project';
import { albumContentJson } from './projectFile';

let chain: Promise<boolean> = Promise.resolve(true);
let cancelPending: () => void = () => {};
// One notice per run of failures, not one per autosave.
let failureShown = false;

// Autosave hands over the way to cancel its pending timer.
export function setPendingSaveCanceller(cancel: () => void): void {
  cancelPending = cancel;
}

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

async function saveStep(): Promise<boolean> {
  const { path, setSaveState } = useProject.getState();
  if (!path) return true;
  setSaveState('saving');
  const revision = albumRevision();
  const stillOpen = () => useProject.getState().path === path;
  try {
    await saveProjectFile(path, albumContentJson());
    failureShown = false;
    // A change made while the file was written is not in it: the project stays
    // dirty, and the change's own timer saves again.
    if (stillOpen()) setSaveState(albumRevision() === revision ? 'saved' : 'dirty');
    return true;
  } catch (error) {
    if (stillOpen()) useProject.getState().setSaveState('error');
    if (!failureShown) {
      failureShown = true;
      albumNotice(translate("Couldn't save the album: {err}", { err: errorText(error) }));
    }
    return false;
  }
}

export function saveProjectNow(): Promise<boolean> {
  cancelPending();
  chain = chain.then(saveStep, saveStep);
  return chain;
}
