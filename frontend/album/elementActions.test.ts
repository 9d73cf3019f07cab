import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
vi.mock('./catalog', () => import('./testCatalog'));
import { clearFixtureTemplates, registerFixtureTemplate } from './testCatalog';
import type { ElementRef, Spread, TypoRef } from './model';
import type { OutLayer } from '../shared/records';
import { DEFAULT_SHAPE_STYLE, getShapeStyle, setShapeStyle } from './shapes';
import { useAlbum, type AlbumStore } from './store';
import { type AlbumState } from './albumState';
import { loadTwoSpreads, runAction, testSpread } from './testSpreads';
import { setTypoLookup } from './typoLookup';
import type { Typo } from './typoParts';

const album = () => useAlbum.getState();
const cur = () => album().spreads[album().currentIndex];

const TYPOS: Record<string, Typo> = {
  wed: {
    id: 'wed',
    category: 'Wedding',
    ratioWH: 2,
    parts: true,
    base: true,
    elements: [{ x: 0, y: 0, w: 0.5, h: 1 }],
    texts: [
      { x: 0.5, y: 0.2, w: 0.5, h: 0.3, content: 'Anna & Minh', font: 'Lora', img: { x: 0.5, y: 0.2, w: 0.5, h: 0.3 } },
    ],
    slots: [{ x: 0.5, y: 0.5, w: 0.5, h: 0.5 }],
  },
  plain: { id: 'plain', ratioWH: 1 },
  soc: { id: 'soc', category: 'Social', ratioWH: 1 },
};

const typoRef = (id: string, over: Partial<TypoRef> = {}): TypoRef => ({
  id,
  typoId: 'plain',
  x: 0.2,
  y: 0.2,
  w: 0.3,
  color: null,
  ...over,
});
const element = (id: string, over: Partial<ElementRef> = {}): ElementRef => ({
  id,
  elementId: 'lib/rose',
  x: 0.1,
  y: 0.1,
  w: 0.2,
  opacity: 1,
  ...over,
});

function load(over: Partial<Spread> = {}, state: Partial<AlbumState> = {}) {
  loadTwoSpreads(
    testSpread('other', { templateId: 'one', elementsFrom: 'one', typos: [typoRef('o1')], elements: [element('o2')] }),
    testSpread('cur', { templateId: 'one', elementsFrom: 'one', imageIds: ['p1'], ...over }),
    state,
  );
}

const act = runAction;

beforeEach(() => {
  clearFixtureTemplates();
  registerFixtureTemplate({
    id: 'one',
    ratioWH: 2,
    slots: [{ x: 0, y: 0, w: 0.5, h: 1 }],
    texts: [{ x: 0.6, y: 0.1, w: 0.3, h: 0.1, content: 'T' }],
  });
  setTypoLookup((id) => TYPOS[id]);
  setShapeStyle({ ...DEFAULT_SHAPE_STYLE });
  load();
});
afterEach(() => setTypoLookup(null));

