// The actions that make spreads: add one, redesign the current one, design the
// album, and keep the current spread's frames as a layout of the user's own.
import { hasLayoutFrames, layoutTemplateOf } from '../album/layoutTemplate';
import { newId } from '../album/model';
import { useAlbum } from '../album/store';
import type { Action } from '../shared/actions/registry';
import { translate } from '../shared/translate';
import { addCustomLayout, customLayouts } from '../templates';
import { useFrame } from './frameStore';
import { showNotice } from './NoticeToasts';

const album = () => useAlbum.getState();
const currentSpread = () => album().spreads[album().currentIndex];

function saveLayoutAsTemplate(): void {
  const { size } = album();
  const spread = currentSpread();
  if (!spread || !size) return;
  const name = translate('My layout {n}', { n: customLayouts().length + 1 });
  const layout = layoutTemplateOf(spread, size, newId('custom'), name);
  const kept = layout && addCustomLayout(layout);
  if (kept) showNotice(translate('Saved to My templates: {name}', { name: kept.name }));
}

export const SPREAD_ACTIONS: readonly Action[] = [
  {
    id: 'addSpread',
    label: 'Add spread',
    keys: ['ctrl+shift+p'],
    configurable: true,
    inFields: false,
    enabled: () => !!album().size,
    run: () => album().addSpread(),
  },
  {
    id: 'redesign',
    label: 'Redesign spread',
    keys: ['ctrl+shift+d'],
    configurable: true,
    run: () => album().redesignSpread(),
  },
  {
    id: 'autoDesign',
    label: 'Auto design',
    keys: ['ctrl+d'],
    configurable: true,
    // Not while photos are still arriving: the design would miss them.
    run: () => void (album().importing || useFrame.getState().open('autoDesign')),
  },
  {
    id: 'saveLayoutAsTemplate',
    label: 'Save layout as template',
    keys: [],
    enabled: () => !!album().size && hasLayoutFrames(currentSpread(), album().size),
    run: saveLayoutAsTemplate,
  },
];
