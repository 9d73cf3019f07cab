// The canvas's own keys: for each action of the canvas, its keys and the
// command a press means for the state of the editor (pure, so the table can be
// tested); canvasCommands.ts runs the commands and registers the actions.
import type { GroupDeltas } from '../../album/selectionActions';
import type { CanvasTool } from '../../album/albumState';
import type { FrameShapeKind } from '../../album/model';
import { nextShapeKind } from '../../album/shapes';
import { comboOf } from '../../shared/actions/keymap';
import type { ActionId, KeyPress } from '../../shared/actions/registry';

export interface CanvasKeyState {
  selectedSlot: number | null;
  // Whether the selected slot holds a photo.
  slotHasPhoto: boolean;
  cropSlot: number | null;
  hasSelection: boolean;
  shapeKind: FrameShapeKind;
  currentIndex: number;
  spreadCount: number;
  // The stage and its padding; none while no stage is drawn.
  stage: { W: number; H: number; pad: number } | null;
}

export type CanvasCommand =
  | { kind: 'shuffleBack' }
  | { kind: 'shuffleCurrent' }
  | { kind: 'rotateSlot'; slot: number }
  | { kind: 'tool'; tool: CanvasTool; zoomOut?: boolean; shapeKind?: FrameShapeKind }
  | { kind: 'addPhotoFrame' }
  | { kind: 'crop'; slot: number | null }
  | { kind: 'shuffleImages' }
  | { kind: 'newText' }
  | { kind: 'swap'; slot: number }
  | { kind: 'delete' }
  | { kind: 'nudge'; deltas: GroupDeltas }
  | { kind: 'goTo'; index: number }
  | { kind: 'escape' };

interface KeyOutcome {
  command: CanvasCommand;
  // Whether the key's default action (scrolling, typing into the page) is stopped.
  prevent: boolean;
}

// Used for the nudge when no stage is drawn.
const FALLBACK_STAGE = { W: 1000, H: 700, pad: 0 };

const act = (command: CanvasCommand, prevent = false): KeyOutcome => ({ command, prevent });

function goTo(s: CanvasKeyState, step: number): KeyOutcome | null {
  const index = s.currentIndex + step;
  return index >= 0 && index < s.spreadCount ? act({ kind: 'goTo', index }) : null;
}

function nudgeDeltas(dx: number, dy: number, stage: CanvasKeyState['stage']): GroupDeltas {
  const { W, H, pad } = stage ?? FALLBACK_STAGE;
  return {
    slot: { dx: dx / Math.max(1, W - 2 * pad), dy: dy / Math.max(1, H - 2 * pad) },
    stage: { dx: dx / Math.max(1, W), dy: dy / Math.max(1, H) },
  };
}

// An arrow nudges the selection (Shift: ten pixels), else steps through the spreads sideways.
function arrow(dx: number, dy: number) {
  return (s: CanvasKeyState, e: KeyPress): KeyOutcome | null => {
    if (s.hasSelection) {
      const step = e.shiftKey ? 10 : 1;
      return act({ kind: 'nudge', deltas: nudgeDeltas(dx * step, dy * step, s.stage) }, true);
    }
    return dx ? goTo(s, dx) : null;
  };
}

const photoSlot = (s: CanvasKeyState) => (s.selectedSlot !== null && s.slotHasPhoto ? s.selectedSlot : null);

export interface CanvasKey {
  id: ActionId;
  label: string;
  keys: readonly string[];
  outcome(s: CanvasKeyState, e: KeyPress): KeyOutcome | null;
}

