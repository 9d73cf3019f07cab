// The canvas's own actions: each a label, its keys, the rule that says when it
// can run and its effect on the album store. They run only while a workspace
// is drawn and the editor is what the user sees.
import type { CanvasTool } from '../../album/albumState';
import type { FrameShapeKind } from '../../album/model';
import { hasLayerSelection, type GroupDeltas } from '../../album/selectionActions';
import { nextShapeKind } from '../../album/shapes';
import { templateOf, slotCountOf } from '../../album/spreadActions';
import { useAlbum } from '../../album/store';
import type { Action, KeyPress } from '../../shared/actions/registry';
import { deleteLayers } from './deleteLayers';
import { addNewText } from './layerOps';

const store = () => useAlbum.getState();

// The stage and its padding, as the mounted workspace draws it.
export interface CanvasStage {
  W: number;
  H: number;
  pad: number;
}

// The drawn stage, registered by the mounted workspace; none, no canvas keys.
let stageSource: (() => CanvasStage | null) | null = null;

export function setCanvasKeyStage(source: (() => CanvasStage | null) | null): void {
  stageSource = source;
}

const workspaceShown = () => stageSource !== null;

// The Delete key: the multi-selection, else the first single selection that is set.
/** @internal Read by tests. */
export function deleteSelection(): void {
  const s = store();
  if (s.multiSel.length) return deleteLayers(s.multiSel);
  if (s.selectedElement) return s.removeElement(s.selectedElement);
  if (s.selectedTypo) return s.removeTypo(s.selectedTypo);
  if (s.selectedText?.kind === 'tpl') return s.deleteTplText(s.selectedText.index);
  if (s.selectedText?.kind === 'added') return s.removeAddedText(s.selectedText.id);
  if (s.selectedSlot === null) return;
  const spread = s.spreads[s.currentIndex];
  const n = spread ? slotCountOf(templateOf(spread)) : 0;
  if (s.selectedSlot >= n) s.removeDrawnSlot(s.selectedSlot);
  else s.removeSlot(s.selectedSlot);
}

// The selected slot when it holds a photo.
function photoSlot(): number | null {
  const s = store();
  const slot = s.selectedSlot;
  return slot !== null && !!s.spreads[s.currentIndex]?.imageIds[slot] ? slot : null;
}

const spreadAt = (step: number) => {
  const index = store().currentIndex + step;
  return index >= 0 && index < store().spreads.length ? index : null;
};

// Used for the nudge when no stage is drawn.
const FALLBACK_STAGE: CanvasStage = { W: 1000, H: 700, pad: 0 };

function nudgeDeltas(dx: number, dy: number): GroupDeltas {
  const { W, H, pad } = stageSource?.() ?? FALLBACK_STAGE;
  return {
    slot: { dx: dx / Math.max(1, W - 2 * pad), dy: dy / Math.max(1, H - 2 * pad) },
    stage: { dx: dx / Math.max(1, W), dy: dy / Math.max(1, H) },
  };
}

type CanvasAction = Omit<Action, 'enabled'> & { when?(): boolean };

// A canvas action runs only while the workspace is drawn, and then when its own rule allows.
const canvas = ({ when, ...action }: CanvasAction): Action => ({
  ...action,
  enabled: () => workspaceShown() && (when?.() ?? true),
});

// A tool key changes the tool and lets the key's default happen.
function tool(id: Action['id'], label: string, keys: string[], pick: CanvasTool, zoomOut?: boolean): Action {
  return canvas({
    id,
    label,
    keys,
    run: () => {
      if (zoomOut !== undefined) store().setZoomOut(zoomOut);
      store().setTool(pick);
      return false;
    },
  });
}

function drawShapes(shapeKind?: FrameShapeKind): void {
  if (shapeKind) store().setShapeKind(shapeKind);
  store().setTool('drawShape');
}

// An arrow nudges the selection (Shift: ten pixels), else, sideways, steps through the spreads.
function arrow(id: Action['id'], keys: string[], dx: number, dy: number): Action {
  return canvas({
    id,
    label: 'Nudge the selection',
    keys,
    when: () => hasLayerSelection(store()) || (dx !== 0 && spreadAt(dx) !== null),
    run: (press?: KeyPress) => {
      if (hasLayerSelection(store())) {
        const step = press?.shiftKey ? 10 : 1;
        return void store().nudgeSelection(nudgeDeltas(dx * step, dy * step));
      }
      const index = spreadAt(dx);
      if (index !== null) store().setCurrent(index);
      return false;
    },
  });
}

