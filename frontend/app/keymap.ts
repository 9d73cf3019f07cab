// The configurable keyboard shortcuts: actions with their default combos, the
// text form of a key press, the stored map and how combos are shown.
import { pageStorage, writeStoredJson } from '../shared/pageStorage';
import { translate } from '../shared/translate';

export const SHORTCUT_ACTIONS = [
  { id: 'slideShow', label: 'Slide Show', combo: 'q' },
  { id: 'fullView', label: 'Full screen view', combo: 'f' },
  { id: 'gridView', label: 'Grid view', combo: 'g' },
  { id: 'toggleStrip', label: 'Toggle pages strip', combo: 'a' },
  { id: 'export', label: 'Export album', combo: 'ctrl+e' },
  { id: 'autoDesign', label: 'Auto design', combo: 'ctrl+d' },
  { id: 'redesign', label: 'Redesign spread', combo: 'ctrl+shift+d' },
  { id: 'bringForward', label: 'Bring layer forward', combo: 'ctrl+]' },
  { id: 'sendBackward', label: 'Send layer backward', combo: 'ctrl+[' },
  { id: 'undo', label: 'Undo', combo: 'ctrl+z' },
  { id: 'redo', label: 'Redo', combo: 'ctrl+shift+z' },
  { id: 'save', label: 'Save', combo: 'ctrl+s' },
  { id: 'saveAs', label: 'Save as…', combo: 'ctrl+shift+s' },
  { id: 'swapSides', label: 'Swap library & editor panels', combo: 'ctrl+shift+t' },
  { id: 'toggleLibrary', label: 'Toggle library panel', combo: 'ctrl+t' },
  { id: 'toggleProps', label: 'Toggle editor panel', combo: 'ctrl+b' },
  { id: 'addSpread', label: 'Add spread', combo: 'ctrl+shift+p' },
] as const;

export type ShortcutAction = (typeof SHORTCUT_ACTIONS)[number]['id'];
export type Keymap = Record<ShortcutAction, string>;

export const KEYMAP_STORAGE_KEY = 'folioforge2.keymap';
export const KEYMAP_EVENT = 'folioforge:keymap';

const ACTION_IDS = new Set<string>(SHORTCUT_ACTIONS.map((a) => a.id));

export function defaultKeymap(): Keymap {
  return Object.fromEntries(SHORTCUT_ACTIONS.map((a) => [a.id, a.combo])) as Keymap;
}

// Combos the program already gives a fixed meaning: the Ctrl keys of the frame
// and the canvas tool letters. A shortcut on one of them would take the key
// away from its owner (actions are looked up first), so they are refused.
export const RESERVED_COMBOS: Readonly<Record<string, string>> = {
  'ctrl+c': 'Copy',
  'ctrl+v': 'Paste',
  'ctrl+a': 'Select all',
  'ctrl+g': 'Group',
  'ctrl+alt+c': 'Copy layer style',
  'ctrl+alt+v': 'Paste layer style',
  'ctrl+y': 'Redo',
  'ctrl+h': 'Show bleed',
  'ctrl+r': 'Rulers',
  'ctrl+p': 'Print',
  'ctrl+n': 'New album',
  'ctrl+o': 'Open album',
  'ctrl+=': 'Zoom in',
  'ctrl++': 'Zoom in',
  'ctrl+-': 'Zoom out',
  'ctrl+0': 'Fit to screen',
  'ctrl+1': '100%',
  v: 'Select (V)',
  n: 'Add a photo frame (N) — keeps the current design',
  u: 'Shape tool',
  'shift+u': 'Shape tool',
  h: 'Hand — drag to pan the view (H)',
  p: 'Loupe',
  z: 'Zoom-in',
  'shift+z': 'Zoom-out',
  // The other keys of the canvas.
  space: 'Change layout',
  'ctrl+space': 'Previous layout',
  'shift+r': 'Rotate photo 90° in frame',
  c: 'Crop photo',
  r: 'Shuffle photos',
  t: 'New text',
  s: 'Swap photo… (S)',
  delete: 'Delete',
  backspace: 'Delete',
  up: 'Nudge the selection',
  down: 'Nudge the selection',
  left: 'Nudge the selection',
  right: 'Nudge the selection',
  'shift+up': 'Nudge the selection',
  'shift+down': 'Nudge the selection',
  'shift+left': 'Nudge the selection',
  'shift+right': 'Nudge the selection',
  pagedown: 'Next spread',
  '.': 'Next spread',
  '>': 'Next spread',
  'shift+>': 'Next spread',
  pageup: 'Previous spread',
  ',': 'Previous spread',
  '<': 'Previous spread',
  'shift+<': 'Previous spread',
  esc: 'Cancel',
};

