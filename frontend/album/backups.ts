// Five rotating backups of the open project in "Sao lưu Kalemo" beside it.
// They bypass the save chain: they write other files.
import { openProjectFile, saveProjectFile } from '../shared/commands';
import { readStoredText, writeStoredText } from '../shared/pageStorage';
import { useProject } from './project';
import { albumContentJson } from './projectFile';
import { backupPathOf } from './projectPaths';
import { useAlbum } from './store';

const BACKUP_COUNT = 5;
/** @internal Read by tests. */
export const backupIndexKey = (projectPath: string) => `folioforge2.backupIdx:${projectPath}`;

function storedIndex(projectPath: string): number {
  const value = Number.parseInt(readStoredText(backupIndexKey(projectPath)) ?? '', 10);
  if (!Number.isFinite(value)) return 0;
  return ((value % BACKUP_COUNT) + BACKUP_COUNT) % BACKUP_COUNT;
}

let running: Promise<void> | null = null;

// Writes the next backup, unless the album is exactly what the last one holds:
// an idle album would otherwise fill all five slots with one state and push
// out the older ones worth going back to.
export function writeRotatingBackup(): Promise<void> {
  running ??= writeBackup().finally(() => {
    running = null;
  });
  return running;
}

async function writeBackup(): Promise<void> {
  const path = useProject.getState().path;
  if (!path || !useAlbum.getState().size) return;
  const i = storedIndex(path);
  const text = albumContentJson();
  try {
    const last = await openProjectFile(backupPathOf(path, i === 0 ? BACKUP_COUNT : i));
    if (last === text) return;
  } catch {
    // No readable last backup: this one is written.
  }
  try {
    await saveProjectFile(backupPathOf(path, i + 1), text);
    writeStoredText(backupIndexKey(path), String((i + 1) % BACKUP_COUNT));
  } catch {
    // Backups are silent; the slot is tried again next time.
  }
}