function goTo(id: Action['id'], label: string, keys: string[], step: 1 | -1): Action {
  return canvas({
    id,
    label,
    keys,
    when: () => spreadAt(step) !== null,
    run: () => {
      const index = spreadAt(step);
      if (index !== null) store().setCurrent(index);
      return false;
    },
  });
}

export const CANVAS_ACTIONS: readonly Action[] = [
  canvas({ id: 'shuffleBack', label: 'Previous layout', keys: ['ctrl+space'], run: () => store().shuffleBack() }),
  canvas({ id: 'shuffleCurrent', label: 'Change layout', keys: ['space'], run: () => store().shuffleCurrent() }),
  canvas({
    id: 'rotateSlot',
    label: 'Rotate photo 90° in frame',
    keys: ['shift+r'],
    when: () => store().selectedSlot !== null,
    run: () => {
      const slot = store().selectedSlot;
      if (slot !== null) store().rotateSlot(slot);
    },
  }),
  canvas({ id: 'shuffleImages', label: 'Shuffle photos', keys: ['r'], run: () => store().shuffleImages() }),
  tool('toolSelect', 'Select', ['v'], 'select'),
  tool('toolHand', 'Hand', ['h'], 'hand'),
  tool('toolZoomIn', 'Zoom-in', ['z'], 'zoom', false),
  tool('toolZoomOut', 'Zoom-out', ['shift+z'], 'zoom', true),
  tool('toolLoupe', 'Loupe', ['p'], 'loupe'),
  canvas({ id: 'addPhotoFrame', label: 'Add 1 photo slot', keys: ['n'], run: () => store().addPhotoFrame() }),
  canvas({ id: 'toolShape', label: 'Shape tool', keys: ['u'], run: () => drawShapes() }),
  canvas({
    id: 'nextShape',
    label: 'Shape tool',
    keys: ['shift+u'],
    run: () => drawShapes(nextShapeKind(store().shapeKind)),
  }),
  canvas({
    id: 'crop',
    label: 'Crop photo',
    keys: ['c'],
    when: () => photoSlot() !== null,
    run: () => {
      const slot = photoSlot();
      if (slot !== null) store().setCropSlot(store().cropSlot === slot ? null : slot);
    },
  }),
  canvas({ id: 'newText', label: 'New text', keys: ['t', 'shift+t'], run: () => addNewText() }),
  canvas({
    id: 'swapPhoto',
    label: 'Swap photo…',
    keys: ['s', 'shift+s'],
    when: () => photoSlot() !== null,
    run: () => {
      const slot = photoSlot();
      if (slot !== null) store().beginSwap(slot);
    },
  }),
  canvas({
    id: 'deleteSelection',
    label: 'Delete',
    keys: ['delete', 'backspace'],
    // Without a selection the key keeps its default.
    run: () => {
      const had = hasLayerSelection(store());
      deleteSelection();
      return had;
    },
  }),
  arrow('nudgeLeft', ['left', 'shift+left'], -1, 0),
  arrow('nudgeRight', ['right', 'shift+right'], 1, 0),
  arrow('nudgeUp', ['up', 'shift+up'], 0, -1),
  arrow('nudgeDown', ['down', 'shift+down'], 0, 1),
  goTo('nextSpread', 'Next spread', ['pagedown', '.', '>', 'shift+>'], 1),
  goTo('previousSpread', 'Previous spread', ['pageup', ',', '<', 'shift+<'], -1),
  {
    id: 'cancel',
    label: 'Cancel',
    keys: ['esc'],
    // Escape closes the layout dock first, also while no workspace is drawn.
    enabled: () => workspaceShown() || store().layoutDockOpen,
    run: () => {
      const s = store();
      if (s.layoutDockOpen) s.setLayoutDock(false);
      else {
        s.cancelSwap();
        s.clearSelection();
        s.setCropSlot(null);
        s.setTool('select');
      }
      return false;
    },
  },
];
