// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
vi.mock('../../album/catalog', () => import('../../album/testCatalog'));
import { clearFixtureTemplates, registerFixtureTemplate } from '../../album/testCatalog';
import { initialAlbumDocument, initialEditorState, useAlbum } from '../../album/store';
import { testSpread } from '../../album/testSpreads';
import { dispatchKey } from '../../shared/actions/dispatch';
import { registerActions } from '../../shared/actions/registry';
import { CANVAS_ACTIONS, deleteSelection, setCanvasKeyStage, type CanvasStage } from './canvasCommands';
import { deleteLayers } from './deleteLayers';

// The editor as a key finds it: three spreads, the second one shown.
interface KeyState {
  selectedSlot: number | null;
  // Whether the selected slot holds a photo.
  slotHasPhoto: boolean;
  cropSlot: number | null;
  shapeKind: 'rect' | 'diamond';
  currentIndex: number;
  stage: CanvasStage | null;
}
const state = (over: Partial<KeyState> = {}): KeyState => ({
  selectedSlot: null,
  slotHasPhoto: false,
  cropSlot: null,
  shapeKind: 'rect',
  currentIndex: 1,
  stage: { W: 1000, H: 500, pad: 50 },
  ...over,
});
const slot = state({ selectedSlot: 2, slotHasPhoto: true });
const emptySlot = state({ selectedSlot: 2 });

// The store's own actions, put back after each case.
const storeActions = Object.fromEntries(
  Object.entries(useAlbum.getState()).filter(([, value]) => typeof value === 'function'),
);

// Puts the state into the store, whose actions only note their calls.
function storeIn(s: KeyState): unknown[][] {
  const calls: unknown[][] = [];
  const spreads = ['A', 'B', 'C'].map((id) => testSpread(id, { imageIds: ['', '', s.slotHasPhoto ? 'p2' : ''] }));
  useAlbum.setState({
    ...initialAlbumDocument(),
    ...initialEditorState(),
    size: '30x30',
    spreads,
    currentIndex: s.currentIndex,
    selectedSlot: s.selectedSlot,
    cropSlot: s.cropSlot,
    shapeKind: s.shapeKind,
  });
  const noting = Object.fromEntries(
    Object.keys(storeActions).map((name) => [name, (...args: unknown[]) => void calls.push([name, ...args])]),
  );
  useAlbum.setState(noting);
  setCanvasKeyStage(() => s.stage);
  return calls;
}

const keydown = (key: string, init: KeyboardEventInit = {}) =>
  new KeyboardEvent('keydown', { key, cancelable: true, ...init });

