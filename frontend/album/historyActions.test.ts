// Undo and redo across every kind of album action the store offers, with the
// real template catalogue.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setPreferredSource } from '../templates';
import { clearUndoHistory, installUndoHistory, redoAlbum, undoAlbum } from './history';
import { DEFAULT_SETTINGS, type ImageMeta } from './model';
import { clearShuffleHistory } from './spreadActions';
import { initialAlbumDocument, initialEditorState, useAlbum, type AlbumStore } from './store';

const photo = (n: number): ImageMeta => ({ id: `img_${n}`, path: `/p/${n}.jpg`, name: `${n}.jpg`, width: 3000, height: 2000, ratio: 1.5, capturedAt: '', thumb: '', isBw: false });
const album = () => useAlbum.getState();
const FIELDS = ['spreads', 'images', 'photoMeta', 'size', 'settings', 'bgColor', 'density'] as const;
const snapshot = () => Object.fromEntries(FIELDS.map((f) => [f, album()[f]]));
const expectSame = (a: Record<string, unknown>, b: Record<string, unknown>) => {
  for (const f of FIELDS) expect(b[f], f).toBe(a[f]);
};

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

const actions: [string, (s: AlbumStore) => void][] = [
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
  it.each(actions)('%s', (_name, act) => {
    const before = snapshot();
    act(album());
    const after = snapshot();
    expect(FIELDS.some((f) => after[f] !== before[f])).toBe(true);
    expect(undoAlbum()).toBe(true);
    expectSame(before, snapshot());
    expect(redoAlbum()).toBe(true);
    expectSame(after, snapshot());
  });

  it('walks back through all of them in turn and forward again', () => {
    const states = [snapshot()];
    for (const [, act] of actions) {
      act(album());
      vi.advanceTimersByTime(400);
      states.push(snapshot());
    }
    const distinct = states.filter((s, i) => i === 0 || FIELDS.some((f) => s[f] !== states[i - 1][f]));
    for (let i = distinct.length - 2; i >= 0; i--) {
      expect(undoAlbum()).toBe(true);
      expectSame(distinct[i], snapshot());
    }
    expect(undoAlbum()).toBe(false);
    while (redoAlbum());
    expectSame(states.at(-1)!, snapshot());
    expect(album().settings).not.toEqual(DEFAULT_SETTINGS);
  });
});