export const CANVAS_KEYS: readonly CanvasKey[] = [
  {
    id: 'shuffleBack',
    label: 'Previous layout',
    keys: ['ctrl+space'],
    outcome: () => act({ kind: 'shuffleBack' }, true),
  },
  {
    id: 'shuffleCurrent',
    label: 'Change layout',
    keys: ['space'],
    outcome: () => act({ kind: 'shuffleCurrent' }, true),
  },
  {
    id: 'rotateSlot',
    label: 'Rotate photo 90° in frame',
    keys: ['shift+r'],
    outcome: (s) => (s.selectedSlot === null ? null : act({ kind: 'rotateSlot', slot: s.selectedSlot }, true)),
  },
  { id: 'shuffleImages', label: 'Shuffle photos', keys: ['r'], outcome: () => act({ kind: 'shuffleImages' }, true) },
  { id: 'toolSelect', label: 'Select', keys: ['v'], outcome: () => act({ kind: 'tool', tool: 'select' }) },
  { id: 'toolHand', label: 'Hand', keys: ['h'], outcome: () => act({ kind: 'tool', tool: 'hand' }) },
  {
    id: 'toolZoomIn',
    label: 'Zoom-in',
    keys: ['z'],
    outcome: () => act({ kind: 'tool', tool: 'zoom', zoomOut: false }),
  },
  {
    id: 'toolZoomOut',
    label: 'Zoom-out',
    keys: ['shift+z'],
    outcome: () => act({ kind: 'tool', tool: 'zoom', zoomOut: true }),
  },
  { id: 'toolLoupe', label: 'Loupe', keys: ['p'], outcome: () => act({ kind: 'tool', tool: 'loupe' }) },
  { id: 'addPhotoFrame', label: 'Add 1 photo slot', keys: ['n'], outcome: () => act({ kind: 'addPhotoFrame' }, true) },
  {
    id: 'toolShape',
    label: 'Shape tool',
    keys: ['u'],
    outcome: () => act({ kind: 'tool', tool: 'drawShape', shapeKind: undefined }, true),
  },
  {
    id: 'nextShape',
    label: 'Shape tool',
    keys: ['shift+u'],
    outcome: (s) => act({ kind: 'tool', tool: 'drawShape', shapeKind: nextShapeKind(s.shapeKind) }, true),
  },
  {
    id: 'crop',
    label: 'Crop photo',
    keys: ['c'],
    outcome: (s) => {
      const slot = photoSlot(s);
      return slot === null ? null : act({ kind: 'crop', slot: s.cropSlot === slot ? null : slot }, true);
    },
  },
  { id: 'newText', label: 'New text', keys: ['t', 'shift+t'], outcome: () => act({ kind: 'newText' }, true) },
  {
    id: 'swapPhoto',
    label: 'Swap photo…',
    keys: ['s', 'shift+s'],
    outcome: (s) => {
      const slot = photoSlot(s);
      return slot === null ? null : act({ kind: 'swap', slot }, true);
    },
  },
  {
    id: 'deleteSelection',
    label: 'Delete',
    keys: ['delete', 'backspace'],
    outcome: (s) => act({ kind: 'delete' }, s.hasSelection),
  },
  { id: 'nudgeLeft', label: 'Nudge the selection', keys: ['left', 'shift+left'], outcome: arrow(-1, 0) },
  { id: 'nudgeRight', label: 'Nudge the selection', keys: ['right', 'shift+right'], outcome: arrow(1, 0) },
  { id: 'nudgeUp', label: 'Nudge the selection', keys: ['up', 'shift+up'], outcome: arrow(0, -1) },
  { id: 'nudgeDown', label: 'Nudge the selection', keys: ['down', 'shift+down'], outcome: arrow(0, 1) },
  { id: 'nextSpread', label: 'Next spread', keys: ['pagedown', '.', '>', 'shift+>'], outcome: (s) => goTo(s, 1) },
  {
    id: 'previousSpread',
    label: 'Previous spread',
    keys: ['pageup', ',', '<', 'shift+<'],
    outcome: (s) => goTo(s, -1),
  },
  { id: 'cancel', label: 'Cancel', keys: ['esc'], outcome: () => act({ kind: 'escape' }) },
];

// The command of a press by the canvas's default keys, or none.
/** @internal Tests read the key table through it. */
export function canvasKeyCommand(e: KeyPress, s: CanvasKeyState): KeyOutcome | null {
  const combo = comboOf(e);
  return CANVAS_KEYS.find((k) => k.keys.includes(combo))?.outcome(s, e) ?? null;
}