describe('the canvas keys', () => {
  let unregister = () => {};
  beforeEach(() => (unregister = registerActions(CANVAS_ACTIONS)));
  afterEach(() => {
    setCanvasKeyStage(null);
    unregister();
    useAlbum.setState(storeActions);
  });

  it.each<[string, KeyboardEvent, KeyState, unknown[][], boolean]>([
    ['Ctrl+Space', keydown(' ', { ctrlKey: true }), state(), [['shuffleBack']], true],
    ['Cmd+Space', keydown(' ', { metaKey: true }), state(), [['shuffleBack']], true],
    ['Space', keydown(' '), state(), [['shuffleCurrent']], true],
    ['Shift+R with a slot', keydown('R', { shiftKey: true }), slot, [['rotateSlot', 2]], true],
    ['Shift+R without a slot', keydown('R', { shiftKey: true }), state(), [], false],
    ['R', keydown('r'), state(), [['shuffleImages']], true],
    ['R under Caps Lock', keydown('R'), state(), [['shuffleImages']], true],
    ['V', keydown('v'), state(), [['setTool', 'select']], false],
    ['Shift+V', keydown('V', { shiftKey: true }), state(), [], false],
    ['H', keydown('h'), state(), [['setTool', 'hand']], false],
    ['Alt+H', keydown('h', { altKey: true }), state(), [], false],
    [
      'Z',
      keydown('z'),
      state(),
      [
        ['setZoomOut', false],
        ['setTool', 'zoom'],
      ],
      false,
    ],
    [
      'Shift+Z',
      keydown('Z', { shiftKey: true }),
      state(),
      [
        ['setZoomOut', true],
        ['setTool', 'zoom'],
      ],
      false,
    ],
    ['Alt+Z', keydown('z', { altKey: true }), state(), [], false],
    ['P', keydown('p'), state(), [['setTool', 'loupe']], false],
    ['N', keydown('n'), state(), [['addPhotoFrame']], true],
    ['U', keydown('u'), state(), [['setTool', 'drawShape']], true],
    [
      'Shift+U after the last shape',
      keydown('U', { shiftKey: true }),
      state({ shapeKind: 'diamond' }),
      [
        ['setShapeKind', 'rect'],
        ['setTool', 'drawShape'],
      ],
      true,
    ],
    ['C on a photo', keydown('c'), slot, [['setCropSlot', 2]], true],
    ['C in crop mode', keydown('c'), { ...slot, cropSlot: 2 }, [['setCropSlot', null]], true],
    ['C on an empty frame', keydown('c'), emptySlot, [], false],
    ['T', keydown('t'), state(), [['addText', expect.objectContaining({ content: expect.any(String) })]], true],
    ['S on a photo', keydown('s'), slot, [['beginSwap', 2]], true],
    ['S on an empty frame', keydown('s'), emptySlot, [], false],
    // No template: the selected slot is a drawn frame.
    ['Delete with a selection', keydown('Delete'), slot, [['removeDrawnSlot', 2]], true],
    ['Backspace without one', keydown('Backspace'), state(), [], false],
    [
      'Shift+Right with a selection',
      keydown('ArrowRight', { shiftKey: true }),
      slot,
      [['nudgeSelection', { slot: { dx: 10 / 900, dy: 0 }, stage: { dx: 10 / 1000, dy: 0 } }]],
      true,
    ],
    [
      'Up with a selection and no stage',
      keydown('ArrowUp'),
      { ...slot, stage: null },
      [['nudgeSelection', { slot: { dx: 0, dy: -1 / 700 }, stage: { dx: 0, dy: -1 / 700 } }]],
      true,
    ],
    ['Right without a selection', keydown('ArrowRight'), state(), [['setCurrent', 2]], false],
    ['Left without a selection', keydown('ArrowLeft'), state(), [['setCurrent', 0]], false],
    ['Right on the last spread', keydown('ArrowRight'), state({ currentIndex: 2 }), [], false],
    ['Up without a selection', keydown('ArrowUp'), state(), [], false],
    ['PageDown', keydown('PageDown'), state(), [['setCurrent', 2]], false],
    ['>', keydown('>', { shiftKey: true }), state(), [['setCurrent', 2]], false],
    [',', keydown(','), state(), [['setCurrent', 0]], false],
    ['PageUp on the first spread', keydown('PageUp'), state({ currentIndex: 0 }), [], false],
    [
      'Escape',
      keydown('Escape'),
      state(),
      [['cancelSwap'], ['clearSelection'], ['setCropSlot', null], ['setTool', 'select']],
      false,
    ],
    ['Ctrl+N belongs to the frame', keydown('n', { ctrlKey: true }), state(), [], false],
    ['Ctrl+Delete', keydown('Delete', { ctrlKey: true }), slot, [], false],
    ['G belongs to the frame', keydown('g'), state(), [], false],
  ])('%s', (_, event, s, expected, prevent) => {
    const calls = storeIn(s);
    dispatchKey(event);
    expect(calls).toEqual(expected);
    expect(event.defaultPrevented).toBe(prevent);
  });
});

// A template of three slots, with one text.
const TEMPLATE = {
  id: 'three',
  ratioWH: 2,
  slots: [0, 1, 2].map((i) => ({ x: i / 3, y: 0, w: 1 / 3, h: 1, ratioWH: 1 })),
  texts: [{ x: 0.1, y: 0.8, w: 0.3, h: 0.1, content: 'Title' }],
};

