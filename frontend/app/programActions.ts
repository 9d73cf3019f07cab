// Every action of the program, registered by the frame at start-up: also those
// of the tray, the pages strip and the covering views, which run only while
// their view is mounted, so their keys are known before it is.
import { CANVAS_ACTIONS } from '../editor/tools/canvasCommands';
import { LAYER_ACTIONS } from '../editor/tools/canvasActions';
import { SLIDE_SHOW_ACTIONS, SPREAD_GRID_ACTIONS } from '../editor/pages/slideShowActions';
import { STRIP_ACTIONS } from '../editor/pages/stripActions';
import { TRAY_ACTIONS } from '../photos/trayActions';
import { COMPARE_ACTIONS, VIEWER_ACTIONS } from '../photos/viewerActions';
import { registerActions } from '../shared/actions/registry';
import { applyStoredKeymap } from '../shared/actions/keymap';
import { fileActions } from './fileActions';
import { SPREAD_ACTIONS } from './designActions';
import { VIEW_ACTIONS } from './viewActions';

// The shortcut editor lists the configurable ones in this order.
/** @internal Read by tests. */
export function programActions(runMenu: (id: string) => void) {
  return [
    ...VIEW_ACTIONS,
    ...fileActions(runMenu),
    ...SPREAD_ACTIONS,
    ...LAYER_ACTIONS,
    ...CANVAS_ACTIONS,
    ...TRAY_ACTIONS,
    ...STRIP_ACTIONS,
    ...SLIDE_SHOW_ACTIONS,
    ...SPREAD_GRID_ACTIONS,
    ...VIEWER_ACTIONS,
    ...COMPARE_ACTIONS,
  ];
}

export function registerProgramActions(runMenu: (id: string) => void): () => void {
  const unregister = registerActions(programActions(runMenu));
  applyStoredKeymap();
  return unregister;
}
