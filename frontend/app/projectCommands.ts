// The project-file side of the frame: the menu effects of the File menu,
// undo and redo, going home, the start-up album, and what runs for the
// page's lifetime (undo recorder, autosave with backups, saving before close).
import { beginAlbumSession } from '../album/albumSwitch';
import { leaveOpenAlbum } from './leaveAlbum';
import { installAutosave } from '../album/autosave';
import { clearUndoHistory, installUndoHistory, redoAlbum, undoAlbum } from '../album/history';
import { useMissingItems } from '../album/missingItems';
import { albumNotice } from '../album/notices';
import { saveAlbumCopy } from './openAlbum';
import { closeTab, installTabRegistry, openProjectInTab } from './albumTabs';
import { useAlbumTabs } from './tabStore';
import { useProject } from '../album/project';
import { syncRecentMenu } from '../album/recents';
import { saveProjectNow } from '../album/saveChain';
import { useAlbum } from '../album/store';
import { installCloseHandler } from './closeHandler';
import { packageProject } from './packageProject';
import { isEditableTarget } from '../shared/focus';
import { translate } from '../shared/translate';

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

export function reportOpenFailure(error: unknown): void {
  alert(`${translate("Couldn't open project:")} ${errorText(error)}`);
}

async function openProjectFromMenu(path?: string): Promise<void> {
  try {
    await openProjectInTab(path);
  } catch (error) {
    reportOpenFailure(error);
  }
}

// Home: the active tab closes, which saves it first and asks before an album
// that could not be saved is dropped; its neighbour, if any, comes to the front.
async function goHome(): Promise<void> {
  const { activeId } = useAlbumTabs.getState();
  if (activeId) return closeTab(activeId);
  if (!(await leaveOpenAlbum())) return;
  beginAlbumSession();
  useProject.getState().closeProject();
  useAlbum.getState().resetAlbum();
  useMissingItems.getState().clear();
  clearUndoHistory();
}

const inTextField = () => isEditableTarget(document.activeElement);

// Save asked for by the user: without an album there is nothing to write,
// and saying so beats a key that seems to do nothing.
async function saveFromMenu(): Promise<boolean> {
  if (!useProject.getState().path) {
    albumNotice(translate('No album is open. Create or open an album first.'));
    return false;
  }
  return saveProjectNow();
}

export const projectMenuEffects = {
  app_undo: () => (inTextField() ? void document.execCommand('undo') : void undoAlbum()),
  app_redo: () => (inTextField() ? void document.execCommand('redo') : void redoAlbum()),
  app_home: () => goHome(),
  file_open: () => openProjectFromMenu(),
  recent: (path: string) => openProjectFromMenu(path),
  file_save: () => saveFromMenu(),
  file_package: () => packageProject().catch((error: unknown) => alert(errorText(error))),
  file_save_as: async () => {
    try {
      await saveAlbumCopy();
    } catch (error) {
      alert(`${translate('Save copy error:')} ${errorText(error)}`);
    }
  },
};

export function installProjectFiles(): () => void {
  const stops = [installUndoHistory(), installAutosave(), installCloseHandler(), installTabRegistry()];
  syncRecentMenu();
  return () => stops.forEach((stop) => stop());
}