function loadSpread() {
  useAlbum.setState({
    ...initialAlbumDocument(),
    ...initialEditorState(),
    size: '30x30',
    spreads: [
      testSpread('a', {
        templateId: 'three',
        imageIds: ['p0', 'p1', 'p2', 'p3', 'p4'],
        slotRects: { 3: { x: 0, y: 0, w: 0.1, h: 0.1 }, 4: { x: 0.5, y: 0.5, w: 0.1, h: 0.1 } },
      }),
    ],
    currentIndex: 0,
  });
}

describe('deleting layers', () => {
  beforeEach(() => {
    clearFixtureTemplates();
    registerFixtureTemplate(TEMPLATE);
    loadSpread();
  });

  it('removes the text, then the extra frame, then empties the template slot, and selects nothing', () => {
    useAlbum.setState({ multiSel: ['s4', 's2', 't0'], spreadSelected: true });
    deleteLayers(['s4', 's2', 't0']);
    const s = useAlbum.getState();
    const spread = s.spreads[0];
    expect(spread.textEdits[0]?.deleted).toBe(true);
    expect(Object.keys(spread.slotRects ?? {})).toEqual(['3']);
    expect(spread.deletedSlots).toEqual([2]);
    expect(spread.imageIds[2] ?? '').toBe('');
    expect([s.multiSel, s.selectedSlot, s.selectedText]).toEqual([[], null, null]);
  });

  it.each([
    [
      'an extra frame',
      { selectedSlot: 3 },
      (sp: ReturnType<typeof first>) => expect(sp.slotRects?.[3]).toEqual({ x: 0.5, y: 0.5, w: 0.1, h: 0.1 }),
    ],
    ['a template slot', { selectedSlot: 1 }, (sp: ReturnType<typeof first>) => expect(sp.deletedSlots).toEqual([1])],
    [
      'a template text',
      { selectedText: { kind: 'tpl' as const, index: 0 } },
      (sp: ReturnType<typeof first>) => expect(sp.textEdits[0]?.deleted).toBe(true),
    ],
  ])('Delete removes the selected %s', (_, selection, check) => {
    useAlbum.setState(selection);
    deleteSelection();
    check(first());
  });
});

const first = () => useAlbum.getState().spreads[0];

describe('the canvas keys through the window key handler', () => {
  let unregister = () => {};
  beforeEach(() => {
    clearFixtureTemplates();
    registerFixtureTemplate(TEMPLATE);
    loadSpread();
    unregister = registerActions(CANVAS_ACTIONS);
  });
  afterEach(() => {
    setCanvasKeyStage(null);
    unregister();
  });

  it('does nothing while no workspace is mounted', () => {
    dispatchKey(keydown('v'));
    useAlbum.getState().setTool('hand');
    dispatchKey(keydown('v'));
    expect(useAlbum.getState().tool).toBe('hand');
  });

  it('leaves a key the frame already took, and one typed into a field', () => {
    setCanvasKeyStage(() => ({ W: 1000, H: 500, pad: 0 }));
    useAlbum.getState().setTool('hand');
    const taken = keydown('v');
    taken.preventDefault();
    dispatchKey(taken);
    expect(useAlbum.getState().tool).toBe('hand');
    const input = document.createElement('input');
    document.body.append(input);
    input.focus();
    dispatchKey(keydown('v'));
    expect(useAlbum.getState().tool).toBe('hand');
    input.remove();
    const free = keydown('v');
    dispatchKey(free);
    expect(useAlbum.getState().tool).toBe('select');
  });

  it('nudges the selected frame by a pixel of the inner area', () => {
    setCanvasKeyStage(() => ({ W: 1000, H: 500, pad: 0 }));
    useAlbum.setState({ selectedSlot: 0 });
    const event = keydown('ArrowRight');
    dispatchKey(event);
    expect(event.defaultPrevented).toBe(true);
    expect(first().slotRects?.[0]?.x).toBeCloseTo(1 / 1000, 9);
  });
});
