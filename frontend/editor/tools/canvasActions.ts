// The actions on the selected layers of the canvas: the clipboard, the layer
// style, grouping, paint order and selecting every layer.
import { parseLayerKey } from '../../album/layerKeys';
import { peekClipboard } from '../../album/clipboard';
import { selectionKeysOf } from '../../album/selectionActions';
import { useAlbum } from '../../album/store';
import type { Action } from '../../shared/actions/registry';

const store = () => useAlbum.getState();
const keys = () => selectionKeysOf(store());
// The layer style has no meaning for typos.
const styleKeys = () => keys().filter((key) => parseLayerKey(key)?.kind !== 'y');
const hasSpread = () => !!store().spreads[store().currentIndex];

export const LAYER_ACTIONS: readonly Action[] = [
  {
    id: 'copy',
    label: 'Copy',
    keys: ['ctrl+c'],
    // Inside a field the web view copies the text.
    inFields: false,
    enabled: hasSpread,
    run: () => store().copySelection(),
  },
  {
    id: 'paste',
    label: 'Paste',
    keys: ['ctrl+v'],
    inFields: false,
    enabled: () => hasSpread() && peekClipboard() !== null,
    run: () => store().pasteSelection(),
  },
  {
    id: 'copyLayerStyle',
    label: 'Copy layer style',
    keys: ['ctrl+alt+c'],
    enabled: () => styleKeys().length > 0,
    run: () => store().copyLayerStyle(styleKeys()[0]),
  },
  {
    id: 'pasteLayerStyle',
    label: 'Paste layer style',
    keys: ['ctrl+alt+v'],
    enabled: () => store().hasLayerStyle && styleKeys().length > 0,
    run: () => store().pasteLayerStyle(styleKeys()),
  },
  {
    id: 'groupLayers',
    label: 'Group',
    keys: ['ctrl+g'],
    enabled: () => keys().length > 0,
    run: () => store().groupLayers(keys()),
  },
  {
    id: 'selectAllLayers',
    label: 'Select all',
    keys: ['ctrl+a'],
    inFields: false,
    enabled: hasSpread,
    run: () => store().selectAllLayers(),
  },
  {
    id: 'bringForward',
    label: 'Bring layer forward',
    keys: ['ctrl+]'],
    configurable: true,
    inFields: false,
    enabled: () => keys().length > 0,
    run: () => store().arrangeLayersZ(keys(), 'forward'),
  },
  {
    id: 'sendBackward',
    label: 'Send layer backward',
    keys: ['ctrl+['],
    configurable: true,
    inFields: false,
    enabled: () => keys().length > 0,
    run: () => store().arrangeLayersZ(keys(), 'backward'),
  },
];
