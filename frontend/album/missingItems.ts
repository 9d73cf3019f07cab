import { create } from 'zustand';

// What the open album lacks, shown by the health banner. `pendingPhotos` are
// the stored paths of an album being opened that the import has not reported
// yet: they are written back like missing ones, so a save in the middle of an
// open never drops photos from the file.
export interface MissingItemsState {
  missingPhotos: string[];
  missingFonts: string[];
  pendingPhotos: string[];
  relinking: boolean;
  setMissingPhotos(list: string[]): void;
  setMissingFonts(list: string[]): void;
  setPendingPhotos(list: string[]): void;
  setRelinking(on: boolean): void;
  clear(): void;
}

export const useMissingItems = create<MissingItemsState>()((set) => ({
  missingPhotos: [],
  missingFonts: [],
  pendingPhotos: [],
  relinking: false,
  setMissingPhotos: (missingPhotos) => set({ missingPhotos }),
  setMissingFonts: (missingFonts) => set({ missingFonts }),
  setPendingPhotos: (pendingPhotos) => set({ pendingPhotos }),
  setRelinking: (relinking) => set({ relinking }),
  clear: () => set({ missingPhotos: [], missingFonts: [], pendingPhotos: [], relinking: false }),
}));
