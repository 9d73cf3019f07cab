// Runs the canvas's commands through the album store, as the actions of the canvas.
import { hasLayerSelection } from '../../album/selectionActions';
import { templateOf, slotCountOf } from '../../album/spreadActions';
import { useAlbum } from '../../album/store';
import type { Action, KeyPress } from '../../shared/actions/registry';
import { CANVAS_KEYS, type CanvasCommand, type CanvasKey, type CanvasKeyState } from './canvasKeys';
import { deleteLayers } from './deleteLayers';
import { addNewText } from './layerOps';

// The key state of the store and the drawn stage.
function canvasKeyState(stage: CanvasKeyState['stage']): CanvasKeyState {
  const s = useAlbum.getState();
  const spread = s.spreads[s.currentIndex];
  const slot = s.selectedSlot;
  return {
    selectedSlot: slot,
    slotHasPhoto: slot !== null && !!spread?.imageIds[slot],
    cropSlot: s.cropSlot,
    hasSelection: hasLayerSelection(s),
    shapeKind: s.shapeKind,
    currentIndex: s.currentIndex,
    spreadCount: s.spreads.length,
    stage,
  };
}

// The Delete key: the multi-selection, else the first single selection that is set.
/** @internal Read by tests. */
export function deleteSelection(): void {
  const s = useAlbum.getState();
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

function runCanvasCommand(command: CanvasCommand): void {
  const s = useAlbum.getState();
  switch (command.kind) {
    case 'shuffleBack':
      return s.shuffleBack();
    case 'shuffleCurrent':
      return s.shuffleCurrent();
    case 'rotateSlot':
      return s.rotateSlot(command.slot);
    case 'tool':
      if (command.zoomOut !== undefined) s.setZoomOut(command.zoomOut);
      if (command.shapeKind) s.setShapeKind(command.shapeKind);
      return s.setTool(command.tool);
    case 'addPhotoFrame':
      return s.addPhotoFrame();
    case 'crop':
      return s.setCropSlot(command.slot);
    case 'shuffleImages':
      return s.shuffleImages();
    case 'newText':
      return addNewText();
    case 'swap':
      return s.beginSwap(command.slot);
    case 'delete':
      return deleteSelection();
    case 'nudge':
      return s.nudgeSelection(command.deltas);
    case 'goTo':
      return s.setCurrent(command.index);
    case 'escape':
      // Escape closes the layout dock first.
      if (s.layoutDockOpen) return s.setLayoutDock(false);
      s.cancelSwap();
      s.clearSelection();
      s.setCropSlot(null);
      return s.setTool('select');
  }
}

// The drawn stage, registered by the mounted workspace; none, no canvas keys.
let stageSource: (() => CanvasKeyState['stage']) | null = null;

export function setCanvasKeyStage(source: (() => CanvasKeyState['stage']) | null): void {
  stageSource = source;
}

const NO_PRESS: KeyPress = { key: '', shiftKey: false, altKey: false, ctrlKey: false, metaKey: false };

// The outcome of a canvas action now: its press, or its first key when a menu or button runs it.
function outcomeOf(key: CanvasKey, press: KeyPress | undefined) {
  if (!stageSource)
    return key.id === 'cancel' && useAlbum.getState().layoutDockOpen
      ? key.outcome(canvasKeyState(null), NO_PRESS)
      : null;
  const shift = press ? press.shiftKey : (key.keys[0] ?? '').includes('shift+');
  return key.outcome(canvasKeyState(stageSource()), { ...(press ?? NO_PRESS), shiftKey: shift });
}

// The canvas's actions: each runs while a workspace is drawn and its command applies.
export const CANVAS_ACTIONS: readonly Action[] = CANVAS_KEYS.map((key) => ({
  id: key.id,
  label: key.label,
  keys: key.keys,
  enabled: (press) => outcomeOf(key, press) !== null,
  run: (press) => {
    const outcome = outcomeOf(key, press);
    if (!outcome) return false;
    runCanvasCommand(outcome.command);
    return outcome.prevent;
  },
}));
