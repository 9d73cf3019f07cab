// What the frame shows besides the album: open dialogs and views, the editor
// side's tab, the drop overlay and the panel preferences.
import { create } from 'zustand';
import { loadPanelPrefs, readSwapSides, savePanelPref, type PanelPrefs } from './panelPrefs';

/** @internal Read by tests. */
export type PropsTab = 'photos' | 'layers' | 'layout';
export type FrameDialog =
  'export' | 'autoDesign' | 'settings' | 'slideShow' | 'fullView' | 'gridView' | 'wizard' | 'hub';

// The views the program can show today.
const AVAILABLE_DIALOGS: ReadonlySet<FrameDialog> = new Set<FrameDialog>([
  'settings',
  'wizard',
  'hub',
  'autoDesign',
  'slideShow',
  'fullView',
  'gridView',
  'export',
]);

export function isDialogAvailable(dialog: FrameDialog): boolean {
  return AVAILABLE_DIALOGS.has(dialog);
}

export interface FrameState extends PanelPrefs {
  dialogs: Partial<Record<FrameDialog, boolean>>;
  propsTab: PropsTab;
  dropOverlay: boolean;
  open(dialog: FrameDialog): void;
  close(dialog: FrameDialog): void;
  toggle(dialog: FrameDialog): void;
  setPropsTab(tab: PropsTab): void;
  setDropOverlay(on: boolean): void;
  setPref<K extends keyof PanelPrefs>(key: K, value: PanelPrefs[K]): void;
  rereadSwap(): void;
}

export const useFrame = create<FrameState>()((set, get) => ({
  ...loadPanelPrefs(),
  dialogs: {},
  propsTab: 'photos',
  dropOverlay: false,
  open: (dialog) => {
    if (isDialogAvailable(dialog)) set((s) => ({ dialogs: { ...s.dialogs, [dialog]: true } }));
  },
  close: (dialog) => set((s) => ({ dialogs: { ...s.dialogs, [dialog]: false } })),
  toggle: (dialog) => (get().dialogs[dialog] ? get().close(dialog) : get().open(dialog)),
  setPropsTab: (propsTab) => set({ propsTab }),
  setDropOverlay: (dropOverlay) => {
    if (get().dropOverlay !== dropOverlay) set({ dropOverlay });
  },
  setPref: (key, value) => {
    savePanelPref(key, value);
    set({ [key]: value } as Partial<FrameState>);
  },
  rereadSwap: () => set({ swapSides: readSwapSides() }),
}));
