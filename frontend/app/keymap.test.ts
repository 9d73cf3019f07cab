// @vitest-environment jsdom
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import {
  applyStoredKeymap,
  comboConflict,
  comboOf,
  defaultKeymap,
  formatCombo,
  KEYMAP_STORAGE_KEY,
  loadKeymap,
  saveKeymap,
  shortcutActions,
} from '../shared/actions/keymap';
import { actionsForKey, allActions, setReboundKeys } from '../shared/actions/registry';
import { MESSAGES_VI } from '../shared/messages.vi';
import { KEYMAP_EVENT } from '../shared/events';
import { registerProgramActions } from './programActions';

const key = (key: string, mods: Partial<Record<'ctrlKey' | 'metaKey' | 'altKey' | 'shiftKey', boolean>> = {}) => ({
  key,
  ctrlKey: false,
  metaKey: false,
  altKey: false,
  shiftKey: false,
  ...mods,
});

let unregister = () => {};
beforeAll(() => (unregister = registerProgramActions(() => {})));
afterAll(() => unregister());
afterEach(() => {
  localStorage.clear();
  setReboundKeys({});
});

describe('shortcut map', () => {
  it('has seventeen actions whose defaults are all distinct and all free', () => {
    const map = defaultKeymap();
    expect(shortcutActions()).toHaveLength(17);
    expect(new Set(Object.values(map)).size).toBe(17);
    for (const a of shortcutActions()) expect(comboConflict(map, a.id, a.keys[0])).toBeNull();
    expect(actionsForKey('ctrl+shift+s')[0]?.id).toBe('saveAs');
    expect(actionsForKey('')[0]).toBeUndefined();
  });

  it.each([
    [key('s', { ctrlKey: true }), 'ctrl+s'],
    [key('S', { metaKey: true, shiftKey: true }), 'ctrl+shift+s'],
    [key('T', { ctrlKey: true, shiftKey: true, altKey: true }), 'ctrl+alt+shift+t'],
    [key('!', { shiftKey: true }), 'shift+!'],
    [key(' '), 'space'],
    [key('Spacebar'), 'space'],
    [key('Escape'), 'esc'],
    [key('ArrowUp'), 'up'],
    [key('ArrowRight', { altKey: true }), 'alt+right'],
    [key('Control', { ctrlKey: true }), ''],
    [key('Shift', { shiftKey: true }), ''],
    [key('Meta', { metaKey: true }), ''],
  ])('turns a press into its combo text (%o → %s)', (event, combo) => {
    expect(comboOf(event)).toBe(combo);
  });

  it('reads stored entries of known actions that hold text, and nothing else', () => {
    localStorage.setItem(KEYMAP_STORAGE_KEY, JSON.stringify({ save: 'ctrl+k', bogus: 'x', undo: 5, slideShow: '' }));
    const map = loadKeymap();
    expect(map.save).toBe('ctrl+k');
    expect(map.undo).toBe('ctrl+z');
    expect(map).not.toHaveProperty('bogus');
    // An empty combo leaves the action without a key.
    expect(map.slideShow).toBe('');
    applyStoredKeymap();
    expect(actionsForKey('q')[0]).toBeUndefined();
    expect(actionsForKey('ctrl+k')[0]?.id).toBe('save');
    expect(formatCombo(map.slideShow)).toBe('—');
  });

  it.each(['not json', '[1,2]', 'null', '"ctrl+k"'])('falls back to the defaults for a stored %s', (text) => {
    localStorage.setItem(KEYMAP_STORAGE_KEY, text);
    expect(loadKeymap()).toEqual(defaultKeymap());
  });

  it('refuses stored combos the program keeps for its fixed keys and tools', () => {
    localStorage.setItem(
      KEYMAP_STORAGE_KEY,
      JSON.stringify({ save: 'ctrl+c', export: 'v', redo: 'ctrl+y', toggleStrip: 'w' }),
    );
    const map = loadKeymap();
    expect(map.save).toBe('ctrl+s');
    expect(map.export).toBe('ctrl+e');
    expect(map.redo).toBe('ctrl+shift+z');
    expect(map.toggleStrip).toBe('w');
  });

  // The canvas keys of the editor: a press of one of them, given a shortcut,
  // would run the shortcut instead of the canvas action.
  it.each([
    [' ', {}],
    [' ', { ctrlKey: true }],
    ['R', { shiftKey: true }],
    ['c', {}],
    ['r', {}],
    ['t', {}],
    ['s', {}],
    ['Delete', {}],
    ['Backspace', {}],
    ['ArrowLeft', {}],
    ['ArrowRight', { shiftKey: true }],
    ['ArrowUp', {}],
    ['ArrowDown', { shiftKey: true }],
    ['PageDown', {}],
    ['PageUp', {}],
    ['.', {}],
    [',', {}],
    ['>', { shiftKey: true }],
    ['<', { shiftKey: true }],
    ['Escape', {}],
  ] as const)('refuses the canvas key %j %j, in the editor and in the stored map', (name, mods) => {
    const combo = comboOf(key(name, mods));
    expect(comboConflict(defaultKeymap(), 'export', combo)).toMatch(/đã được dùng cho /);
    localStorage.setItem(KEYMAP_STORAGE_KEY, JSON.stringify({ export: combo }));
    expect(loadKeymap().export).toBe('ctrl+e');
  });

  it('names every action in words the table has, those of the covering views too', () => {
    const unnamed = allActions()
      .filter((a) => !(a.label in MESSAGES_VI))
      .map((a) => a.label);
    expect(unnamed).toEqual([]);
  });

  it('saves the whole map and tells every holder', () => {
    const heard = vi.fn();
    window.addEventListener(KEYMAP_EVENT, heard);
    const map = { ...defaultKeymap(), save: 'ctrl+k' };
    saveKeymap(map);
    window.removeEventListener(KEYMAP_EVENT, heard);
    expect(heard).toHaveBeenCalledTimes(1);
    expect(JSON.parse(localStorage.getItem(KEYMAP_STORAGE_KEY)!)).toEqual(map);
    expect(loadKeymap()).toEqual(map);
  });

  it('names the owner of a combo that is taken', () => {
    const map = defaultKeymap();
    expect(comboConflict(map, 'slideShow', 'f')).toBe('“F” đã được gán cho Xem toàn màn hình.');
    expect(comboConflict(map, 'slideShow', 'q')).toBeNull();
    expect(comboConflict(map, 'export', 'ctrl+c')).toBe(`Ctrl+C đã được dùng cho ${MESSAGES_VI.Copy}`);
    expect(comboConflict(map, 'export', 'n')).toMatch(/^N đã được dùng cho /);
    expect(comboConflict(map, 'export', 'ctrl+shift+c')).toBeNull();
  });

  it.each([
    ['ctrl+shift+s', false, 'Ctrl+Shift+S'],
    ['ctrl+shift+s', true, '⌘⇧S'],
    ['ctrl+alt+x', true, '⌘⌥X'],
    ['space', false, 'Space'],
    ['up', false, 'Up'],
    ['ctrl+]', false, 'Ctrl+]'],
    ['ctrl++', false, 'Ctrl++'],
    ['esc', false, 'Esc'],
    ['', false, '—'],
  ])('shows %s as the user reads it (mac %s)', (combo, mac, shown) => {
    expect(formatCombo(combo, mac)).toBe(shown);
  });
});
