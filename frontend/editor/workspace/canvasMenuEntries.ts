// The canvas's right-click menus as lists of entries: for a photo frame, for
// a text, typo or element, for the spread, and the view tools' zoom menu.
// Each entry acts through the album store when chosen.
import { parseLayerKey } from '../../album/layerKeys';
import { hasLayoutFrames } from '../../album/layoutTemplate';
import { DEFAULT_SLOT_TRANSFORM } from '../../render/slotPlacement';
import { slotCountOf, templateOf } from '../../album/spreadActions';
import { useAlbum, type AlbumStore } from '../../album/store';
import { keyHint, withKeyHint } from '../../shared/actions/keymap';
import { runAction, type ActionId } from '../../shared/actions/registry';
import { translate } from '../../shared/translate';
import { watchExternalEdit } from './externalEdit';
import { deleteSpreadsAfterQuestion } from '../pages/spreadDeletion';
import { BG_EDIT_EVENT, SAVE_TO_MINE_EVENT } from '../../shared/events';

/** @internal Read by tests. */
export interface MenuEntry {
  label: string;
  title?: string;
  danger?: boolean;
  kbd?: string;
  run(): void;
}
export type MenuItem = MenuEntry | 'sep';

const store = () => useAlbum.getState();
const withKey = (label: string, action: ActionId) => withKeyHint(translate(label), action);
const saveToMine = () => window.dispatchEvent(new Event(SAVE_TO_MINE_EVENT));

function openInImageEditor(path: string): Promise<void> {
  return watchExternalEdit(path).catch((error: unknown) => {
    alert(translate("Couldn't open image editor:") + ' ' + (error instanceof Error ? error.message : String(error)));
  });
}

export function slotMenu(s: AlbumStore, slot: number): MenuItem[] {
  const spread = s.spreads[s.currentIndex];
  if (!spread) return [];
  const id = spread.imageIds[slot];
  const path = id ? s.images.find((im) => im.id === id)?.path : undefined;
  const key = `s${slot}`;
  const items: MenuItem[] = [];
  if (path)
    items.push({ label: '✎ ' + translate('Edit in image editor'), run: () => void openInImageEditor(path) }, 'sep');
  items.push(
    { label: translate('Set as background (full-bleed)'), run: () => store().setAsBackground(slot) },
    'sep',
    { label: translate('Rotate 90°'), run: () => store().rotateSlot(slot) },
    { label: translate('Flip horizontal'), run: () => store().flipSlot(slot, 'h') },
    { label: translate('Flip vertical'), run: () => store().flipSlot(slot, 'v') },
    'sep',
    { label: '⬆ ' + translate('Bring to front'), run: () => store().arrangeZ(key, 'front') },
    { label: '↑ ' + translate('Bring layer forward'), run: () => store().arrangeZ(key, 'forward') },
    { label: '↓ ' + translate('Send layer backward'), run: () => store().arrangeZ(key, 'backward') },
    { label: '⬇ ' + translate('Send to back'), run: () => store().arrangeZ(key, 'back') },
    'sep',
    { label: translate('Fill slot'), run: () => store().setSlotFit(slot, 'cover') },
    { label: translate('Fit'), run: () => store().setSlotFit(slot, 'contain') },
    {
      label: translate('Reset frame'),
      run: () => {
        store().setSlotTransform(slot, { ...DEFAULT_SLOT_TRANSFORM });
        store().resetSlotRect(slot);
      },
    },
    'sep',
    {
      label: withKey('Copy', 'copy'),
      run: () => {
        store().selectSlot(slot);
        runAction('copy');
      },
    },
    { label: withKey('Paste', 'paste'), run: () => runAction('paste') },
    'sep',
    { label: translate('Remove photo'), danger: true, run: () => store().clearSlot(slot) },
  );
  if (slot >= slotCountOf(templateOf(spread)))
    items.push({ label: translate('Delete this frame'), danger: true, run: () => store().removeDrawnSlot(slot) });
  return items;
}

