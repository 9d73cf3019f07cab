// Every action of the program, registered by the frame at start-up. The tray
// and the pages strip add theirs while they are shown.
import { CANVAS_ACTIONS } from '../editor/tools/canvasCommands';
import { registerActions } from '../shared/actions/registry';
import { applyStoredKeymap } from '../shared/actions/keymap';
import { fileActions } from './fileActions';
import { LAYER_ACTIONS } from '../editor/tools/canvasActions';
import { SPREAD_ACTIONS } from './designActions';
import { VIEW_ACTIONS } from './viewActions';

// The shortcut editor lists the configurable ones in this order.
/** @internal Read by tests. */
export function programActions(runMenu: (id: string) => void) {
  return [...VIEW_ACTIONS, ...fileActions(runMenu), ...SPREAD_ACTIONS, ...LAYER_ACTIONS, ...CANVAS_ACTIONS];
}

export function registerProgramActions(runMenu: (id: string) => void): () => void {
  const unregister = registerActions(programActions(runMenu));
  applyStoredKeymap();
  return unregister;
}
