// Autosave: 1.5 s after the last counting change of the open album it is
// saved on the chain; every five minutes a rotating backup is written.
import { colorDragActive, onColorDragEnd } from './colorDrag';
import { writeRotatingBackup } from './backups';
import { onCountingChange } from './changes';
import { useProject } from './project';
import { saveProjectNow, setPendingSaveCanceller } from './saveChain';

const AUTOSAVE_DELAY_MS = 1_500;
const BACKUP_INTERVAL_MS = 300_000;

let timer: ReturnType<typeof setTimeout> | null = null;

function cancelPendingAutosave(): void {
  if (timer !== null) clearTimeout(timer);
  timer = null;
}

function scheduleSave(): void {
  const project = useProject.getState();
  if (!project.path) return;
  project.setSaveState('dirty');
  cancelPendingAutosave();
  timer = setTimeout(() => {
    timer = null;
    void saveProjectNow();
  }, AUTOSAVE_DELAY_MS);
}

export function installAutosave(): () => void {
  setPendingSaveCanceller(cancelPendingAutosave);
  // A change in the middle of a gesture waits for its end, so a whole drag is one save.
  let heldBack = false;
  const stopChanges = onCountingChange(() => {
    if (colorDragActive()) heldBack = true;
    else scheduleSave();
  });
  const stopDragEnd = onColorDragEnd(() => {
    if (!heldBack) return;
    heldBack = false;
    scheduleSave();
  });
  const backups = setInterval(() => void writeRotatingBackup(), BACKUP_INTERVAL_MS);
  return () => {
    stopChanges();
    stopDragEnd();
    cancelPendingAutosave();
    clearInterval(backups);
  };
}
