// @vitest-environment jsdom
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
vi.mock('../album/catalog', () => import('../album/testCatalog'));
import { peekClipboard, setClipboardData } from '../album/clipboard';
import { album, currentSpread, layeredSpread, loadLayeredAlbum, testPhoto } from '../album/testSpreads';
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
  showCoveringView,
  type ActionId,
  type CoveringContext,
} from '../shared/actions/registry';
import { registerProgramActions } from './programActions';
import { stripMount } from '../editor/pages/stripActions';
import { trayMount, type PhotoViewing } from '../photos/trayActions';
import { slideShowMount, spreadGridMount } from '../editor/pages/slideShowActions';
import { compareMount, viewerMount, type ViewerHooks } from '../photos/viewerActions';
import { KEY_CONTEXT_ATTRIBUTE } from '../shared/actions/dispatch';
import { useAlbum } from '../album/store';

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
  home: 'Home',
  end: 'End',
  enter: 'Enter',
};

// A covering view shown over the window, with the hooks it attaches; the
// returned function takes both away.
function cover(context: CoveringContext, attach: () => () => void = () => () => {}): () => void {
  const detach = attach();
  const hide = showCoveringView(context);
  return () => {
    hide();
    detach();
  };
}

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
    // The covering views' keys, registered too, take nothing from the editor.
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
    // Ctrl+A and Delete mean their own things in the tray and the strip, Esc in each covering view.
    const owners = new Map<string, string[]>();
    for (const action of allActions())
      for (const combo of new Set(bindingsOf(action))) {
        const at = `${contextOf(action)} ${combo}`;
        owners.set(at, [...(owners.get(at) ?? []), action.id]);
      }
    expect([...owners].filter(([, ids]) => ids.length > 1)).toEqual([]);
    expect(['main', 'tray', 'strip'].map((where) => owners.get(`${where} ctrl+a`))).toEqual([
      ['selectAllLayers'],
      ['selectAllPhotos'],
      ['selectAllSpreads'],
    ]);
    expect(['main', 'tray', 'strip'].map((where) => owners.get(`${where} delete`))).toEqual([
      ['deleteSelection'],
      ['removePhotos'],
      ['deleteSpreads'],
    ]);
    expect(
      ['slideShow', 'spreadGrid', 'photoViewer', 'photoCompare'].map((where) => owners.get(`${where} esc`)),
    ).toEqual([['slideShowClose'], ['spreadGridClose'], ['viewerClose'], ['compareClose']]);
  });

  it('tries every action bound to a combination, the one the user gave it first', () => {
    // Save given Ctrl+E (a map stored before the two met): the rebound one runs, not the export.
    setReboundKeys({ save: 'ctrl+e' });
    menuRuns.length = 0;
    expect(dispatchKey(pressOf('ctrl+e'))).toBe(true);
    expect(menuRuns).toEqual(['file_save']);
  });
});

// Keys pressed where a part of the window with a context of its own has the focus.
function inContext(context: string): () => void {
  const part = document.createElement('div');
  part.setAttribute(KEY_CONTEXT_ATTRIBUTE, context);
  part.tabIndex = 0;
  document.body.append(part);
  part.focus();
  return () => part.remove();
}

describe('the keys of the photo tray', () => {
  const opened: PhotoViewing[] = [];
  let stop = () => {};
  beforeEach(() => {
    opened.length = 0;
    stop = trayMount.attach({ visible: () => album().images, open: (v) => void opened.push(v) });
    // Two photos not placed yet.
    useAlbum.setState({ images: [...album().images, testPhoto('p5'), testPhoto('p6')] });
    album().clearSelection();
    album().setSelectedPhotos(['p5', 'p6']);
  });
  afterEach(() => stop());

  const meta = (id: string) => album().photoMeta[id] ?? {};
  it.each([
    ['4', () => expect([meta('p5').rating, meta('p6').rating]).toEqual([4, 4])],
    ['7', () => expect(meta('p6').label).toBe(2)],
    ['x', () => expect([meta('p5').rejected, album().selectedPhotos]).toEqual([true, []])],
    ['enter', () => expect(currentSpread().imageIds).toEqual(expect.arrayContaining(['p5', 'p6']))],
    ['e', () => expect(opened).toEqual([{ kind: 'compare', ids: ['p5', 'p6'] }])],
  ])('runs %s on the selected photos where the keys go to the tray', (combo, check) => {
    const leave = inContext('tray');
    expect(dispatchKey(pressOf(combo))).toBe(true);
    leave();
    check();
  });

  it('marks no photo with a key meant for the editor, nor while the tray is not shown', () => {
    const taken = ['4', '7', 'x', 'e'].filter((combo) => dispatchKey(pressOf(combo)));
    stop();
    const leave = inContext('tray');
    const unmounted = ['4', '7', 'x', 'e', 'enter'].filter((combo) => dispatchKey(pressOf(combo)));
    leave();
    expect([taken, unmounted, meta('p5'), opened]).toEqual([[], [], {}, []]);
  });

  it('opens the viewer at the one selected photo, among the photos the tray shows', () => {
    album().setSelectedPhotos(['p3']);
    const leave = inContext('tray');
    dispatchKey(pressOf('shift+e'));
    leave();
    expect(opened).toEqual([{ kind: 'view', ids: ['p1', 'p2', 'p3', 'p4', 'p5', 'p6'], start: 'p3' }]);
  });

  it('lets the keys go on while no photo is selected', () => {
    album().setSelectedPhotos([]);
    const leave = inContext('tray');
    expect(['4', 'x', 'e'].filter((combo) => dispatchKey(pressOf(combo)))).toEqual([]);
    leave();
  });

  it('removes the selected photos with Delete in the tray, and leaves them to a Delete meant for the canvas', () => {
    dispatchKey(pressOf('delete'));
    expect(album().images).toHaveLength(6);
    const leave = inContext('tray');
    dispatchKey(pressOf('delete'));
    leave();
    expect(album().images.map((p) => p.id)).toEqual(['p1', 'p2', 'p3', 'p4']);
  });

  it('deletes the selected layer with Delete in the tray when the editor has one', () => {
    album().selectElement('e1');
    const leave = inContext('tray');
    expect(dispatchKey(pressOf('delete'))).toBe(true);
    leave();
    expect(currentSpread().elements?.map((e) => e.id)).toEqual([]);
    expect(album().images).toHaveLength(6);
  });
});

