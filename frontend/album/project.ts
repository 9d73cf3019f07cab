// Which project file is open and how its last save went, and the creation of
// a new project. Saving (the save chain, autosave, backups) builds on this.
import { create } from 'zustand';
import { dialog } from '../host';
import type { CreateAlbumOptions } from './spreadActions';
import { useAlbum } from './store';

export type SaveState = 'saved' | 'dirty' | 'saving' | 'error';

export interface ProjectStore {
  path: string | null;
  name: string;
  saveState: SaveState;
  openProject(path: string, name: string): void;
  closeProject(): void;
  setSaveState(state: SaveState): void;
}

// The last path segment without a final ".album" in any case.
export const projectNameOf = (name: string) => name.slice(name.lastIndexOf('/') + 1).replace(/\.album$/i, '');

export const useProject = create<ProjectStore>()((set) => ({
  path: null,
  name: '',
  saveState: 'saved',
  openProject: (path, name) => set({ path, name: projectNameOf(name), saveState: 'saved' }),
  closeProject: () => set({ path: null, name: '', saveState: 'saved' }),
  setSaveState: (saveState) => set({ saveState }),
}));

export const PROJECT_FILTER = { name: 'Folio Forge', extensions: ['album'] };

// An album is open when it has a project file and a size.
export const isAlbumOpen = (path: string | null, size: string | null) => path !== null && size !== null;

// Asks where the new project goes, then creates the album and opens the project.
// Resolves false when the user cancels the dialog.
export async function createAlbumFile(name: string, size: string, spreadCount = 1, options: CreateAlbumOptions = {}): Promise<boolean> {
  const base = name.trim() || 'album';
  const chosen = await dialog.save({ defaultPath: `${base}.album`, filters: [PROJECT_FILTER] });
  if (!chosen) return false;
  const path = chosen.endsWith('.album') ? chosen : `${chosen}.album`;
  useAlbum.getState().createAlbum(size, spreadCount, options);
  useProject.getState().openProject(path, base);
  return true;
}