function deleteObject(key: string): void {
  const ref = parseLayerKey(key);
  const s = store();
  if (ref?.kind === 't') s.deleteTplText(ref.index);
  else if (ref?.kind === 'a') s.removeAddedText(ref.id);
  else if (ref?.kind === 'y') s.removeTypo(ref.id);
  else if (ref?.kind === 'e') s.removeElement(ref.id);
}

export function objectMenu(key: string): MenuItem[] {
  const ref = parseLayerKey(key);
  const items: MenuItem[] = [{ label: withKey('Copy', 'copy'), run: () => runAction('copy') }];
  if (ref?.kind === 't')
    items.push({
      label: translate('Copy as image (keeps the exact look)'),
      run: () => void store().copyTemplateTextSnapshot(ref.index),
    });
  items.push(
    { label: withKey('Paste', 'paste'), run: () => runAction('paste') },
    'sep',
    {
      label: '★ ' + translate('Save to Mine'),
      title: translate('One element → Mine › Element; a typo or several layers → Mine › Typo'),
      run: saveToMine,
    },
    'sep',
    { label: '⬆ ' + translate('Bring to front'), run: () => store().arrangeZ(key, 'front') },
    { label: '⬇ ' + translate('Send to back'), run: () => store().arrangeZ(key, 'back') },
    'sep',
    { label: translate('Delete'), danger: true, run: () => deleteObject(key) },
  );
  return items;
}

export function spreadMenu(s: AlbumStore): MenuItem[] {
  const index = s.currentIndex;
  const spread = s.spreads[index];
  if (!spread) return [];
  const items: MenuItem[] = [
    { label: withKey('Redesign spread', 'redesign'), run: () => runAction('redesign') },
    { label: '+ ' + withKey('Add 1 photo slot', 'addPhotoFrame'), run: () => runAction('addPhotoFrame') },
    { label: '− ' + translate('Remove 1 photo slot'), run: () => store().changeSlotCount(-1) },
  ];
  if (spread.bgImageId)
    items.push(
      {
        label: '✥ ' + translate('Adjust background photo (move / zoom)'),
        run: () => window.dispatchEvent(new Event(BG_EDIT_EVENT)),
      },
      { label: '⤡ ' + translate('Shrink background photo to frame'), run: () => store().backgroundToSlot() },
      { label: translate('Remove background photo'), run: () => store().removeBackground() },
    );
  items.push(
    'sep',
    ...(hasLayoutFrames(spread, s.size)
      ? [{ label: translate('Save layout as template'), run: () => runAction('saveLayoutAsTemplate') }]
      : []),
    { label: translate('Save to Mine'), run: saveToMine },
    'sep',
    {
      label: withKey('Copy whole design', 'copy'),
      run: () => {
        store().clearSelection();
        runAction('copy');
      },
    },
    { label: withKey('Paste', 'paste'), run: () => runAction('paste') },
    'sep',
    { label: translate('Duplicate spread'), run: () => store().duplicateSpread(index) },
    { label: translate('Add new spread after'), run: () => store().addSpreadAfter(index) },
    'sep',
    { label: translate('Delete spread'), danger: true, run: () => void deleteSpreadsAfterQuestion([index]) },
  );
  return items;
}

// The zoom entries run the zoom actions, "100%" on the workspace's own actual size.
export function viewMenu(actualZoom: number): MenuItem[] {
  return [
    { label: translate('Zoom to Fit'), kbd: keyHint('zoomFit'), run: () => runAction('zoomFit') },
    { label: translate('Zoom to 100%'), kbd: keyHint('zoom100'), run: () => store().setViewZoom(actualZoom) },
    { label: translate('Zoom In'), kbd: keyHint('zoomIn'), run: () => runAction('zoomIn') },
    { label: translate('Zoom Out'), kbd: keyHint('zoomOut'), run: () => runAction('zoomOut') },
  ];
}
