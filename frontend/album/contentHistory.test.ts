// Undo and redo across the actions on slots, frames, backgrounds, texts,
// typos, elements, shapes and PSD layers, one step each and all in a row.
import { afterEach, beforeEach, describe, expect, vi } from 'vitest';
vi.mock('./catalog', () => import('./testCatalog'));
import { clearFixtureTemplates, registerFixtureTemplate } from './testCatalog';
import { clearUndoHistory, installUndoHistory } from './history';
import type { Spread } from './model';
import { initialAlbumDocument, initialEditorState, useAlbum } from './store';
import { testAddedText, testPhoto, spreadsTheCheckMends, testSpread } from './testSpreads';
import { itUndoesEach, itWalksBackAndForth, type ActionCase } from './testHistory';
import { setTypoLookup } from './typoLookup';

const album = () => useAlbum.getState();

const { id: _id, ...addedText } = testAddedText('x', { content: 'Hi' });

const current = (): Spread => album().spreads[album().currentIndex];

let stop: () => void;
beforeEach(() => {
  vi.useFakeTimers();
  clearFixtureTemplates();
  registerFixtureTemplate({
    id: 'three',
    ratioWH: 2,
    slots: [0, 1, 2].map((i) => ({ x: i / 3, y: 0, w: 1 / 3, h: 1 })),
    texts: [{ x: 0.1, y: 0.8, w: 0.3, h: 0.1, content: 'Title' }],
  });
  setTypoLookup((id) =>
    id === 'wed'
      ? {
          id,
          category: 'Wedding',
          parts: true,
          base: true,
          texts: [{ x: 0, y: 0, w: 1, h: 0.5, content: 'A', img: { x: 0, y: 0, w: 1, h: 0.5 } }],
          slots: [{ x: 0, y: 0.5, w: 1, h: 0.5 }],
        }
      : undefined,
  );
  const spread = testSpread('cur', {
    templateId: 'three',
    elementsFrom: 'three',
    imageIds: ['p1', 'p2', 'p3'],
    slotRects: { 3: { x: 0.6, y: 0.2, w: 0.2, h: 0.3 } },
    transforms: { 0: { zoom: 2 } },
    bgImageId: 'p4',
    addedTexts: [{ ...addedText, id: 'a1' }],
    typos: [{ id: 'y1', typoId: 'wed', part: 't0', x: 0.5, y: 0.5, w: 0.3, color: null }],
    elements: [
      {
        id: 'e1',
        elementId: '',
        x: 0.1,
        y: 0.1,
        w: 0.1,
        ratioWH: 1,
        vector: { shape: 'rect', fill: '#d9cbb8', stroke: null, strokeFrac: 0.003, radiusFrac: 0 },
      },
    ],
  });
  useAlbum.setState({
    ...initialAlbumDocument(),
    ...initialEditorState(),
    size: '30x30',
    images: ['p1', 'p2', 'p3', 'p4', 'p5'].map(testPhoto),
    spreads: [spread],
    multiSel: ['s0', 's1'],
  });
  stop = installUndoHistory();
  clearUndoHistory();
});
afterEach(() => {
  stop();
  setTypoLookup(null);
  vi.useRealTimers();
});

const actions: ActionCase[] = [
  ['setSlotImage', (s) => s.setSlotImage(1, 'p5')],
  ['clearSlot', (s) => s.clearSlot(2)],
  ['setSlotTransform', (s) => s.setSlotTransform(1, { zoom: 1.5 })],
  ['setSlotFit', (s) => s.setSlotFit(0, 'contain')],
  ['rotateSlot', (s) => s.rotateSlot(1)],
  ['flipSlot', (s) => s.flipSlot(1, 'v')],
  ['adjustGroupPhotos', (s) => s.adjustGroupPhotos({ opacity: 0.5 })],
  ['swapImages', (s) => s.swapImages(0, 1)],
  ['setSlotRect', (s) => s.setSlotRect(3, { x: 0.5, y: 0.2, w: 0.2, h: 0.3 })],
  ['setSlotShape', (s) => s.setSlotShape(3, 'ellipse')],
  ['resetSlotRect', (s) => s.resetSlotRect(0), (s) => s.setSlotRect(0, { x: 0, y: 0, w: 0.2, h: 0.2 })],
  ['removeSlot', (s) => s.removeSlot(2)],
  ['addPhotoFrame', (s) => s.addPhotoFrame()],
  ['addDrawnSlot', (s) => s.addDrawnSlot({ x: 0.1, y: 0.1, w: 0.1, h: 0.1 })],
  ['removeDrawnSlot', (s) => s.removeDrawnSlot(current().slotRects?.[4] ? 4 : 3)],
  ['setMargin', (s) => s.setMargin(0.02)],
  ['setPadding', (s) => s.setPadding(0.03)],
  ['setGapPt', (s) => s.setGapPt(4, true)],
  [
    'applySpacingAll',
    (s) => s.applySpacingAll(),
    (s) => {
      s.addSpread();
      s.setCurrent(0);
      s.setMargin(0.011);
    },
  ],
  ['setBgTransform', (s) => s.setBgTransform({ zoom: 1.2 })],
  ['setAsBackground', (s) => s.setAsBackground(0)],
  ['backgroundToSlot', (s) => s.backgroundToSlot()],
  ['removeBackground', (s) => s.removeBackground(), (s) => current().bgImageId || s.setAsBackground(0)],
  ['editTplText', (s) => s.editTplText(0, { content: 'New title' })],
  ['styleTextRange', (s) => s.styleTextRange('t0', 0, 2, { bold: true })],
  ['deleteTplText', (s) => s.deleteTplText(0)],
  ['resetTplText', (s) => s.resetTplText(0), (s) => s.editTplText(0, { color: '#ff0000' })],
  ['addText', (s) => s.addText(addedText)],
  ['updateAddedText', (s) => s.updateAddedText('a1', { content: 'Hello' })],
  ['styleTexts', (s) => s.styleTexts(['aa1', 't0'], { sizeMul: 1.5 })],
  ['addTypo', (s) => s.addTypo('wed', 0.2, 0.2)],
  ['typoPartToText', (s) => s.typoPartToText('y1')],
  ['updateTypo', (s) => s.updateTypo(current().typos[0].id, { color: '#ff0000' })],
  ['removeTypo', (s) => s.removeTypo(current().typos[0].id)],
  ['addElement', (s) => s.addElement('lib/rose', 0.4, 0.4)],
  ['addShapeElement', (s) => s.addShapeElement({ x: 0.2, y: 0.2, w: 0.1, ratioWH: 1 }, 'diamond')],
  ['updateElement', (s) => s.updateElement('e1', { x: 0.3 })],
  [
    'addPsdLayers',
    (s) =>
      s.addPsdLayers('Card', {
        w: 2,
        h: 1,
        layers: [{ name: 'L', groups: [], x: 0, y: 0, w: 1, h: 1, ratioWH: 2, opacity: 1, png: '/l.png' }],
      }),
  ],
  ['removeElement', (s) => s.removeElement('e1')],
  ['removeAddedText', (s) => s.removeAddedText(current().addedTexts[0].id)],
];

// Every action leaves spreads the check has nothing to mend.
const mended = () => expect(spreadsTheCheckMends(album().spreads)).toEqual([]);

describe('undo and redo of the content actions', () => {
  itUndoesEach(actions, (before, after) => {
    expect(after.spreads).not.toBe(before.spreads);
    mended();
  });
  itWalksBackAndForth(actions, { eachStep: mended });
});