describe('the keys of the pages strip', () => {
  let selected = new Set<number>();
  let stop = () => {};
  beforeEach(() => {
    useAlbum.setState({ spreads: [...album().spreads, layeredSpread('C'), layeredSpread('D')] });
    album().clearSelection();
    selected = new Set();
    stop = stripMount.attach({ selected: () => selected, select: (s) => void (selected = s) });
  });
  afterEach(() => stop());

  it('selects every spread with Ctrl+A and deletes the selected ones with Delete, after the question', async () => {
    const ask = vi.spyOn(window, 'confirm').mockReturnValue(true);
    const leave = inContext('strip');
    dispatchKey(pressOf('ctrl+a'));
    expect([...selected]).toEqual([0, 1, 2, 3]);
    selected = new Set([1, 3]);
    expect(dispatchKey(pressOf('delete'))).toBe(true);
    leave();
    await vi.waitFor(() => expect(album().spreads.map((s) => s.id)).toEqual(['A', 'C']));
    expect(ask).toHaveBeenCalledOnce();
    expect(selected.size).toBe(0);
    ask.mockRestore();
  });

  it('leaves Delete to the layers when the editor has a selection', () => {
    selected = new Set([1]);
    album().selectElement('e1');
    const leave = inContext('strip');
    dispatchKey(pressOf('delete'));
    leave();
    expect(album().spreads).toHaveLength(4);
    expect(currentSpread().elements).toEqual([]);
  });
});

describe('the keys of the slide show and the grid', () => {
  const runs: (string | number)[] = [];
  let stop = () => {};
  beforeEach(() => {
    runs.length = 0;
    stop = cover('slideShow', () =>
      slideShowMount.attach({ close: () => void runs.push('close'), step: (by) => void runs.push(by) }),
    );
  });
  afterEach(() => stop());

  it('closes and steps', () => {
    const taken = ['esc', 'right', 'down', '.', 'shift+>', 'left', 'up', ',', 'shift+<'].filter((combo) =>
      dispatchKey(pressOf(combo)),
    );
    expect(taken).toHaveLength(9);
    expect(runs).toEqual(['close', 1, 1, 1, 1, -1, -1, -1, -1]);
  });

  // The comma steps the show back: its own key, which moves the show, not the album.
  it.each<[CoveringContext, () => () => void, (string | number)[]]>([
    ['slideShow', () => slideShowMount.attach({ close: () => {}, step: (by) => void runs.push(by) }), [-1]],
    ['spreadGrid', () => spreadGridMount.attach({ close: () => void runs.push('close') }), []],
  ])('lets no key of the editor, the tray or the strip act beneath the %s', (context, attach, own) => {
    stop();
    stop = cover(context, attach);
    album().setSelectedPhotos(['p1']);
    const detachTray = trayMount.attach({ visible: () => album().images, open: () => {} });
    const before = album().spreads;
    const combos = [
      'space',
      'r',
      'delete',
      'n',
      't',
      'u',
      'ctrl+z',
      'ctrl+v',
      'pagedown',
      ',',
      '4',
      '7',
      'f',
      'g',
      'a',
    ];
    const taken = combos.filter((combo) => dispatchKey(pressOf(combo)));
    detachTray();
    expect([taken, album().spreads, album().photoMeta, runs]).toEqual([own.length ? [','] : [], before, {}, own]);
  });

  it('owns no key outside the show', () => {
    stop();
    expect(dispatchKey(pressOf('esc'))).toBe(true);
    expect(runs).toEqual([]);
  });
});

