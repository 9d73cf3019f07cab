import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
vi.mock('./catalog', () => import('./testCatalog'));
import { frameMapping } from './layerBoxes';
import { setTextMeasurer } from './measure';
import type { Spread } from './model';
import type { AlbumStore } from './store';
import { clearFixtureTemplates, registerFixtureTemplate } from './testCatalog';
import { FakeMeasurer } from './testMeasurer';
import { album, checked, currentSpread, elementRef, layeredSpread, loadLayeredAlbum } from './testSpreads';

beforeEach(() => {
  clearFixtureTemplates();
  loadLayeredAlbum({ selectedPhotos: ['p1'], swapSource: 1, cropSlot: 0 });
});
afterEach(() => vi.useRealTimers());

function expectSound(other: Spread) {
  expect(album().spreads[1]).toBe(other);
  for (const spread of album().spreads) expect(checked(spread)).toEqual(spread);
}

const NONE = { selectedSlot: null, selectedText: null, selectedTypo: null, selectedElement: null };

describe('selection', () => {
  it.each([
    [
      'selectSlot',
      (s: AlbumStore) => s.selectSlot(3),
      { ...NONE, selectedSlot: 3, swapSource: null, cropSlot: null, multiSel: [], selectedPhotos: [] },
    ],
    ['selectSlot none', (s: AlbumStore) => s.selectSlot(null), { ...NONE, cropSlot: null, selectedPhotos: ['p1'] }],
    [
      'selectText',
      (s: AlbumStore) => s.selectText({ kind: 'tpl', index: 1 }),
      {
        ...NONE,
        selectedText: { kind: 'tpl', index: 1 },
        swapSource: null,
        cropSlot: 0,
        spreadSelected: true,
        selectedPhotos: [],
      },
    ],
    [
      'selectTypo',
      (s: AlbumStore) => s.selectTypo('y1'),
      { ...NONE, selectedTypo: 'y1', spreadSelected: true, selectedPhotos: [] },
    ],
    [
      'selectElement',
      (s: AlbumStore) => s.selectElement('e1'),
      { ...NONE, selectedElement: 'e1', spreadSelected: true },
    ],
    [
      'selectSpread',
      (s: AlbumStore) => s.selectSpread(),
      { ...NONE, spreadSelected: true, swapSource: null, cropSlot: null, selectedPhotos: [] },
    ],
    [
      'clearSelection',
      (s: AlbumStore) => s.clearSelection(),
      { ...NONE, swapSource: null, spreadSelected: false, cropSlot: 0, selectedPhotos: ['p1'] },
    ],
    [
      'setMultiSel',
      (s: AlbumStore) => s.setMultiSel(['aa1', 'gone', 's0', 'aa1']),
      { ...NONE, multiSel: ['aa1', 's0'], selectedPhotos: [] },
    ],
  ])('%s', (_name, act, want) => {
    loadLayeredAlbum({ selectedPhotos: ['p1'], swapSource: 1, cropSlot: 0, selectedSlot: 0, multiSel: ['s1'] });
    const spreads = album().spreads;
    act(album());
    expect(album()).toMatchObject(want);
    expect(album().spreads).toBe(spreads);
  });

  it.each([
    ['a deleted frame', (s: AlbumStore) => s.selectSlot(2)],
    ['a frame past the last', (s: AlbumStore) => s.selectSlot(5)],
    ['a template text the template lacks', (s: AlbumStore) => s.selectText({ kind: 'tpl', index: 4 })],
    ['a missing added text', (s: AlbumStore) => s.selectText({ kind: 'added', id: 'gone' })],
    ['a missing typo', (s: AlbumStore) => s.selectTypo('gone')],
    ['a missing element', (s: AlbumStore) => s.selectElement('gone')],
    ['only unknown keys', (s: AlbumStore) => s.setMultiSel(['gone'])],
  ])('selects nothing for %s', (_name, act) => {
    loadLayeredAlbum({ spreads: [layeredSpread('A', { deletedSlots: [2] })], selectedSlot: 0 });
    const before = album();
    act(album());
    expect(album()).toBe(before);
  });

  it('toggles a key once for a click that arrives twice', () => {
    vi.useFakeTimers();
    loadLayeredAlbum({ selectedSlot: 0 });
    album().toggleMultiSel('ee1');
    vi.advanceTimersByTime(100);
    album().toggleMultiSel('ee1');
    expect(album()).toMatchObject({ multiSel: ['s0', 'ee1'], selectedSlot: null });
    vi.advanceTimersByTime(300);
    album().toggleMultiSel('ee1');
    expect(album().multiSel).toEqual(['s0']);
    album().toggleMultiSel('s0');
    expect(album().multiSel).toEqual([]);
  });

  it('selects every layer but empty frames and deleted texts, in default paint order', () => {
    loadLayeredAlbum({
      spreads: [layeredSpread('A', { textEdits: { 1: { deleted: true } }, zOrder: ['ee1'] })],
      selectedSlot: 0,
    });
    album().selectAllLayers();
    expect(album()).toMatchObject({
      multiSel: ['s0', 's1', 's3', 's4', 't0', 'aa1', 'yy1', 'ee1'],
      selectedSlot: null,
    });
  });
});

