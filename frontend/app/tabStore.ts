// The open albums' tabs: which is active, and the parked albums of the others.
import { create } from 'zustand';
import type { PersistedAlbum } from '../album/albumState';
import type { ImageMeta } from '../shared/records';

export interface ParkedAlbum extends PersistedAlbum {
  images: ImageMeta[];
  missingPhotos: string[];
  missingFonts: string[];
}

export interface AlbumTab {
  id: string;
  path: string;
  name: string;
  size: string | null;
  parked: ParkedAlbum | null;
  // Parked after a save that failed or missed a change: only its snapshot holds the changes.
  unsaved?: boolean;
}

interface AlbumTabsState {
  tabs: AlbumTab[];
  activeId: string | null;
  add(tab: AlbumTab): void;
  setActive(id: string | null): void;
  park(id: string, parked: ParkedAlbum | null, unsaved?: boolean): void;
  rename(id: string, name: string, size: string | null): void;
  // The tab's album now lives in another file (a saved copy).
  move(id: string, path: string): void;
  remove(id: string): void;
}

const changeTab = (tabs: AlbumTab[], id: string, change: Partial<AlbumTab>) =>
  tabs.map((t) => (t.id === id ? { ...t, ...change } : t));

export const useAlbumTabs = create<AlbumTabsState>()((set) => ({
  tabs: [],
  activeId: null,
  add: (tab) => set((s) => ({ tabs: [...s.tabs, tab] })),
  setActive: (activeId) => set({ activeId }),
  park: (id, parked, unsaved = false) => set((s) => ({ tabs: changeTab(s.tabs, id, { parked, unsaved }) })),
  rename: (id, name, size) => set((s) => ({ tabs: changeTab(s.tabs, id, { name, size }) })),
  move: (id, path) => set((s) => ({ tabs: changeTab(s.tabs, id, { path }) })),
  remove: (id) =>
    set((s) => ({ tabs: s.tabs.filter((t) => t.id !== id), activeId: s.activeId === id ? null : s.activeId })),
}));

// True when the open project sits parked in its tab: its snapshot holds
// whatever its file lacks, so letting it go loses nothing.
export function isParked(path: string | null): boolean {
  return path !== null && useAlbumTabs.getState().tabs.some((t) => t.path === path && t.parked !== null);
}

export const hasUnsavedParked = () => useAlbumTabs.getState().tabs.some((t) => t.unsaved && t.parked !== null);

// For tests: no tabs.
/** @internal Tests start from no tabs. */
export function resetAlbumTabs(): void {
  useAlbumTabs.setState({ tabs: [], activeId: null });
}