describe('typos', () => {
  it('places a typo of parts as grouped frames and typo layers on top, clamped into the spread', () => {
    load({ zOrder: ['t0', 's0'] }, { selectedSlot: 0 });
    act((s) => s.addTypo('wed', 0.9, 0.9));
    const spread = cur();
    // Width 0.32 on an aspect-2 spread, height 0.32 × 2 / 2: clamped to 0.68 both ways.
    expect(spread.typos.map((t) => t.part)).toEqual(['base', 'e0', 't0']);
    expect(spread.typos[0]).toMatchObject({
      typoId: 'wed',
      x: expect.closeTo(0.68),
      y: expect.closeTo(0.68),
      w: 0.32,
      color: null,
    });
    expect(spread.slotRects?.[1]).toEqual({
      x: expect.closeTo(0.84),
      y: expect.closeTo(0.84),
      w: expect.closeTo(0.16),
      h: expect.closeTo(0.16),
    });
    const keys = ['s1', ...spread.typos.map((t) => `y${t.id}`)];
    expect(spread.zOrder).toEqual(['t0', 's0', ...keys]);
    expect(spread.groups).toEqual([{ id: expect.stringMatching(/^gr_/), name: 'Typo · Wedding', keys }]);
    expect(album()).toMatchObject({
      multiSel: keys,
      selectedSlot: null,
      selectedTypo: null,
      selectedText: null,
      selectedElement: null,
    });
  });

  it('puts the photo slots of a typo inside the padding the frames are measured in', () => {
    load({ padding: 0.05 });
    act((s) => s.addTypo('wed', 0.1, 0.1));
    const ref = cur().typos[0];
    const frame = cur().slotRects![1];
    // Back on the spread, the frame covers the typo's lower right quarter.
    const px = 0.05 / 2;
    expect(px + frame.x! * (1 - 2 * px)).toBeCloseTo(ref.x + 0.16);
    expect(0.05 + frame.y! * (1 - 0.1)).toBeCloseTo(ref.y + 0.16);
    expect(frame.w! * (1 - 2 * px)).toBeCloseTo(0.16);
  });

  it.each([
    ['a plain typo where it was dropped', 'plain', { x: 0.1, y: 0.2, w: 0.32 }],
    ['a social typo on the right page, as large as fits', 'soc', { x: 0.5, y: 0, w: 0.5 }],
  ])('places %s', (_what, typoId, place) => {
    act((s) => s.addTypo(typoId, 0.1, 0.2));
    const ref = cur().typos.at(-1)!;
    expect(ref).toEqual({ id: expect.stringMatching(/^ty_/), typoId, color: null, ...place });
    expect(album()).toMatchObject({ selectedTypo: ref.id, selectedSlot: null });
  });

  it("turns a text part into an added text in the typo part's place, with all its layer settings", () => {
    load({ typos: [typoRef('p1', { typoId: 'wed', part: 't0', x: 0.5, y: 0.2, w: 0.2 })], elements: [element('e1')] });
    useAlbum.setState({
      spreads: [
        album().spreads[0],
        {
          ...cur(),
          zOrder: ['s0', 'yp1', 'ee1'],
          hidden: ['yp1'],
          blend: { yp1: 'multiply' },
          groups: [{ id: 'g', name: 'G', keys: ['yp1', 'ee1'] }],
          locks: { yp1: { position: true } },
          layerNames: { yp1: 'Names' },
          layerColors: { yp1: '#ff0000' },
        },
      ],
    });
    act((s) => s.typoPartToText('p1'));
    const text = cur().addedTexts[0];
    const key = `a${text.id}`;
    expect(text.id).toMatch(/^at_/);
    expect(text).toMatchObject({ content: 'Anna & Minh', font: 'Lora' });
    expect(cur().typos).toEqual([]);
    expect(cur()).toMatchObject({
      // The stored order with the template text it did not know yet above it.
      zOrder: ['s0', key, 'ee1', 't0'],
      hidden: [key],
      blend: { [key]: 'multiply' },
      groups: [{ id: 'g', name: 'G', keys: [key, 'ee1'] }],
      locks: { [key]: { position: true } },
      layerNames: { [key]: 'Names' },
      layerColors: { [key]: '#ff0000' },
    });
    expect(album()).toMatchObject({ selectedText: { kind: 'added', id: text.id }, selectedTypo: null });
  });

  it('updates and removes a typo', () => {
    load({ typos: [typoRef('y1'), typoRef('y2')] }, { selectedTypo: 'y1' });
    act((s) => s.updateTypo('y1', { color: '#ff0000', editText: true }));
    expect(cur().typos[0]).toEqual(typoRef('y1', { color: '#ff0000', editText: true }));
    const before = cur().typos[1];
    act((s) => s.removeTypo('y1'));
    expect(cur().typos).toEqual([before]);
    expect(cur().typos[0]).toBe(before);
    expect(album().selectedTypo).toBeNull();
  });
});

describe('elements and shapes', () => {
  it('adds a library element, selected', () => {
    load({}, { selectedTypo: 'x' });
    act((s) => s.addElement('lib/rose', 0.3, 0.4));
    const added = cur().elements!.at(-1)!;
    expect(added).toEqual({
      id: expect.stringMatching(/^el_/),
      elementId: 'lib/rose',
      x: 0.3,
      y: 0.4,
      w: 0.24,
      opacity: 1,
    });
    expect(album()).toMatchObject({ selectedElement: added.id, selectedTypo: null });
  });

  it('draws a shape of zero size at the smallest size in the last style', () => {
    load({}, { tool: 'drawShape' });
    act((s) => s.addShapeElement({ x: 0.1, y: 0.1, w: 0, ratioWH: 0 }, 'heart'));
    expect(cur().elements!.at(-1)).toMatchObject({
      elementId: '',
      w: 0.005,
      ratioWH: 0.01,
      opacity: 1,
      vector: { ...DEFAULT_SHAPE_STYLE, shape: 'heart' },
    });
    expect(album().tool).toBe('select');
  });

  it('draws the next shape in the fill chosen for the last one', () => {
    act((s) => s.addShapeElement({ x: 0.1, y: 0.1, w: 0.2, ratioWH: 1 }, 'rect'));
    const first = cur().elements!.at(-1)!;
    act((s) => s.updateElement(first.id, { vector: { fill: '#ff0000' } as never }));
    act((s) => s.addShapeElement({ x: 0.5, y: 0.1, w: 0.2, ratioWH: 1 }, 'circle'));
    const [a, b] = cur().elements!.slice(-2);
    expect(a.vector).toEqual({ ...DEFAULT_SHAPE_STYLE, fill: '#ff0000' });
    expect(b.vector).toEqual({ ...DEFAULT_SHAPE_STYLE, fill: '#ff0000', shape: 'circle' });
  });

  it('updates and removes an element, the others kept', () => {
    load({ elements: [element('e1'), element('e2')] }, { selectedElement: 'e1' });
    const kept = cur().elements![1];
    act((s) => s.updateElement('e1', { x: 0.5, rotDeg: 15 }));
    expect(cur().elements![0]).toEqual(element('e1', { x: 0.5, rotDeg: 15 }));
    expect(cur().elements![1]).toBe(kept);
    act((s) => s.removeElement('e1'));
    expect(cur().elements).toEqual([kept]);
    expect(album().selectedElement).toBeNull();
  });
});

