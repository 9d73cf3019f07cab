// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
vi.mock('../../album/catalog', () => import('../../album/testCatalog'));
import { clearFixtureTemplates, registerFixtureTemplate } from '../../album/testCatalog';
import { initialAlbumDocument, initialEditorState, useAlbum } from '../../album/store';
import { testSpread } from '../../album/testSpreads';
import { canvasKeyCommand, type CanvasKeyState } from './canvasKeys';
import type { KeyPress } from '../../shared/actions/registry';
import { dispatchKey } from '../../shared/actions/dispatch';
import { registerActions } from '../../shared/actions/registry';
import { CANVAS_ACTIONS, deleteSelection, setCanvasKeyStage } from './canvasCommands';
import { deleteLayers } from './deleteLayers';

const state = (over: Partial<CanvasKeyState> = {}): CanvasKeyState => ({
  selectedSlot: null,
  slotHasPhoto: false,
  cropSlot: null,
  hasSelection: false,
  shapeKind: 'rect',
  currentIndex: 1,
  spreadCount: 3,
  stage: { W: 1000, H: 500, pad: 50 },
  ...over,
});
const press = (key: string, mods: Partial<KeyPress> = {}): KeyPress => ({
  key,
  shiftKey: false,
  altKey: false,
  ctrlKey: false,
  metaKey: false,
  ...mods,
});
const slot = state({ selectedSlot: 2, slotHasPhoto: true, hasSelection: true });
const emptySlot = state({ selectedSlot: 2, hasSelection: true });

describe('the canvas key table', () => {
  it.each([
    ['Ctrl+Space', press(' ', { ctrlKey: true }), state(), { kind: 'shuffleBack' }, true],
    ['Cmd+Space', press(' ', { metaKey: true }), state(), { kind: 'shuffleBack' }, true],
    ['Space', press(' '), state(), { kind: 'shuffleCurrent' }, true],
    ['Shift+R with a slot', press('R', { shiftKey: true }), slot, { kind: 'rotateSlot', slot: 2 }, true],
    ['Shift+R without a slot', press('R', { shiftKey: true }), state(), null, false],
    ['R', press('r'), state(), { kind: 'shuffleImages' }, true],
    ['R under Caps Lock', press('R'), state(), { kind: 'shuffleImages' }, true],
    ['V', press('v'), state(), { kind: 'tool', tool: 'select' }, false],
    ['Shift+V', press('V', { shiftKey: true }), state(), null, false],
    ['H', press('h'), state(), { kind: 'tool', tool: 'hand' }, false],
    ['Alt+H', press('h', { altKey: true }), state(), null, false],
    ['Z', press('z'), state(), { kind: 'tool', tool: 'zoom', zoomOut: false }, false],
    ['Shift+Z', press('Z', { shiftKey: true }), state(), { kind: 'tool', tool: 'zoom', zoomOut: true }, false],
    ['Alt+Z', press('z', { altKey: true }), state(), null, false],
    ['P', press('p'), state(), { kind: 'tool', tool: 'loupe' }, false],
    ['N', press('n'), state(), { kind: 'addPhotoFrame' }, true],
    ['U', press('u'), state(), { kind: 'tool', tool: 'drawShape', shapeKind: undefined }, true],
    [
      'Shift+U after the last shape',
      press('U', { shiftKey: true }),
      state({ shapeKind: 'diamond' }),
      { kind: 'tool', tool: 'drawShape', shapeKind: 'rect' },
      true,
    ],
    ['C on a photo', press('c'), slot, { kind: 'crop', slot: 2 }, true],
    ['C in crop mode', press('c'), { ...slot, cropSlot: 2 }, { kind: 'crop', slot: null }, true],
    ['C on an empty frame', press('c'), emptySlot, null, false],
    ['T', press('t'), state(), { kind: 'newText' }, true],
    ['S on a photo', press('s'), slot, { kind: 'swap', slot: 2 }, true],
    ['S on an empty frame', press('s'), emptySlot, null, false],
    ['Delete with a selection', press('Delete'), slot, { kind: 'delete' }, true],
    ['Backspace without one', press('Backspace'), state(), { kind: 'delete' }, false],
    [
      'Shift+Right with a selection',
      press('ArrowRight', { shiftKey: true }),
      slot,
      { kind: 'nudge', deltas: { slot: { dx: 10 / 900, dy: 0 }, stage: { dx: 10 / 1000, dy: 0 } } },
      true,
    ],
    [
      'Up with a selection and no stage',
      press('ArrowUp'),
      { ...slot, stage: null },
      { kind: 'nudge', deltas: { slot: { dx: 0, dy: -1 / 700 }, stage: { dx: 0, dy: -1 / 700 } } },
      true,
    ],
    ['Right without a selection', press('ArrowRight'), state(), { kind: 'goTo', index: 2 }, false],
    ['Left without a selection', press('ArrowLeft'), state(), { kind: 'goTo', index: 0 }, false],
    ['Right on the last spread', press('ArrowRight'), state({ currentIndex: 2 }), null, false],
    ['Up without a selection', press('ArrowUp'), state(), null, false],
    ['PageDown', press('PageDown'), state(), { kind: 'goTo', index: 2 }, false],
    ['>', press('>', { shiftKey: true }), state(), { kind: 'goTo', index: 2 }, false],
    [',', press(','), state(), { kind: 'goTo', index: 0 }, false],
    ['PageUp on the first spread', press('PageUp'), state({ currentIndex: 0 }), null, false],
    ['Escape', press('Escape'), state(), { kind: 'escape' }, false],
    ['Ctrl+N belongs to the frame', press('n', { ctrlKey: true }), state(), null, false],
    ['Ctrl+Delete', press('Delete', { ctrlKey: true }), slot, null, false],
    ['G belongs to the frame', press('g'), state(), null, false],
  ])('%s', (_, key, s, command, prevent) => {
    const outcome = canvasKeyCommand(key, s);
    expect(outcome?.command ?? null).toEqual(command);
    if (outcome) expect(outcome.prevent).toBe(prevent);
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

  const keydown = (key: string, init: KeyboardEventInit = {}) => {
    const event = new KeyboardEvent('keydown', { key, cancelable: true, ...init });
    return event;
  };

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
