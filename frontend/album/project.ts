import { create } from 'zustand';
import { projectNameOf } from './projectPaths';

export type SaveState = 'saved' | 'dirty' | 'saving' | 'error';

// Which project file is open and how its last save went.
export interface ProjectState {
  path: string | null;
  name: string;
  saveState: SaveState;
  openProject(path: string, name: string): void;
  closeProject(): void;
  setSaveState(state: SaveState): void;
}

export const useProject = create<ProjectState>()((set) => ({
  path: null,
  name: '',
  saveState: 'saved',
  openProject: (path, name) => set({ path, name: projectNameOf(name), saveState: 'saved' }),
  closeProject: () => set({ path: null, name: '', saveState: 'saved' }),
  setSaveState: (saveState) => set({ saveState }),
}));
