// The keys of the actions: the text form of a key press, how a combination is
// shown, and the combinations the user gave the configurable actions, kept in
// page storage.
import { useSyncExternalStore } from 'react';
import { KEYMAP_EVENT } from '../events';
import { pageStorage, writeStoredJson } from '../pageStorage';
import { translate } from '../translate';
import {
  actionById,
  actionsVersion,
  allActions,
  bindingOf,
  contextOf,
  setReboundKeys,
  watchActions,
  type Action,
  type ActionId,
} from './registry';

export type Keymap = Record<string, string>;

/** @internal Read by tests. */
export const KEYMAP_STORAGE_KEY = 'folioforge2.keymap';

// The actions the shortcut editor offers, in their registered order.
export const shortcutActions = (): Action[] => allActions().filter((a) => a.configurable);

export function defaultKeymap(): Keymap {
  return Object.fromEntries(shortcutActions().map((a) => [a.id, a.keys[0] ?? '']));
}

// The current combination of every configurable action.
export function currentKeymap(): Keymap {
  return Object.fromEntries(shortcutActions().map((a) => [a.id, bindingOf(a.id)]));
}

interface Owner {
  action: Action;
  // Whether the combination is a fixed key: one no user can take away.
  fixed: boolean;
}

// Who else holds a combination where the action `id` runs: another action of
// the program, its view mounted or not (every family is registered at
// start-up), or one of this action's own fixed keys.
function ownerOf(id: ActionId, combo: string, map: Keymap): Owner | undefined {
  const self = actionById(id);
  if (self?.keys.slice(1).includes(combo)) return { action: self, fixed: true };
  const where = self ? contextOf(self) : 'main';
  for (const action of allActions()) {
    if (action.id === id) continue;
    const other = contextOf(action);
    if (other !== where && other !== 'main' && where !== 'main') continue;
    const primary = action.configurable ? (map[action.id] ?? action.keys[0]) : action.keys[0];
    if (primary === combo) return { action, fixed: !action.configurable };
    if (action.keys.slice(1).includes(combo)) return { action, fixed: true };
  }
  return undefined;
}

// Defaults, then every stored text value of a known action that no other action holds.
function parseKeymap(text: string | null | undefined): Keymap {
  const map = defaultKeymap();
  if (!text) return map;
  let raw: unknown;
  try {
    raw = JSON.parse(text);
  } catch {
    return map;
  }
  if (typeof raw !== 'object' || raw === null || Array.isArray(raw)) return map;
  const known = new Map(shortcutActions().map((a) => [a.id as string, a.id]));
  for (const [name, value] of Object.entries(raw as Record<string, unknown>)) {
    const id = known.get(name);
    if (!id || typeof value !== 'string') continue;
    if (value && ownerOf(id, value, map)?.fixed) continue;
    map[id] = value;
  }
  return map;
}

/** @internal Read by tests. */
export function loadKeymap(storage: Pick<Storage, 'getItem'> | undefined = pageStorage()): Keymap {
  try {
    return parseKeymap(storage?.getItem(KEYMAP_STORAGE_KEY));
  } catch {
    return defaultKeymap();
  }
}

// Reads the stored combinations into the actions; called at start-up and when they change.
export function applyStoredKeymap(): void {
  const defaults = defaultKeymap();
  const map = loadKeymap();
  setReboundKeys(Object.fromEntries(Object.entries(map).filter(([id, combo]) => defaults[id] !== combo)));
}

export function saveKeymap(map: Keymap, storage: Pick<Storage, 'setItem'> | undefined = pageStorage()): void {
  // Kept in memory only when the storage refuses it.
  writeStoredJson(KEYMAP_STORAGE_KEY, map, storage);
  const defaults = defaultKeymap();
  setReboundKeys(Object.fromEntries(Object.entries(map).filter(([id, combo]) => defaults[id] !== combo)));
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

function withModifiers(event: KeyLike, key: string): string {
  const parts: string[] = [];
  if (event.ctrlKey || event.metaKey) parts.push('ctrl');
  if (event.altKey) parts.push('alt');
  if (event.shiftKey) parts.push('shift');
  parts.push(key);
  return parts.join('+');
}

export function comboOf(event: KeyLike): string {
  const raw = (event.key ?? '').toLowerCase();
  if (MODIFIER_KEYS.has(raw)) return '';
  return withModifiers(event, KEY_NAMES[raw.trim() === '' ? '' : raw] ?? raw);
}

// Keys read by their place on the keyboard, for layouts whose key there is another sign.
const PHYSICAL_KEYS: Readonly<Record<string, string>> = {
  Equal: '=',
  NumpadAdd: '+',
  Minus: '-',
  NumpadSubtract: '-',
  Digit0: '0',
  Numpad0: '0',
  Digit1: '1',
  Numpad1: '1',
  KeyC: 'c',
  KeyV: 'v',
};

// The combination of the key's place, when it differs from `comboOf`.
export function physicalComboOf(event: KeyLike & { code?: string }): string {
  const key = event.code ? PHYSICAL_KEYS[event.code] : undefined;
  if (!key) return '';
  const combo = withModifiers({ ...event, shiftKey: event.shiftKey && !/^[=+-]$/.test(key) }, key);
  return combo === comboOf(event) ? '' : combo;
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

const IS_MAC = detectMac();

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

// The key an action shows now, as the user reads it.
export const keyHint = (id: ActionId, mac = IS_MAC): string => formatCombo(bindingOf(id), mac);

// A label followed by the action's key in brackets, or the label alone when it has none.
export function withKeyHint(label: string, id: ActionId): string {
  const combo = bindingOf(id);
  return combo ? `${label} (${formatCombo(combo)})` : label;
}

export function actionLabel(id: ActionId): string {
  const action = actionById(id);
  return action ? translate(action.label) : id;
}

// Why a combo cannot be given to an action, or nothing when it can.
export function comboConflict(map: Keymap, id: ActionId, combo: string): string | null {
  const owner = ownerOf(id, combo, map);
  if (!owner) return null;
  const { action, fixed } = owner;
  if (!fixed)
    return translate('“{combo}” is already used by {name}.', {
      combo: formatCombo(combo),
      name: actionLabel(action.id),
    });
  return translate('{combo} is already used by {what}', { combo: formatCombo(combo), what: translate(action.label) });
}

// Re-renders a view that prints keys when a binding changes.
export function useActionKeys(): number {
  return useSyncExternalStore(watchActions, actionsVersion, actionsVersion);
}
