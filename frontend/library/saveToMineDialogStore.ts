import { create } from 'zustand';

// Whether the save-to-Mine dialog is open, and the one target it is bound to
// when the library panel opened it for a typo or a layout subfolder. The
// dialog itself belongs to the editor; this store sits low enough that the
// panel, the canvas and the layout bar can all open it.

export type SaveToMineQuick = { kind: 'typo' } | { kind: 'layout'; sub: string };

interface SaveToMineDialogState {
  open: boolean;
  quick: SaveToMineQuick | null;
  show(quick?: SaveToMineQuick): void;
  close(): void;
}

export const useSaveToMineDialog = create<SaveToMineDialogState>()((set) => ({
  open: false,
  quick: null,
  show: (quick) => set({ open: true, quick: quick ?? null }),
  close: () => set({ open: false, quick: null }),
}));
