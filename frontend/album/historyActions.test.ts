// Undo and redo across every kind of album action the store offers, with the
// real template catalogue.
import { afterEach, beforeEach, describe, expect, vi } from 'vitest';
import { setPreferredSource } from '../templates';
import { clearUndoHistory, installUndoHistory } from './history';
import { DEFAULT_SETTINGS } from './model';
import { type ImageMeta } from '../shared/records';
import { clearShuffleHistory } from './spreadActions';
import { initialAlbumDocument, initialEditorState, useAlbum } from './store';
import { itUndoesEach, itWalksBackAndForth, type ActionCase } from './testHistory';

const photo = (n: number): ImageMeta => ({
  id: `img_${n}`,
  path: `/p/${n}.jpg`,
  name: `${n}.jpg`,
  width: 3000,
  height: 2000,
  ratio: 1.5,
  capturedAt: '',
  thumb: '',
  isBw: false,
});
const album = () => useAlbum.getState();

let stop: () => void;
beforeEach(() => {
  vi.useFakeTimers();
  clearShuffleHistory();
  setPreferredSource('all');
  useAlbum.setState({ ...initialAlbumDocument(), ...initialEditorState() });
  album().createAlbum('30x30', 3);
  album().addImages([photo(1), photo(2), photo(3), photo(4)]);
  album().setCurrent(1);
  album().addToSpread(['img_1', 'img_2']);
  stop = installUndoHistory();
  clearUndoHistory();
});
afterEach(() => {
  stop();
  vi.useRealTimers();
});

const actions: ActionCase[] = [
  ['createAlbum', (s) => s.createAlbum('25x35', 5)],
  ['resetAlbum', (s) => s.resetAlbum()],
  ['setSettings', (s) => s.setSettings({ gapPt: 2 })],
  ['setSize', (s) => s.setSize('25x35')],
  ['resizeKeepDesign', (s) => s.resizeKeepDesign('25x35')],
  ['addSpread', (s) => s.addSpread()],
  ['addSpreadAfter', (s) => s.addSpreadAfter(0)],
  ['removeCover', (s) => s.removeCover()],
  ['setCoverPages', (s) => s.setCoverPages(1)],
  ['duplicateSpread', (s) => s.duplicateSpread(1)],
  ['removeSpread', (s) => s.removeSpread(1)],
  ['moveSpread', (s) => s.moveSpread(1, 2)],
  ['setSpreadBg', (s) => s.setSpreadBg({ color: '#222222' })],
  ['redesignSpread', (s) => s.redesignSpread()],
  ['changeSlotCount', (s) => s.changeSlotCount(1)],
  ['clearTemplate', (s) => s.clearTemplate()],
  ['setBgColor', (s) => s.setBgColor('#111111')],
  ['setDensity', (s) => s.setDensity('day')],
  ['setLayerLock', (s) => s.setLayerLock(['s0'], 'position', true)],
  ['addImages', (s) => s.addImages([photo(9)])],
  ['removeImages', (s) => s.removeImages(['img_1'])],
  ['ratePhotos', (s) => s.ratePhotos(['img_3'], 4)],
  ['toggleRejected', (s) => s.toggleRejected(['img_3'])],
  ['labelPhotos', (s) => s.labelPhotos(['img_3'], 2)],
  ['toggleImage', (s) => s.toggleImage('img_3')],
  ['addToSpread', (s) => s.addToSpread(['img_3'])],
  ['remapImageIds', (s) => s.remapImageIds({ img_1: 'img_4' })],
  ['swapSpreadPhoto', (s) => s.swapSpreadPhoto(1, 0, 1, 1)],
  ['moveImageToSpread', (s) => s.moveImageToSpread(1, 0, 2)],
  ['setCoverImage', (s) => s.setCoverImage('img_2')],
];

describe('undo and redo of every album action', () => {
  itUndoesEach(actions);
  itWalksBackAndForth(actions, { atEnd: () => expect(album().settings).not.toEqual(DEFAULT_SETTINGS) });
});
