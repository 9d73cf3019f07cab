import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
vi.mock('../album/catalog', () => import('../album/testCatalog'));
import { peekClipboard, setClipboardData } from '../album/clipboard';
import { album, currentSpread, loadLayeredAlbum } from '../album/testSpreads';
import { setCanvasKeyStage } from '../editor/tools/canvasCommands';
import { spreadMenu, slotMenu, viewMenu, type MenuEntry, type MenuItem } from '../editor/workspace/canvasMenuEntries';
import { dispatchKey } from '../shared/actions/dispatch';
import { formatCombo, shortcutActions } from '../shared/actions/keymap';
import {
  allActions,
  bindingOf,
  bindingsOf,
  contextOf,
  registerActions,
  setReboundKeys,
} from '../shared/actions/registry';
import { registerProgramActions } from './programActions';
import { LAYER_ACTIONS } from '../editor/tools/canvasActions';
import { stripActions } from '../editor/pages/stripActions';
import { trayActions } from '../photos/trayActions';

const KEY_NAMES: Record<string, string> = {
  esc: 'Escape',
  space: ' ',
  up: 'ArrowUp',
  down: 'ArrowDown',
  left: 'ArrowLeft',
  right: 'ArrowRight',
  delete: 'Delete',
  backspace: 'Backspace',
  pagedown: 'PageDown',
  pageup: 'PageUp',
};

// The key press a combination stands for, as the web view sends it.
function pressOf(combo: string): KeyboardEvent {
  const parts = combo.endsWith('++') ? [...combo.slice(0, -2).split('+'), '+'] : combo.split('+');
  const key = parts.pop()!;
  return new KeyboardEvent('keydown', {
    key: KEY_NAMES[key] ?? key,
    ctrlKey: parts.includes('ctrl'),
    altKey: parts.includes('alt'),
    shiftKey: parts.includes('shift'),
    cancelable: true,
    bubbles: true,
  });
}

const menuRuns: string[] = [];
let unregister = () => {};
beforeAll(() => (unregister = registerProgramActions((id) => void menuRuns.push(id))));
afterAll(() => unregister());
beforeEach(() => {
  loadLayeredAlbum({ multiSel: ['s3', 'aa1'] });
  setClipboardData(null);
  setCanvasKeyStage(() => ({ W: 1000, H: 500, pad: 0 }));
});
afterEach(() => {
  setCanvasKeyStage(null);
  setReboundKeys({});
  localStorage.clear();
});

describe('the action registry', () => {
  it('runs an action for every combination the shortcut editor offers', () => {
    const silent = shortcutActions()
      .map((a) => bindingOf(a.id))
      .filter((combo) => {
        loadLayeredAlbum({ multiSel: ['s3', 'aa1'] });
        return !dispatchKey(pressOf(combo));
      });
    expect(silent).toEqual([]);
  });

  it.each([
    ['ctrl+c', () => expect(peekClipboard()).toMatchObject({ kind: 'objects' })],
    ['ctrl+g', () => expect(currentSpread().groups?.[0]?.keys).toEqual(['s3', 'aa1'])],
    ['ctrl+a', () => expect(album().multiSel.length).toBeGreaterThan(2)],
    [
      'ctrl+]',
      () => expect(currentSpread().zOrder).toEqual(['s0', 's1', 's2', 's4', 's3', 't0', 't1', 'yy1', 'aa1', 'ee1']),
    ],
    [
      'ctrl+[',
      () => expect(currentSpread().zOrder).toEqual(['s0', 's1', 's3', 's2', 's4', 't0', 'aa1', 't1', 'yy1', 'ee1']),
    ],
  ])('runs %s on the canvas', (combo, check) => {
    album().setZOrder(['s0', 's1', 's2', 's3', 's4', 't0', 't1', 'aa1', 'yy1', 'ee1']);
    album().setMultiSel(['s3', 'aa1']);
    expect(dispatchKey(pressOf(combo))).toBe(true);
    check();
  });

  it.each([
    ['ctrl+[', ['s0', 's1']],
    ['ctrl+]', ['yy1', 'ee1']],
  ])('moves the selected layers with %s together: at the edge, neither passes the other', (combo, keys) => {
    album().setMultiSel(keys);
    const before = currentSpread();
    dispatchKey(pressOf(combo));
    expect(currentSpread()).toBe(before);
  });

  it('pastes what Ctrl+C copied, and Ctrl+Alt+V pastes the style Ctrl+Alt+C copied', () => {
    dispatchKey(pressOf('ctrl+c'));
    const before = currentSpread().addedTexts.length;
    dispatchKey(pressOf('ctrl+v'));
    expect(currentSpread().addedTexts.length).toBe(before + 1);
    album().setMultiSel(['aa1']);
    dispatchKey(pressOf('ctrl+alt+c'));
    expect(album().hasLayerStyle).toBe(true);
    expect(dispatchKey(pressOf('ctrl+alt+v'))).toBe(true);
  });

  it('leaves Ctrl+C and Ctrl+A to a text field that has the focus', () => {
    const field = document.createElement('input');
    document.body.append(field);
    field.focus();
    for (const combo of ['ctrl+c', 'ctrl+v', 'ctrl+a', 'ctrl+z']) expect(dispatchKey(pressOf(combo))).toBe(false);
    // Ctrl+E opens the export even from a field.
    expect(dispatchKey(pressOf('ctrl+e'))).toBe(true);
    field.remove();
  });

  it('binds no combination to two actions in one context', () => {
    // Ctrl+A means its own thing in the tray and the strip, which register their actions while shown.
    const stop = registerActions([...trayActions(() => []), ...stripActions(() => {})]);
    const owners = new Map<string, string[]>();
    for (const action of allActions())
      for (const combo of new Set(bindingsOf(action))) {
        const at = `${contextOf(action)} ${combo}`;
        owners.set(at, [...(owners.get(at) ?? []), action.id]);
      }
    stop();
    expect([...owners].filter(([, ids]) => ids.length > 1)).toEqual([]);
    expect(['main', 'tray', 'strip'].map((where) => owners.get(`${where} ctrl+a`))).toEqual([
      ['selectAllLayers'],
      ['selectAllPhotos'],
      ['selectAllSpreads'],
    ]);
  });
});

const labels = (items: MenuItem[]) => items.filter((i): i is MenuEntry => i !== 'sep').map((i) => i.label);

describe('the keys the menus print', () => {
  // Each place that prints a key, with the action whose key it is.
  const places: [string, string, () => string[]][] = [
    ['the spread menu', 'redesign', () => labels(spreadMenu(album()))],
    ['the spread menu', 'copy', () => labels(spreadMenu(album()))],
    ['the frame menu', 'paste', () => labels(slotMenu(album(), 0))],
    ['the view menu', 'zoomFit', () => viewMenu(1).map((i) => (i as MenuEntry).kbd ?? '')],
  ];

  it.each(places)('%s shows the key of %s, and the new key once it changes', (_, id, texts) => {
    const shows = (combo: string) => texts().some((t) => t.includes(formatCombo(combo)));
    expect(shows(bindingOf(id))).toBe(true);
    const action = allActions().find((a) => a.id === id)!;
    // A rebound key for the configurable ones, another default for the fixed ones.
    let stop = () => {};
    if (action.configurable) setReboundKeys({ [id]: 'ctrl+alt+k' });
    else stop = registerActions([{ ...action, keys: ['ctrl+alt+k'] }]);
    expect(shows('ctrl+alt+k')).toBe(true);
    stop();
    registerActions(LAYER_ACTIONS.filter((a) => a.id === id));
  });
});