describe('PSD layers', () => {
  const layer = (name: string, over: Partial<OutLayer> = {}): OutLayer => ({
    name,
    groups: [],
    x: 0,
    y: 0,
    w: 1,
    h: 1,
    ratioWH: 2,
    opacity: 1,
    png: `/out/${name}.png`,
    ...over,
  });

  it('places the layers on top in their stacking order, named, blended and grouped', () => {
    load({ zOrder: ['t0', 's0'] }, { selectedSlot: 0 });
    act((s) =>
      s.addPsdLayers('Card', {
        w: 200,
        h: 100,
        layers: [layer('Sky'), layer('Glow', { blend: 'screen', x: 0.5, w: 0.5 })],
      }),
    );
    const [sky, glow] = cur().elements!;
    const keys = [`e${sky.id}`, `e${glow.id}`];
    expect(sky).toMatchObject({ elementId: '', srcPath: '/out/Sky.png', x: 0, y: 0, w: 1 });
    expect(glow).toMatchObject({ x: 0.5, w: 0.5 });
    expect(cur()).toMatchObject({
      zOrder: ['t0', 's0', ...keys],
      layerNames: { [keys[0]]: 'Sky', [keys[1]]: 'Glow' },
      blend: { [keys[1]]: 'screen' },
      groups: [{ name: 'PSD · Card', keys }],
    });
    expect(album()).toMatchObject({ multiSel: keys, selectedSlot: null });
  });

  it('places nothing for a PSD without layers', () => {
    const before = act((s) => s.addPsdLayers('Empty', { w: 100, h: 100, layers: [] }));
    expect(album().spreads).toBe(before.spreads);
  });
});

describe('locks', () => {
  it('a position-locked element takes a new opacity but stays in place', () => {
    load({ elements: [element('e1')], locks: { ee1: { position: true } } });
    act((s) => s.updateElement('e1', { x: 0.7, opacity: 0.5 }));
    expect(cur().elements![0]).toMatchObject({ x: 0.1, opacity: 0.5 });
  });

  it('an all-locked typo is not removed', () => {
    load({ typos: [typoRef('y1')], locks: { yy1: { all: true } } });
    act((s) => s.removeTypo('y1'));
    expect(cur().typos).toEqual([typoRef('y1')]);
  });
});

describe('bad input changes nothing', () => {
  const cases: [string, (s: AlbumStore) => void][] = [
    ['a typo the library does not know', (s) => s.addTypo('nope', 0.1, 0.1)],
    ['a typo at a position that is not a number', (s) => s.addTypo('plain', Number.NaN, 0.1)],
    ['a part of another spread to text', (s) => s.typoPartToText('o1')],
    ['a part that is not a text', (s) => s.typoPartToText('y1')],
    ['updating a typo of another spread', (s) => s.updateTypo('o1', { x: 0.5 })],
    ['updating a typo with a broken number', (s) => s.updateTypo('y1', { w: Number.NaN })],
    ['removing a typo that is not there', (s) => s.removeTypo('nope')],
    ['an element without id', (s) => s.addElement('', 0.1, 0.1)],
    ['an element of no width', (s) => s.addElement('lib/rose', 0.1, 0.1, 0)],
    ['a shape of an unknown kind', (s) => s.addShapeElement({ x: 0, y: 0, w: 0.1, ratioWH: 1 }, 'star' as never)],
    ['a shape with a broken box', (s) => s.addShapeElement({ x: 0, y: Number.NaN, w: 0.1, ratioWH: 1 }, 'rect')],
    ['updating an element of another spread', (s) => s.updateElement('o2', { x: 0.5 })],
    [
      'updating an element with a broken vector',
      (s) => s.updateElement('e1', { vector: { strokeFrac: Number.NaN } as never }),
    ],
    ['removing an element that is not there', (s) => s.removeElement('o2')],
    [
      'PSD layers with a broken position',
      (s) =>
        s.addPsdLayers('X', {
          w: 1,
          h: 1,
          layers: [{ name: 'a', groups: [], x: Number.NaN, y: 0, w: 1, h: 1, ratioWH: 1, opacity: 1, png: '/a.png' }],
        }),
    ],
  ];

  it.each(cases)('%s', (_what, fn) => {
    load({
      typos: [typoRef('y1', { typoId: 'wed', part: 'e0' })],
      elements: [element('e1', { vector: { ...DEFAULT_SHAPE_STYLE } })],
    });
    const style = getShapeStyle();
    const before = album();
    fn(album());
    expect(album().spreads).toBe(before.spreads);
    expect(getShapeStyle()).toBe(style);
  });
});