export function reservedUse(combo: string): string | undefined {
  return Object.prototype.hasOwnProperty.call(RESERVED_COMBOS, combo) ? RESERVED_COMBOS[combo] : undefined;
}

// Defaults, then every stored text value of a known action that is not reserved.
export function parseKeymap(text: string | null | undefined): Keymap {
  const map = defaultKeymap();
  if (!text) return map;
  let raw: unknown;
  try {
    raw = JSON.parse(text);
  } catch {
    return map;
  }
  if (typeof raw !== 'object' || raw === null || Array.isArray(raw)) return map;
  for (const [id, value] of Object.entries(raw as Record<string, unknown>)) {
    if (!ACTION_IDS.has(id) || typeof value !== 'string' || reservedUse(value)) continue;
    map[id as ShortcutAction] = value;
  }
  return map;
}

export function loadKeymap(storage: Pick<Storage, 'getItem'> | undefined = pageStorage()): Keymap {
  try {
    return parseKeymap(storage?.getItem(KEYMAP_STORAGE_KEY));
  } catch {
    return defaultKeymap();
  }
}

export function saveKeymap(map: Keymap, storage: Pick<Storage, 'setItem'> | undefined = pageStorage()): void {
  // Kept in memory only when the storage refuses it.
  writeStoredJson(KEYMAP_STORAGE_KEY, map, storage);
  try {
    window.dispatchEvent(new Event(KEYMAP_EVENT));
  } catch {
    // No window to tell.
  }
}

const KEY_NAMES: Readonly<Record<string, string>> = {
  '': 'space',
  ' ': 'space',
  spacebar: 'space',
  escape: 'esc',
  arrowup: 'up',
  arrowdown: 'down',
  arrowleft: 'left',
  arrowright: 'right',
};
const MODIFIER_KEYS = new Set(['control', 'meta', 'shift', 'alt', 'os']);

type KeyLike = Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'altKey' | 'shiftKey'>;

export function comboOf(event: KeyLike): string {
  const raw = (event.key ?? '').toLowerCase();
  if (MODIFIER_KEYS.has(raw)) return '';
  const key = KEY_NAMES[raw.trim() === '' ? '' : raw] ?? raw;
  const parts: string[] = [];
  if (event.ctrlKey || event.metaKey) parts.push('ctrl');
  if (event.altKey) parts.push('alt');
  if (event.shiftKey) parts.push('shift');
  parts.push(key);
  return parts.join('+');
}

export function actionForCombo(map: Keymap, combo: string): ShortcutAction | undefined {
  if (!combo) return undefined;
  return SHORTCUT_ACTIONS.find((a) => map[a.id] === combo)?.id;
}

function detectMac(): boolean {
  try {
    const nav = globalThis.navigator;
    const text = nav?.platform || nav?.userAgent || '';
    return /Mac|iPhone|iPad|iPod/i.test(text);
  } catch {
    return false;
  }
}

export const IS_MAC = detectMac();

const MAC_MODIFIERS: Readonly<Record<string, string>> = { ctrl: '⌘', shift: '⇧', alt: '⌥' };
const PC_MODIFIERS: Readonly<Record<string, string>> = { ctrl: 'Ctrl', shift: 'Shift', alt: 'Alt' };

function showKey(word: string): string {
  if (word === 'esc') return 'Esc';
  if ([...word].length === 1) return word.toUpperCase();
  return word.charAt(0).toUpperCase() + word.slice(1);
}

export function formatCombo(combo: string, mac = IS_MAC): string {
  if (!combo) return '—';
  // "ctrl++": the key itself is the plus sign.
  const parts = combo.endsWith('++') ? [...combo.slice(0, -2).split('+'), '+'] : combo.split('+');
  const key = parts.pop() ?? '';
  const names = mac ? MAC_MODIFIERS : PC_MODIFIERS;
  const shown = [...parts.map((m) => names[m] ?? showKey(m)), showKey(key)];
  return shown.join(mac ? '' : '+');
}

export function actionLabel(id: ShortcutAction): string {
  const action = SHORTCUT_ACTIONS.find((a) => a.id === id);
  return action ? translate(action.label) : id;
}

// Why a combo cannot be given to an action, or nothing when it can.
export function comboConflict(map: Keymap, id: ShortcutAction, combo: string): string | null {
  const owner = SHORTCUT_ACTIONS.find((a) => a.id !== id && map[a.id] === combo);
  if (owner)
    return translate('“{combo}” is already used by {name}.', {
      combo: formatCombo(combo),
      name: actionLabel(owner.id),
    });
  const fixed = reservedUse(combo);
  if (fixed)
    return translate('{combo} is already used by {what}', { combo: formatCombo(combo), what: translate(fixed) });
  return null;
}
