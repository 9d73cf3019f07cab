// The main screen's panel preferences: widths and flags that persist across runs.
import { pageStorage, readStoredText, writeStoredText } from '../shared/pageStorage';
import { UI_EVENT } from '../shared/events';

/** @internal Read by tests. */
export const PANEL_KEYS = {
  leftW: 'folioforge2.ui.leftW',
  leftOpen: 'folioforge2.ui.leftOpen',
  propsW: 'folioforge2.ui.propsW',
  propsMin: 'folioforge2.ui.propsMin',
  swapSides: 'folioforge2.ui.swapSides',
  strip: 'folioforge2.ui.strip',
} as const;

const LIBRARY_WIDTH = { initial: 300, min: 220, max: 900 } as const;
const EDITOR_WIDTH = { initial: 240, min: 200, max: 460 } as const;

export interface PanelPrefs {
  leftW: number;
  leftOpen: boolean;
  propsW: number;
  propsMin: boolean;
  swapSides: boolean;
  strip: boolean;
}

type ReadStorage = Pick<Storage, 'getItem'> | undefined;
type WriteStorage = Pick<Storage, 'setItem'> | undefined;

const read = (storage: ReadStorage, key: string) => readStoredText(key, storage);

// The integer of the text's leading digits ("250px" → 250, "12.7" → 12).
function readStoredInt(key: string, fallback: number, storage: ReadStorage = pageStorage()): number {
  const m = /^\s*([+-]?\d+)/.exec(read(storage, key) ?? '');
  return m ? parseInt(m[1], 10) : fallback;
}

/** @internal Read by tests. */
export const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

export function loadPanelPrefs(storage: ReadStorage = pageStorage()): PanelPrefs {
  return {
    leftW: readStoredInt(PANEL_KEYS.leftW, LIBRARY_WIDTH.initial, storage),
    leftOpen: read(storage, PANEL_KEYS.leftOpen) !== '0',
    propsW: readStoredInt(PANEL_KEYS.propsW, EDITOR_WIDTH.initial, storage),
    propsMin: read(storage, PANEL_KEYS.propsMin) === '1',
    swapSides: readSwapSides(storage),
    strip: read(storage, PANEL_KEYS.strip) !== '0',
  };
}

export const readSwapSides = (storage: ReadStorage = pageStorage()) => read(storage, PANEL_KEYS.swapSides) === '1';

export function savePanelPref<K extends keyof PanelPrefs>(
  key: K,
  value: PanelPrefs[K],
  storage: WriteStorage = pageStorage(),
) {
  const text = typeof value === 'boolean' ? (value ? '1' : '0') : String(value);
  writeStoredText(PANEL_KEYS[key], text, storage);
}

// Flips the stored swap flag and tells every holder.
export function toggleSwapSides(storage: Storage | undefined = pageStorage()): boolean {
  const next = !readSwapSides(storage);
  savePanelPref('swapSides', next, storage);
  window.dispatchEvent(new Event(UI_EVENT));
  return next;
}

// A splitter drag of dx pixels: the library grows towards the centre, so with
// swapped sides a drag to the left widens it; the editor side the other way.
export const dragLibraryWidth = (width: number, dx: number, swapped: boolean) =>
  clamp(width + (swapped ? -dx : dx), LIBRARY_WIDTH.min, LIBRARY_WIDTH.max);
export const dragEditorWidth = (width: number, dx: number, swapped: boolean) =>
  clamp(width + (swapped ? dx : -dx), EDITOR_WIDTH.min, EDITOR_WIDTH.max);
