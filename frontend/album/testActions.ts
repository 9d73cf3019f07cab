// Helpers for tests of the store's actions on the current spread.
import { expect } from 'vitest';
import type { AddedText, Spread } from './model';
import type { ImageMeta } from '../shared/records';
import { initialAlbumDocument, initialEditorState, useAlbum, type AlbumStore } from './store';
import { type AlbumState } from './albumState';
import { spreadsTheCheckMends } from './testSpreads';

export const testPhoto = (id: string): ImageMeta => ({
  id,
  path: `/p/${id}.jpg`,
  name: `${id}.jpg`,
  width: 3000,
  height: 2000,
  ratio: 1.5,
  capturedAt: '',
  thumb: '',
  isBw: false,
});

export const testAddedText = (id: string, over: Partial<AddedText> = {}): AddedText => ({
  id,
  content: 'Hello world',
  font: 'Inter',
  color: '#222222',
  sizeFrac: 0.05,
  align: 'center',
  valign: 'top',
  tracking: 0,
  lineHeight: 1.2,
  caps: 'none',
  opacity: 1,
  rotDeg: 0,
  scaleX: 1,
  scaleY: 1,
  x: 0.1,
  y: 0.1,
  ...over,
});

// A "30x30" album of two spreads, the second one current.
export function loadTwoSpreads(other: Spread, current: Spread, state: Partial<AlbumState> = {}): void {
  useAlbum.setState({
    ...initialAlbumDocument(),
    ...initialEditorState(),
    size: '30x30',
    spreads: [other, current],
    currentIndex: 1,
    ...state,
  });
}

// Runs an action and checks what every action must keep: the spread that is
// not current the same object, and nothing the spread check would mend.
export function runAction(fn: (s: AlbumStore) => void): AlbumState {
  const before = useAlbum.getState();
  fn(before);
  const after = useAlbum.getState();
  expect(after.spreads[0]).toBe(before.spreads[0]);
  expect(spreadsTheCheckMends(after.spreads)).toEqual([]);
  return before;
}