describe('the keys of the photo viewer and the compare view', () => {
  const runs: (string | number)[] = [];
  const meta = (id: string) => album().photoMeta[id] ?? {};
  let shown: string | undefined = 'p5';
  let stop = () => {};
  beforeEach(() => {
    runs.length = 0;
    shown = 'p5';
    useAlbum.setState({ images: [...album().images, testPhoto('p5')] });
    const hooks: ViewerHooks = {
      current: () => shown,
      go: (to) => void runs.push(to),
      zoom: (by) => void runs.push(by),
      toggleLoupe: () => void runs.push('loupe'),
      close: () => void runs.push('close'),
    };
    const detachViewer = viewerMount.attach(hooks);
    const detachCompare = compareMount.attach({
      current: () => shown,
      move: (by) => void runs.push(by),
      close: hooks.close,
    });
    stop = () => {
      detachViewer();
      detachCompare();
    };
  });
  afterEach(() => stop());
  // Keys pressed while the view covers the window.
  const pressIn = (context: CoveringContext, combo: string) => {
    const hide = showCoveringView(context);
    const taken = dispatchKey(pressOf(combo));
    hide();
    return taken;
  };

  it.each([
    ['right', ['next']],
    ['space', ['next']],
    ['shift+pagedown', ['next']],
    ['pageup', ['prev']],
    ['home', ['first']],
    ['end', ['last']],
    ['=', [1.25]],
    ['shift++', [1.25]],
    ['-', [0.8]],
    ['shift+_', [0.8]],
    ['shift+p', ['loupe']],
    ['esc', ['close']],
    ['shift+e', ['close']],
  ])('the viewer runs %s', (combo, effect) => {
    expect(pressIn('photoViewer', combo)).toBe(true);
    expect(runs).toEqual(effect);
  });

  it.each([
    ['3', () => expect(meta('p5').rating).toBe(3)],
    ['7', () => expect(meta('p5').label).toBe(2)],
    ['shift+x', () => expect(meta('p5').rejected).toBe(true)],
    ['enter', () => expect(currentSpread().imageIds).toContain('p5')],
  ])('the viewer marks the photo it shows with %s', (combo, check) => {
    expect(pressIn('photoViewer', combo)).toBe(true);
    check();
  });

  it('lets the viewer take the blank and Enter from a button of its own that has the focus', () => {
    const button = document.createElement('button');
    document.body.append(button);
    button.focus();
    expect(pressIn('photoViewer', 'space')).toBe(true);
    button.remove();
    expect(runs).toEqual(['next']);
  });

  it('leaves text fields alone, and takes Ctrl, Alt, the keys it has no action for and the marks of no photo from the page', () => {
    const field = document.createElement('input');
    document.body.append(field);
    field.focus();
    const fromField = pressIn('photoViewer', '3');
    field.remove();
    shown = undefined;
    const taken = ['ctrl+3', 'alt+x', 'q', '3', 'enter'].filter((combo) => pressIn('photoViewer', combo));
    expect([fromField, taken, meta('p5').rating]).toEqual([false, [], undefined]);
  });

  it.each([
    ['right', () => expect(runs).toEqual([1])],
    ['left', () => expect(runs).toEqual([-1])],
    ['5', () => expect(meta('p5').rating).toBe(5)],
    ['x', () => expect(meta('p5').rejected).toBe(true)],
    ['enter', () => expect(currentSpread().imageIds).toContain('p5')],
    ['e', () => expect(runs).toEqual(['close'])],
  ])('the compare view runs %s on its active photo', (combo, check) => {
    expect(pressIn('photoCompare', combo)).toBe(true);
    check();
  });

  it('gives the compare view no labels, and neither view a key while it is not shown', () => {
    expect(pressIn('photoCompare', '7')).toBe(false);
    expect(dispatchKey(pressOf('esc'))).toBe(true);
    expect(runs).toEqual([]);
  });
});

const labels = (items: MenuItem[]) => items.filter((i): i is MenuEntry => i !== 'sep').map((i) => i.label);

describe('the keys the menus print', () => {
  it('prints the keys of the view menu as the user presses them, Ctrl++ to zoom in', () => {
    expect(viewMenu(1).map((i) => (i as MenuEntry).kbd)).toEqual(['Ctrl+0', 'Ctrl+1', 'Ctrl++', 'Ctrl+-']);
  });

  // Each place that prints a key, with the action whose key it is.
  const places: [string, ActionId, () => string[]][] = [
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
    registerActions([action]);
  });
});
