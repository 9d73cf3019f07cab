// Undo and redo across the layer, selection and clipboard actions.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
vi.mock('./catalog', () => import('./testCatalog'));
import { setClipboardData, setLayerStyle } from './clipboard';
import { clearUndoHistory, installUndoHistory, undoAlbum } from './history';
import { clearFixtureTemplates } from './testCatalog';
import { itUndoesEach, itWalksBackAndForth, type ActionCase } from './testHistory';
import { album, checked, elementRef, layeredSpread, loadLayeredAlbum } from './testSpreads';

let stop: () => void;
beforeEach(() => {
  vi.useFakeTimers();
  clearFixtureTemplates();
  setLayerStyle(null);
  setClipboardData(null);
  const elements = [elementRef('e1'), elementRef('e2', { x: 0.7 }), elementRef('e3', { x: 0.9, w: 0.05 })];
  loadLayeredAlbum({
    spreads: [layeredSpread('A', { elements, groups: [{ id: 'gr_x', name: 'G', keys: ['s0'] }] }), layeredSpread('B')],
    multiSel: ['ee1', 'ee2', 'ee3', 'aa1'],
  });
  stop = installUndoHistory();
  clearUndoHistory();
});
afterEach(() => {
  stop();
  vi.useRealTimers();
});

const actions: ActionCase[] = [
  ['arrangeZ', (s) => s.arrangeZ('s0', 'front')],
  ['arrangeLayersZ', (s) => s.arrangeLayersZ(['s1', 'yy1'], 'backward')],
  ['setZOrder', (s) => s.setZOrder(['ee1'])],
  ['toggleLayerHidden', (s) => s.toggleLayerHidden('yy1')],
  ['setLayersHidden', (s) => s.setLayersHidden(['s1', 't0'])],
  ['setLayerBlend', (s) => s.setLayerBlend(['ee2'], 'screen')],
  ['pasteLayerStyle', (s) => (s.copyLayerStyle('t0'), s.pasteLayerStyle(['aa1']))],
  ['groupLayers', (s) => s.groupLayers(['s1', 'yy1'])],
  ['ungroupLayers', (s) => s.ungroupLayers('gr_x')],
  ['setGroupCollapsed', (s) => s.setGroupCollapsed('gr_x', true)],
  ['renameGroup', (s) => s.renameGroup('gr_x', 'Photos')],
  ['renameLayer', (s) => s.renameLayer('ee3', 'Star')],
  ['setLayerColor', (s) => s.setLayerColor('ee3', '#0000ff')],
  ['duplicateLayer', (s) => s.duplicateLayer('yy1')],
  ['deleteLayerByKey', (s) => s.deleteLayerByKey('s3')],
  ['deleteLayers', (s) => s.deleteLayers(['s1', 'aa1'])],
  ['moveGroup', (s) => s.moveGroup({ slot: { dx: 0, dy: 0 }, stage: { dx: 0.01, dy: 0 } })],
  ['nudgeSelection', (s) => s.nudgeSelection({ stage: { dx: 0, dy: -0.01 } })],
  ['scaleGroup', (s) => s.scaleGroup({ k: 1.2, stage: { ox: 0.5, oy: 0.5 } })],
  ['alignGroup', (s) => s.alignGroup('top')],
  ['distributeGroup', (s) => s.distributeGroup('h')],
  ['pasteSelection', (s) => (s.copySelection(), s.pasteSelection())],
];

describe('undo and redo of the layer actions', () => {
  itUndoesEach(actions, () => {
    for (const spread of album().spreads) expect(checked(spread)).toEqual(spread);
  });
  itWalksBackAndForth(actions);

  it('records no step for selecting or copying', () => {
    album().selectSlot(0);
    album().toggleMultiSel('ee1');
    album().selectAllLayers();
    album().copySelection();
    album().copyLayerStyle('ee1');
    album().clearSelection();
    expect(undoAlbum()).toBe(false);
  });
});
