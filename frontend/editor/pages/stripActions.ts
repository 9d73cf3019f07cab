// The pages strip's own actions, which run while it is shown and the keys go
// to it: select every spread, and delete the selected ones.
import { hasLayerSelection } from '../../album/selectionActions';
import { useAlbum } from '../../album/store';
import { mountPoint } from '../../shared/actions/mounted';
import type { Action } from '../../shared/actions/registry';
import { allSpreadsSelection, spreadsToDelete } from '../rules/stripRules';
import { deleteSpreadsAfterQuestion } from './spreadDeletion';

export interface StripHooks {
  // The strip's multi-selection of spreads, and its change.
  selected(): ReadonlySet<number>;
  select(indices: Set<number>): void;
}

export const stripMount = mountPoint<StripHooks>();

const store = () => useAlbum.getState();
const hasCover = () => !!store().spreads[0]?.isCover;
const strip = () => stripMount.hooks();
const selected = (): ReadonlySet<number> => strip()?.selected() ?? new Set();
const select = (indices: Set<number>) => strip()?.select(indices);

export const STRIP_ACTIONS: readonly Action[] = [
  {
    id: 'selectAllSpreads',
    label: 'Select all',
    keys: ['ctrl+a'],
    context: 'strip',
    enabled: () => strip() !== null,
    run: () => select(allSpreadsSelection(store().spreads.length, hasCover())),
  },
  {
    id: 'deleteSpreads',
    label: 'Delete the selected spreads',
    keys: ['delete', 'backspace'],
    context: 'strip',
    // A selection in the editor keeps Delete for its layers.
    enabled: () => selected().size > 0 && !hasLayerSelection(store()),
    run: () => {
      // Nothing goes when no spread would remain; the key still stops here.
      const doomed = spreadsToDelete(selected(), store().spreads.length, hasCover());
      if (!doomed) return;
      void deleteSpreadsAfterQuestion(doomed).then((removed) => removed && select(new Set()));
    },
  },
];
