// Runs the canvas's key commands through the album store.
import { templateOf, slotCountOf } from '../../album/spreadActions';
import { useAlbum } from '../../album/store';
import { isKeyForFocusedControl, isModalOpen } from '../../shared/focus';
import { canvasKeyCommand, type CanvasCommand, type CanvasKeyState } from './canvasKeys';
import { deleteLayers } from './deleteLayers';
import { addNewText } from './layerOps';

export const EDIT_TAB_EVENT = 'folioforge:edit-tab';

// The key state of the store and the drawn stage.
export function canvasKeyState(stage: CanvasKeyState['stage']): CanvasKeyState {
  const s = useAlbum.getState();
  const spread = s.spreads[s.currentIndex];
  const slot = s.selectedSlot;
  return {
    selectedSlot: slot,
    slotHasPhoto: slot !== null && !!spread?.imageIds[slot],
    cropSlot: s.cropSlot,
    hasSelection: s.multiSel.length > 0 || slot !== null || !!s.selectedText || !!s.selectedTypo || !!s.selectedElement,
    shapeKind: s.shapeKind,
    currentIndex: s.currentIndex,
    spreadCount: s.spreads.length,
    stage,
  };
}

// The Delete key: the multi-selection, else the first single selection that is set.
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

export function runCanvasCommand(command: CanvasCommand): void {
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

// Called by the frame's key listener after its own keys, so a key the frame
// took (its shortcuts, Escape closing the layout dock) never acts twice.
export function handleCanvasKey(event: KeyboardEvent): void {
  if (!stageSource || event.defaultPrevented) return;
  if (isKeyForFocusedControl(document.activeElement, event.key) || isModalOpen()) return;
  const outcome = canvasKeyCommand(event, canvasKeyState(stageSource()));
  if (!outcome) return;
  if (outcome.prevent) event.preventDefault();
  runCanvasCommand(outcome.command);
}