describe('moving and scaling together', () => {
  it('moves frames in frame fractions and the rest in spread fractions; a locked layer stays', () => {
    loadLayeredAlbum({
      spreads: [layeredSpread('A', { locks: { yy1: { position: true } } }), layeredSpread('B')],
      multiSel: ['s0', 's3', 't0', 'aa1', 'yy1', 'ee1', 'gone'],
    });
    const other = album().spreads[1];
    album().moveGroup({ slot: { dx: 0.1, dy: 0.05 }, stage: { dx: 0.05, dy: 0.02 } });
    const s = currentSpread();
    expect(s.slotRects![0]).toEqual({ x: 0.1, y: 0.05, w: 0.3, h: 1 });
    expect(s.slotRects![3]).toMatchObject({ x: expect.closeTo(0.2), y: expect.closeTo(0.15), w: 0.2, h: 0.3 });
    expect(s.slotRects![1]).toEqual({ x: 0.35, y: 0, w: 0.3, h: 1 });
    expect(s.textEdits[0]).toEqual({ dx: 0.05, dy: 0.02 });
    expect(s.addedTexts[0]).toMatchObject({ x: expect.closeTo(0.25), y: expect.closeTo(0.32) });
    expect(s.elements![0]).toMatchObject({ x: expect.closeTo(0.65), y: expect.closeTo(0.22) });
    expect(s.typos[0]).toMatchObject({ x: 0.4, y: 0.4 });
    expectSound(other);
  });

  it('moves frames drawn snapped together from where they are drawn', () => {
    const close = {
      id: 'fx/close',
      ratioWH: 2,
      size: '*',
      slots: [
        { x: 0, y: 0, w: 0.49, h: 1 },
        { x: 0.5, y: 0, w: 0.5, h: 1 },
      ],
    };
    registerFixtureTemplate(close);
    loadLayeredAlbum({
      spreads: [
        layeredSpread('A', { templateId: close.id, elementsFrom: close.id, imageIds: ['p1', 'p2'], slotRects: {} }),
      ],
      multiSel: ['s0', 's1'],
    });
    album().moveGroup({ slot: { dx: 0.1, dy: 0 } });
    const rects = currentSpread().slotRects!;
    expect(rects[0]).toMatchObject({ x: expect.closeTo(0.1), w: expect.closeTo(0.495) });
    expect(rects[1]).toMatchObject({ x: expect.closeTo(0.595), w: expect.closeTo(0.505) });
  });

  it('nudges the single selection', () => {
    loadLayeredAlbum({ selectedElement: 'e1' });
    const before = currentSpread();
    album().nudgeSelection({ slot: { dx: 0, dy: 0 }, stage: { dx: -0.01, dy: 0 } });
    expect(currentSpread().elements![0].x).toBeCloseTo(0.59);
    expect(currentSpread().addedTexts).toBe(before.addedTexts);
  });

  it.each([
    ['no selection', {}, { stage: { dx: 0.1, dy: 0 } }],
    ['a delta that is not a number', { multiSel: ['ee1'] }, { stage: { dx: Number.NaN, dy: 0 } }],
    ['only keys of no layer', { multiSel: ['egone'] }, { stage: { dx: 0.1, dy: 0 } }],
  ])('moves nothing with %s', (_name, state, deltas) => {
    loadLayeredAlbum(state);
    const before = album().spreads;
    album().moveGroup(deltas);
    album().nudgeSelection(deltas);
    expect(album().spreads).toBe(before);
  });

  it('scales about the origins, clamping the factor to 10', () => {
    loadLayeredAlbum({ multiSel: ['ee1', 'aa1', 't0', 's3'] });
    const other = album().spreads[1];
    album().scaleGroup({ k: 20, slot: { ox: 0, oy: 0 }, stage: { ox: 0.1, oy: 0.1 } });
    const s = currentSpread();
    expect(s.elements![0]).toMatchObject({ x: expect.closeTo(5.1), y: expect.closeTo(1.1), w: expect.closeTo(1) });
    expect(s.addedTexts[0]).toMatchObject({ x: expect.closeTo(1.1), sizeFrac: expect.closeTo(0.5) });
    expect(s.textEdits[0]).toMatchObject({
      dx: expect.closeTo(0),
      dy: expect.closeTo(0),
      sizeScale: expect.closeTo(10),
    });
    expect(s.slotRects![3]).toMatchObject({
      x: expect.closeTo(1),
      y: expect.closeTo(1),
      w: expect.closeTo(2),
      h: expect.closeTo(3),
    });
    expectSound(other);
  });

  it('scales each axis by its own factor and sizes by their mean', () => {
    loadLayeredAlbum({ multiSel: ['t0'] });
    album().scaleGroup({ kx: 2, ky: 0.5, stage: { ox: 0, oy: 0 } });
    expect(currentSpread().textEdits[0]).toMatchObject({
      dx: expect.closeTo(0.1),
      dy: expect.closeTo(-0.05),
      sizeScale: expect.closeTo(1),
    });
  });

  it.each([[{ k: 0 }], [{ kx: -1, ky: 2 }], [{ k: Number.NaN }]])('scales nothing by %j', (f) => {
    loadLayeredAlbum({ multiSel: ['ee1'] });
    const before = album().spreads;
    album().scaleGroup(f);
    expect(album().spreads).toBe(before);
  });
});

