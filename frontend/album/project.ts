import { create } from 'zustand';
import { projectNameOf } from './projectPaths';

export type SaveState = 'saved' | 'dirty' | 'saving' | 'error';

// Which project file is open and how its last save went.
export interface ProjectStore {
  path: string | null;
  name: string;
  saveState: SaveState;
  openProject(path: string, name: string): void;
  closeProject(): void;
  setSaveState(state: SaveState): void;
}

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
