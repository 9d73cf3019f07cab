// The album fixtures of the page's tests: the smallest valid spread, a photo
// record, an added text, typo and element references, a small layered album on
// a template of three frames, and the checks every store action must pass.
import { expect } from 'vitest';
import type { AddedText, ElementRef, Spread, TypoRef } from './model';
import type { ImageMeta } from '../shared/records';
import { initialAlbumDocument, initialEditorState, useAlbum, type AlbumStore } from './store';
import { type AlbumState } from './albumState';
import { checkSpread } from './spreadCheck';
import { registerFixtureTemplate } from './testCatalog';

export const testSpread = (id: string, over: Partial<Spread> = {}): Spread => ({
  id,
  templateId: '',
  margin: 0,
  imageIds: [],
  transforms: {},
  textEdits: {},
  addedTexts: [],
  typos: [],
  ...over,
});

// Ids of the spreads that the check of spreads read from files would mend,
// taken as a project file holds them: no action may leave one behind.
export function spreadsTheCheckMends(spreads: readonly Spread[]): string[] {
  return spreads
    .filter((spread) => {
      const stored = JSON.parse(JSON.stringify(spread)) as unknown;
      return JSON.stringify(checkSpread(stored)) !== JSON.stringify(stored);
    })
    .map((s) => s.id);
}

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

export const THREE_FRAMES = {
  id: 'fx/three',
  ratioWH: 2,
  size: '*',
  slots: [
    { x: 0, y: 0, w: 0.3, h: 1 },
    { x: 0.35, y: 0, w: 0.3, h: 1 },
    { x: 0.7, y: 0, w: 0.3, h: 1 },
  ],
  texts: [
    { x: 0.1, y: 0.1, w: 0.3, h: 0.1, content: 'Title', font: 'Lora', color: '#111111', caps: 'all', align: 'left' },
    { x: 0.6, y: 0.8, w: 0.3, h: 0.05, content: 'Sub', img: { x: 0.6, y: 0.8, w: 0.3, h: 0.05 }, imgSrc: 'data:,' },
  ],
};

export const typoRef = (id: string, over: Partial<TypoRef> = {}): TypoRef => ({
  id,
  typoId: 'T1',
  x: 0.4,
  y: 0.4,
  w: 0.2,
  color: null,
  ...over,
});
export const elementRef = (id: string, over: Partial<ElementRef> = {}): ElementRef => ({
  id,
  elementId: 'E1',
  x: 0.6,
  y: 0.2,
  w: 0.1,
  ratioWH: 1,
  opacity: 0.8,
  ...over,
});
// The added text of the layered album: the fixture text, set a little apart.
export const layeredText = (id: string, over: Partial<AddedText> = {}): AddedText =>
  testAddedText(id, { content: 'Chào', color: '#333333', lineHeight: 1.5, x: 0.2, y: 0.3, ...over });

export function layeredSpread(id: string, over: Partial<Spread> = {}): Spread {
  return testSpread(id, {
    templateId: THREE_FRAMES.id,
    elementsFrom: THREE_FRAMES.id,
    imageIds: ['p1', 'p2', '', 'p3', 'p4'],
    transforms: { 0: { zoom: 1.5, panX: 0.1, panY: 0, rot: 90, blur: 2 } },
    slotRects: { 3: { x: 0.1, y: 0.1, w: 0.2, h: 0.3 }, 4: { x: 0.5, y: 0.5, w: 0.2, h: 0.3 } },
    addedTexts: [layeredText('a1')],
    typos: [typoRef('y1')],
    elements: [elementRef('e1')],
    ...over,
  });
}

// Two spreads on the "30x30" size, the first current.
export function loadLayeredAlbum(state: Partial<AlbumState> = {}): void {
  registerFixtureTemplate(THREE_FRAMES);
  useAlbum.setState({
    ...initialAlbumDocument(),
    ...initialEditorState(),
    size: '30x30',
    spreads: [layeredSpread('A'), layeredSpread('B', { addedTexts: [], typos: [], elements: [] })],
    images: ['p1', 'p2', 'p3', 'p4'].map(testPhoto),
    ...state,
  });
}

export const album = () => useAlbum.getState();
export const currentSpread = () => album().spreads[album().currentIndex];

// A spread as the structural check of spreads read from files leaves it; an
// action's spread must come out of it unchanged.
export const checked = (spread: Spread) => checkSpread(JSON.parse(JSON.stringify(spread)));
