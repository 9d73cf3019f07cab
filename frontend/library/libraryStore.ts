import { create } from 'zustand';
import type { LayoutEntry } from '../shared/layoutCommands';
import type { TypoEntry } from '../shared/records';

// The layouts and raw typo entries of the libraries. Other modules load this one lazily
// by its two names, so it holds nothing else.

interface LibraryState {
  /** From the store or a legacy layout library, in the order the loader delivered. */
  packLayouts: LayoutEntry[];
  /** Mine's layouts; their ids begin "me/". */
  userLayouts: LayoutEntry[];
  /** Always the user layouts followed by the pack layouts. */
  layouts: LayoutEntry[];
  /** As scanned (store or legacy typo library). */
  typos: TypoEntry[];
  setLayouts(list: LayoutEntry[]): void;
  setUserLayouts(list: LayoutEntry[]): void;
  removeLayout(id: string): void;
  setTypos(list: TypoEntry[]): void;
  removeTypo(id: string): void;
}

export const useLibrary = create<LibraryState>()((set) => ({
  packLayouts: [],
  userLayouts: [],
  layouts: [],
  typos: [],
  setLayouts: (packLayouts) => set((s) => ({ packLayouts, layouts: [...s.userLayouts, ...packLayouts] })),
  setUserLayouts: (userLayouts) => set((s) => ({ userLayouts, layouts: [...userLayouts, ...s.packLayouts] })),
  removeLayout: (id) =>
    set((s) => {
      const packLayouts = s.packLayouts.filter((l) => l.id !== id);
      const userLayouts = s.userLayouts.filter((l) => l.id !== id);
      return { packLayouts, userLayouts, layouts: [...userLayouts, ...packLayouts] };
    }),
  setTypos: (typos) => set({ typos }),
  removeTypo: (id) => set((s) => ({ typos: s.typos.filter((t) => t.id !== id) })),
}));

/** The distinct categories, sorted the page's locale's way. */
export function categoriesOf(items: readonly { category: string }[]): string[] {
  return [...new Set(items.map((item) => item.category))].sort((a, b) => a.localeCompare(b));
}
