// The actions that make spreads: add one, redesign the current one, design the album.
import { useAlbum } from '../album/store';
import type { Action } from '../shared/actions/registry';
import { useFrame } from './frameStore';

const album = () => useAlbum.getState();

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
];
