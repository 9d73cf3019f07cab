// The canvas's own keys: which command a key press means for the state of
// the editor (pure, so the table can be tested), and running that command
// through the album store.
import type { GroupDeltas } from '../../album/selectionActions';
import type { CanvasTool } from '../../album/albumState';
import type { FrameShapeKind } from '../../album/model';
import { nextShapeKind } from '../../album/shapes';

export interface KeyPress {
  key: string;
  shiftKey: boolean;
  altKey: boolean;
  ctrlKey: boolean;
  metaKey: boolean;
}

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

export interface KeyOutcome {
  command: CanvasCommand;
  // Whether the key's default action (scrolling, typing into the page) is stopped.
  prevent: boolean;
}

// Used for the nudge when no stage is drawn.
const FALLBACK_STAGE = { W: 1000, H: 700, pad: 0 };

const NEXT_KEYS = new Set(['PageDown', '.', '>']);
const PREVIOUS_KEYS = new Set(['PageUp', ',', '<']);
const ARROWS: Record<string, [number, number]> = {
  ArrowLeft: [-1, 0],
  ArrowRight: [1, 0],
  ArrowUp: [0, -1],
  ArrowDown: [0, 1],
};

const act = (command: CanvasCommand, prevent = false): KeyOutcome => ({ command, prevent });

function goTo(s: CanvasKeyState, step: number): KeyOutcome | null {
  const index = s.currentIndex + step;
  return index >= 0 && index < s.spreadCount ? act({ kind: 'goTo', index }) : null;
}

export function nudgeDeltas(dx: number, dy: number, stage: CanvasKeyState['stage']): GroupDeltas {
  const { W, H, pad } = stage ?? FALLBACK_STAGE;
  return {
    slot: { dx: dx / Math.max(1, W - 2 * pad), dy: dy / Math.max(1, H - 2 * pad) },
    stage: { dx: dx / Math.max(1, W), dy: dy / Math.max(1, H) },
  };
}

export function canvasKeyCommand(e: KeyPress, s: CanvasKeyState): KeyOutcome | null {
  const ctrl = e.ctrlKey || e.metaKey;
  if (e.key === ' ') return act({ kind: ctrl ? 'shuffleBack' : 'shuffleCurrent' }, true);
  if (ctrl) return null;
  const key = e.key.length === 1 ? e.key.toLowerCase() : e.key;
  const plain = !e.shiftKey && !e.altKey;
  switch (key) {
    case 'r':
      if (e.shiftKey) return s.selectedSlot === null ? null : act({ kind: 'rotateSlot', slot: s.selectedSlot }, true);
      return act({ kind: 'shuffleImages' }, true);
    case 'v':
      return plain ? act({ kind: 'tool', tool: 'select' }) : null;
    case 'h':
      return plain ? act({ kind: 'tool', tool: 'hand' }) : null;
    case 'z':
      return e.altKey ? null : act({ kind: 'tool', tool: 'zoom', zoomOut: e.shiftKey });
    case 'p':
      return plain ? act({ kind: 'tool', tool: 'loupe' }) : null;
    case 'n':
      return plain ? act({ kind: 'addPhotoFrame' }, true) : null;
    case 'u':
      if (e.altKey) return null;
      return act(
        { kind: 'tool', tool: 'drawShape', shapeKind: e.shiftKey ? nextShapeKind(s.shapeKind) : undefined },
        true,
      );
    case 'c':
      if (!plain || s.selectedSlot === null || !s.slotHasPhoto) return null;
      return act({ kind: 'crop', slot: s.cropSlot === s.selectedSlot ? null : s.selectedSlot }, true);
    case 't':
      return act({ kind: 'newText' }, true);
    case 's':
      return s.selectedSlot !== null && s.slotHasPhoto ? act({ kind: 'swap', slot: s.selectedSlot }, true) : null;
    case 'Delete':
    case 'Backspace':
      return act({ kind: 'delete' }, s.hasSelection);
    case 'Escape':
      return act({ kind: 'escape' });
  }
  const arrow = ARROWS[key];
  if (arrow) {
    if (s.hasSelection) {
      const step = e.shiftKey ? 10 : 1;
      return act({ kind: 'nudge', deltas: nudgeDeltas(arrow[0] * step, arrow[1] * step, s.stage) }, true);
    }
    return arrow[0] ? goTo(s, arrow[0]) : null;
  }
  if (NEXT_KEYS.has(key)) return goTo(s, 1);
  if (PREVIOUS_KEYS.has(key)) return goTo(s, -1);
  return null;
}