describe('alignment and distribution', () => {
  it.each([
    ['right', 's3', (s: Spread) => expect(s.slotRects![3].x! + s.slotRects![3].w!).toBeCloseTo(0.5)],
    ['left', 'ee1', (s: Spread) => expect(s.elements![0].x).toBeCloseTo(0.5)],
    ['hcenter', 'ee1', (s: Spread) => expect(s.elements![0].x).toBeCloseTo(0.7)],
    ['bottom', 'ee1', (s: Spread) => expect(s.elements![0].y).toBeCloseTo(0.8)],
    ['vmiddle', 'aa1', (s: Spread) => expect(s.addedTexts[0].y).toBeCloseTo(0.5 - (0.05 * 1.5) / 2)],
    ['top', 't1', (s: Spread) => expect(s.textEdits[1]).toEqual({ dy: -0.8, dx: 0 })],
    ['right', 't0', (s: Spread) => expect(s.textEdits[0].dx).toBeCloseTo(0.1)],
  ])('"%s" puts %s against its page', (mode, key, check) => {
    loadLayeredAlbum({ multiSel: [key] });
    const other = album().spreads[1];
    album().alignGroup(mode as never);
    check(currentSpread());
    expectSound(other);
  });

  // "Chào" at 0.05 of the height covers 0.05 of the spread's width, centred in its box of 0.5.
  it.each([
    ['left', -0.225],
    ['right', 0.5 - 0.05 - 0.225],
  ])('"%s" puts the line an added text draws against its page', (mode, x) => {
    setTextMeasurer(new FakeMeasurer());
    loadLayeredAlbum({ multiSel: ['aa1'] });
    album().alignGroup(mode as never);
    setTextMeasurer(undefined);
    expect(currentSpread().addedTexts[0].x).toBeCloseTo(x, 9);
  });

  it('aligns a frame through the spread padding', () => {
    loadLayeredAlbum({ spreads: [layeredSpread('A', { padding: 0.05 })], selectedSlot: 4 });
    album().alignGroup('left');
    const box = frameMapping(currentSpread(), '30x30').toStage(currentSpread().slotRects![4] as never);
    expect(box.x).toBeCloseTo(0.5);
    expect(box.w).toBeCloseTo(0.2 * 0.95);
  });

  it('spreads three layers of a page with equal gaps, and leaves two alone', () => {
    const three = [
      elementRef('e1', { x: 0.5, w: 0.05 }),
      elementRef('e2', { x: 0.6, w: 0.05 }),
      elementRef('e3', { x: 0.9, w: 0.05 }),
    ];
    loadLayeredAlbum({ spreads: [layeredSpread('A', { elements: three })], multiSel: ['ee1', 'ee2', 'ee3', 'aa1'] });
    album().distributeGroup('h');
    expect(currentSpread().elements!.map((e) => e.x)).toEqual([0.5, expect.closeTo(0.7), expect.closeTo(0.9)]);
    expect(currentSpread().addedTexts).toBe(album().spreads[0].addedTexts);
    loadLayeredAlbum({ spreads: [layeredSpread('A', { elements: three.slice(0, 2) })], multiSel: ['ee1', 'ee2'] });
    const before = album().spreads;
    album().distributeGroup('h');
    album().distributeGroup('v');
    expect(album().spreads).toBe(before);
  });

  it('aligns nothing without a selection or with an unknown mode', () => {
    loadLayeredAlbum({});
    const before = album().spreads;
    album().alignGroup('left');
    loadLayeredAlbum({ multiSel: ['ee1'] });
    const again = album().spreads;
    album().alignGroup('middle' as never);
    expect(album().spreads).toBe(again);
    expect(before).not.toBe(again);
  });
});
