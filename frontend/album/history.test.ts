// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
vi.mock('./catalog', () => import('./testCatalog'));
import { beginColorDrag, endColorDrag } from './colorDrag';
import { getPreferredSource } from '../templates/lookup';
import { clearUndoHistory, installUndoHistory, redoAlbum, undoAlbum } from './history';
import { DEFAULT_SETTINGS } from './model';
import { initialAlbumDocument, initialEditorState, updateAlbum, useAlbum, type AlbumStore } from './store';
import { testSpread } from './testSpreads';

const spread = testSpread;

let stop: () => void;
const state = () => useAlbum.getState();
const later = (ms = 400) => vi.advanceTimersByTime(ms);

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  useAlbum.setState({
    ...initialAlbumDocument(),
    ...initialEditorState(),
    size: '30x30',
    spreads: [spread('sp_a'), spread('sp_b')],
  });
  stop = installUndoHistory();
  clearUndoHistory();
});
afterEach(() => {
  stop();
  vi.useRealTimers();
});

// Every kind of album change the store offers, with the field it changes.
const actions: [string, keyof AlbumStore, () => void][] = [
  ['setBgColor', 'bgColor', () => state().setBgColor('#101010')],
  ['setDensity', 'density', () => state().setDensity('day')],
  ['setLayerLock', 'spreads', () => state().setLayerLock(['s0'], 'position', true)],
  [
    'a spread edit',
    'spreads',
    () => updateAlbum((s) => ({ spreads: [{ ...s.spreads[0], imageIds: ['img_1'] }, s.spreads[1]] })),
  ],
  ['removing a spread', 'spreads', () => updateAlbum((s) => ({ spreads: s.spreads.slice(1) }))],
  [
    'adding photos',
    'images',
    () =>
      updateAlbum({
        images: [
          {
            id: 'img_1',
            path: '/p.jpg',
            name: 'p.jpg',
            width: 1,
            height: 1,
            ratio: 1,
            capturedAt: '',
            thumb: '',
            isBw: false,
          },
        ],
      }),
  ],
  ['rating a photo', 'photoMeta', () => updateAlbum({ photoMeta: { img_1: { rating: 4 } } })],
  [
    'changing the settings',
    'settings',
    () => updateAlbum({ settings: { ...DEFAULT_SETTINGS, gapPt: 2, layoutSource: 'custom' } }),
  ],
  ['changing the size', 'size', () => updateAlbum({ size: '25x35' })],
];

describe('undo and redo', () => {
  it.each(actions)('undoes and redoes %s', (_name, field, act) => {
    const before = state()[field];
    act();
    const after = state()[field];
    expect(after).not.toBe(before);
    expect(undoAlbum()).toBe(true);
    expect(state()[field]).toBe(before);
    expect(redoAlbum()).toBe(true);
    expect(state()[field]).toBe(after);
    expect(redoAlbum()).toBe(false);
  });

  it('steps back through a sequence of different actions one by one', () => {
    const seen = [state().spreads];
    for (const [, , act] of actions) {
      act();
      later();
      seen.push(state().spreads);
    }
    for (let i = actions.length; i > 0; i--) {
      expect(undoAlbum()).toBe(true);
      expect(state().spreads).toBe(seen[i - 1]);
    }
    expect(undoAlbum()).toBe(false);
    expect(state().bgColor).toBe('#ffffff');
    expect(state().size).toBe('30x30');
    expect(state().spreads).toBe(seen[0]);
    while (redoAlbum());
    expect(state().size).toBe('25x35');
    expect(state().spreads).toBe(seen[seen.length - 1]);
  });

  it('restores the layout source with the settings', () => {
    updateAlbum({ settings: { ...DEFAULT_SETTINGS, layoutSource: 'kalemo' } });
    undoAlbum();
    expect(getPreferredSource()).toBe('all');
    redoAlbum();
    expect(getPreferredSource()).toBe('kalemo');
  });

  it('joins changes less than 350 ms apart into one step, and not changes further apart', () => {
    state().setBgColor('#000001');
    later(100);
    state().setBgColor('#000002');
    later(100);
    state().setBgColor('#000003');
    later(400);
    state().setBgColor('#000004');
    undoAlbum();
    expect(state().bgColor).toBe('#000003');
    undoAlbum();
    expect(state().bgColor).toBe('#ffffff');
  });

  it('makes a whole drag one step, however long it takes', () => {
    beginColorDrag();
    for (let i = 0; i < 60; i++) {
      state().setBgColor(`#0000${String(i).padStart(2, '0')}`);
      later(50);
    }
    endColorDrag();
    later();
    state().setDensity('thua');
    undoAlbum();
    expect(state().bgColor).toBe('#000059');
    undoAlbum();
    expect(state().bgColor).toBe('#ffffff');
    expect(undoAlbum()).toBe(false);
  });

  it('keeps the last 50 steps', () => {
    for (let i = 0; i < 51; i++) {
      state().setBgColor(`#0000${String(i).padStart(2, '0')}`);
      later();
    }
    let undone = 0;
    while (undoAlbum()) undone++;
    expect(undone).toBe(50);
    expect(state().bgColor).toBe('#000000');
  });

  it('empties the redo list on a new change, even right after an undo', () => {
    state().setBgColor('#000001');
    later();
    state().setBgColor('#000002');
    undoAlbum();
    state().setDensity('day');
    expect(redoAlbum()).toBe(false);
    undoAlbum();
    expect(state()).toMatchObject({ bgColor: '#000001', density: 'can' });
  });

  it('keeps the current spread inside the restored spreads and clears the selection', () => {
    updateAlbum((s) => ({ spreads: [...s.spreads, spread('sp_c')] }));
    updateAlbum({ currentIndex: 2, selectedSlot: 1, multiSel: ['s1'], cropSlot: 1 });
    undoAlbum();
    expect(state()).toMatchObject({ currentIndex: 1, selectedSlot: null, multiSel: [], cropSlot: null });
    updateAlbum({ spreads: [] });
    later();
    updateAlbum({ spreads: [spread('sp_z')] });
    undoAlbum();
    expect(state().currentIndex).toBe(0);
  });

  it('ignores selection and view changes, and forgets everything when cleared', () => {
    updateAlbum({ selectedSlot: 2, viewZoom: 3, currentIndex: 1 });
    expect(undoAlbum()).toBe(false);
    state().setBgColor('#000001');
    clearUndoHistory();
    expect(undoAlbum()).toBe(false);
    expect(redoAlbum()).toBe(false);
  });
});
