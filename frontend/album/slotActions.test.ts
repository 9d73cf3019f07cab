import { beforeEach, describe, expect, it, vi } from 'vitest';
vi.mock('./catalog', () => import('./testCatalog'));
import { getTemplate as catalogueTemplate, nearestSlotCount, setPreferredSource } from '../templates';
import { clearFixtureTemplates, registerFixtureTemplate } from './testCatalog';
import type { SlotRect, Spread } from './model';
import { useAlbum, type AlbumStore } from './store';
import { type AlbumState } from './albumState';
import { loadTwoSpreads, runAction, testPhoto, testSpread } from './testSpreads';

const album = () => useAlbum.getState();
const cur = () => album().spreads[album().currentIndex];
const rect = (x: number, y = 0.1, w = 0.2, h = 0.3): SlotRect => ({ x, y, w, h });

const columns = (id: string, n: number) => ({
  id,
  ratioWH: 2,
  slots: Array.from({ length: n }, (_, i) => ({ x: i / n, y: 0, w: 1 / n, h: 1 })),
});

// The current spread (three template slots unless given) beside an untouched one.
function load(over: Partial<Spread> = {}, state: Partial<AlbumState> = {}) {
  const [other, current] = [
    testSpread('other', { templateId: 'three', imageIds: ['p5'] }),
    testSpread('cur', { templateId: 'three', imageIds: ['p1', 'p2', 'p3'], ...over }),
  ].map((sp) => ({ ...sp, elementsFrom: sp.templateId }));
  loadTwoSpreads(other, current, { images: ['p1', 'p2', 'p3', 'p4', 'p5', 'p6'].map(testPhoto), ...state });
}

const act = runAction;

beforeEach(() => {
  clearFixtureTemplates();
  setPreferredSource('all');
  registerFixtureTemplate(columns('three', 3));
  registerFixtureTemplate(columns('six', 6));
  load();
});

describe('photos in slots', () => {
  const t0 = { zoom: 2, panX: 0.4, panY: -0.2, rot: 90, opacity: 0.5 };
  // [what, spread before, action, spread fields after, editor fields after]
  const cases: [string, Partial<Spread>, (s: AlbumStore) => void, Partial<Spread>, Partial<AlbumState>][] = [
    [
      'a photo far past the list pads it with empty entries',
      { templateId: 'six', imageIds: ['p1', 'p2'] },
      (s) => s.setSlotImage(5, 'p4'),
      { imageIds: ['p1', 'p2', '', '', '', 'p4'] },
      { selectedSlot: 5, selectedText: null },
    ],
    [
      'a photo in a removed slot brings it back without the old transform',
      { deletedSlots: [1], transforms: { 1: t0 } },
      (s) => s.setSlotImage(1, 'p4'),
      { imageIds: ['p1', 'p4', 'p3'], deletedSlots: [], transforms: {} },
      { selectedSlot: 1 },
    ],
    [
      'clearing a slot empties it and drops its transform',
      { transforms: { 0: t0 } },
      (s) => s.clearSlot(0),
      { imageIds: ['', 'p2', 'p3'], transforms: {} },
      {},
    ],
    [
      'a new fit starts unzoomed and centred',
      { transforms: { 0: t0 } },
      (s) => s.setSlotFit(0, 'contain'),
      { transforms: { 0: { ...t0, zoom: 1, panX: 0, panY: 0, fit: 'contain' } } },
      {},
    ],
    [
      'a flip toggles',
      { transforms: { 0: { flipH: true } } },
      (s) => s.flipSlot(0, 'h'),
      { transforms: { 0: { flipH: false } } },
      {},
    ],
    [
      'a flip of a slot without transform starts from the default',
      {},
      (s) => s.flipSlot(2, 'v'),
      { transforms: { 2: { zoom: 1, panX: 0, panY: 0, flipV: true } } },
      {},
    ],
    [
      'a transform is replaced whole',
      { transforms: { 1: t0 } },
      (s) => s.setSlotTransform(1, { zoom: 3 }),
      { transforms: { 1: { zoom: 3 } } },
      {},
    ],
    [
      'a swap trades photos and transforms, a missing one moving as missing',
      { transforms: { 0: t0 } },
      (s) => s.swapImages(0, 2),
      { imageIds: ['p3', 'p2', 'p1'], transforms: { 2: t0 } },
      { selectedSlot: 2, swapSource: null },
    ],
    [
      'a swap with an empty extra frame pads the list',
      { slotRects: { 3: rect(0.5) } },
      (s) => s.swapImages(0, 3),
      { imageIds: ['', 'p2', 'p3', 'p1'] },
      { selectedSlot: 3 },
    ],
  ];

  it.each(cases)('%s', (_what, over, fn, spreadAfter, editorAfter) => {
    load(over, { swapSource: 0 });
    act(fn);
    expect(cur()).toMatchObject(spreadAfter);
    if (spreadAfter.transforms) expect(cur().transforms).toEqual(spreadAfter.transforms);
    expect(album()).toMatchObject(editorAfter);
  });

  it('turns a quarter at a time, resetting zoom and pan, and is back at 0 after four', () => {
    load({ transforms: { 0: { zoom: 2, panX: 0.5, panY: 0.5 } } });
    const turns: number[] = [];
    for (let i = 0; i < 4; i++) {
      act((s) => s.rotateSlot(0));
      expect(cur().transforms[0]).toMatchObject({ zoom: 1, panX: 0, panY: 0 });
      turns.push(cur().transforms[0].rot!);
    }
    expect(turns).toEqual([90, 180, 270, 0]);
  });

  it('adjusts the photos of the multi-selection that hold one, nothing else', () => {
    load({ imageIds: ['p1', 'p2', ''], transforms: { 1: { zoom: 2 } } }, { multiSel: ['s0', 's1', 's2', 'ttx', 's9'] });
    act((s) => s.adjustGroupPhotos({ opacity: 0.4 }));
    expect(cur().transforms).toEqual({ 0: { zoom: 1, panX: 0, panY: 0, opacity: 0.4 }, 1: { zoom: 2, opacity: 0.4 } });
  });

  it('begins and cancels a swap on frames of the spread only', () => {
    album().beginSwap(2);
    expect(album().swapSource).toBe(2);
    album().beginSwap(7);
    expect(album().swapSource).toBe(2);
    album().cancelSwap();
    expect(album().swapSource).toBeNull();
  });
});

describe('frames', () => {
  it('sets, shapes and resets a template frame', () => {
    act((s) => s.setSlotRect(0, rect(0.05)));
    expect(cur().slotRects?.[0]).toEqual(rect(0.05));
    act((s) => s.setSlotShape(0, 'heart'));
    expect(cur().slotRects?.[0]).toEqual({ ...rect(0.05), shape: 'heart' });
    act((s) => s.resetSlotRect(0));
    expect(cur().slotRects?.[0]).toBeUndefined();
  });

  it('shapes a template frame without override from its template geometry', () => {
    act((s) => s.setSlotShape(1, 'ellipse'));
    expect(cur().slotRects?.[1]).toEqual({ x: 1 / 3, y: 0, w: 1 / 3, h: 1, shape: 'ellipse' });
  });

  it('removes a template slot once, emptied, and deselects it', () => {
    load({ transforms: { 1: { zoom: 2 } } }, { selectedSlot: 1 });
    act((s) => s.removeSlot(1));
    expect(cur()).toMatchObject({ deletedSlots: [1], imageIds: ['p1', '', 'p3'], transforms: {} });
    expect(album().selectedSlot).toBeNull();
    const before = act((s) => s.removeSlot(1));
    expect(album().spreads).toBe(before.spreads);
  });

  it.each([
    ['two-page spread', '30x30', 'three', 0.75],
    ['single page', '1080x1350px', '', 0.5],
  ])('adds photo frames on a %s, each one offset down and right', (_what, size, templateId, centre) => {
    load({ templateId }, { size });
    for (let i = 0; i < 3; i++) act((s) => s.addPhotoFrame());
    const n = templateId ? 3 : 0;
    const frames = [n, n + 1, n + 2].map((i) => cur().slotRects![i]);
    const aspect = size === '30x30' ? 2 : 1080 / 1350;
    const w = (0.4 * (2 / 3)) / aspect;
    expect(frames[0]).toEqual({ x: centre - w / 2, y: 0.3, w, h: 0.4 });
    expect(frames[2].x! - frames[0].x!).toBeCloseTo(0.06);
    expect(frames[2].y! - frames[0].y!).toBeCloseTo(0.06);
    expect(album()).toMatchObject({ selectedSlot: n + 2, tool: 'select', selectedTypo: null });
  });

  it('adds a drawn frame after the extra frames and selects it', () => {
    load({ slotRects: { 3: rect(0.5) } }, { tool: 'drawSlot' });
    act((s) => s.addDrawnSlot(rect(0.7)));
    expect(cur().slotRects?.[4]).toEqual(rect(0.7));
    expect(album()).toMatchObject({ selectedSlot: 4, tool: 'select' });
  });

  it('removes a drawn frame and renumbers the later ones with their photos, transforms and layer keys', () => {
    load(
      {
        imageIds: ['p1', 'p2', 'p3', '', 'p4', 'p5'],
        slotRects: { 0: rect(0), 3: rect(0.3), 4: rect(0.4), 5: rect(0.5) },
        transforms: { 0: { zoom: 2 }, 5: { zoom: 3 } },
        zOrder: ['s0', 's1', 's2', 's3', 's4', 's5', 'axx'],
        hidden: ['s5'],
        groups: [{ id: 'g', name: 'G', keys: ['s4', 's5'] }],
        blend: { s5: 'multiply' },
        layerNames: { s4: 'gone', s5: 'Sunset' },
        layerColors: { s5: '#ff0000' },
        locks: { s5: { position: true } },
      },
      { selectedSlot: 4 },
    );
    act((s) => s.removeDrawnSlot(4));
    expect(cur()).toMatchObject({
      imageIds: ['p1', 'p2', 'p3', '', 'p5'],
      slotRects: { 0: rect(0), 3: rect(0.3), 4: rect(0.5) },
      transforms: { 0: { zoom: 2 }, 4: { zoom: 3 } },
      zOrder: ['s0', 's1', 's2', 's3', 's4', 'axx'],
      hidden: ['s4'],
      groups: [{ id: 'g', name: 'G', keys: ['s4'] }],
      blend: { s4: 'multiply' },
      layerNames: { s4: 'Sunset' },
      layerColors: { s4: '#ff0000' },
      locks: { s4: { position: true } },
    });
    expect(Object.keys(cur().slotRects!)).toEqual(['0', '3', '4']);
    expect(album().selectedSlot).toBeNull();
  });
});

describe('spacing', () => {
  it('rounds the gap, stores it and sets the current margin only', () => {
    const before = act((s) => s.setGapPt(7.6));
    expect(album().settings.gapPt).toBe(8);
    expect(cur().margin).toBeCloseTo((8 * 2.54) / (72 * 30), 12);
    expect(album().spreads[0]).toBe(before.spreads[0]);
  });

  it.each([
    [3, true, 3],
    [-4, true, 0],
  ])('gap %s to all spreads (%s) stores %s', (gap, all, stored) => {
    useAlbum.setState({ spreads: album().spreads.map((sp) => ({ ...sp, margin: 0.04 })) });
    album().setGapPt(gap, all);
    expect(album().settings.gapPt).toBe(stored);
    expect(album().spreads.map((sp) => sp.margin)).toEqual(
      [0, 0].map(() => (stored ? (stored * 2.54) / (72 * 30) : 0)),
    );
  });

  it('applies the current spacing to every spread, keeping the ones that have it', () => {
    load({ margin: 0.01, padding: 0.02 });
    const same = testSpread('same', { margin: 0.01, padding: 0.02 });
    useAlbum.setState({ spreads: [album().spreads[0], cur(), same] });
    album().applySpacingAll();
    expect(album().spreads.map((s) => [s.margin, s.padding])).toEqual([
      [0.01, 0.02],
      [0.01, 0.02],
      [0.01, 0.02],
    ]);
    expect(album().spreads[2]).toBe(same);
  });

  it('sets margin and padding of the current spread', () => {
    act((s) => s.setMargin(0.02));
    act((s) => s.setPadding(0.03));
    expect(cur()).toMatchObject({ margin: 0.02, padding: 0.03 });
  });
});

describe('the background photo', () => {
  it('takes a slot photo, is moved and removed', () => {
    load({ transforms: { 1: { zoom: 2 } } }, { selectedSlot: 1 });
    act((s) => s.setAsBackground(1));
    expect(cur()).toMatchObject({ bgImageId: 'p2', bgTransform: null, imageIds: ['p1', '', 'p3'], transforms: {} });
    expect(album().selectedSlot).toBeNull();
    act((s) => s.setBgTransform({ zoom: 1.5, x: 0.1, y: -0.1 }));
    expect(cur().bgTransform).toEqual({ zoom: 1.5, x: 0.1, y: -0.1 });
    act((s) => s.removeBackground());
    expect(cur()).toMatchObject({ bgImageId: null, bgTransform: null });
  });

  it('goes back into a slot on a template for all the photos, with a fresh layout', () => {
    load({
      bgImageId: 'p4',
      bgTransform: { zoom: 2 },
      slotRects: { 0: rect(0) },
      transforms: { 0: { zoom: 2 } },
      zOrder: ['s0'],
      deletedSlots: [2],
      hidden: ['s1'],
    });
    act((s) => s.backgroundToSlot());
    const template = catalogueTemplate(cur().templateId)!;
    expect(template.slotCount).toBe(nearestSlotCount('30x30', 4));
    expect(cur().imageIds).toEqual(['p1', 'p2', 'p3', 'p4', '', '', '', ''].slice(0, template.slotCount));
    expect(cur()).toMatchObject({
      bgImageId: null,
      bgTransform: null,
      transforms: {},
      slotRects: {},
      deletedSlots: [],
      hidden: [],
    });
    expect(cur().zOrder).toBeUndefined();
  });
});

describe('locks', () => {
  it.each([
    [
      'a content-locked slot keeps its photo',
      { s0: { content: true } },
      (s: AlbumStore) => s.setSlotImage(0, 'p4'),
      (sp: Spread) => sp.imageIds[0],
      'p1',
    ],
    [
      'a position-locked frame keeps its place',
      { s0: { position: true } },
      (s: AlbumStore) => s.setSlotRect(0, rect(0.4)),
      (sp: Spread) => sp.slotRects?.[0],
      undefined,
    ],
    [
      'an all-locked template slot is not removed',
      { s1: { all: true } },
      (s: AlbumStore) => s.removeSlot(1),
      (sp: Spread) => sp.deletedSlots ?? [],
      [],
    ],
    [
      'an all-locked drawn frame is not removed',
      { s3: { all: true } },
      (s: AlbumStore) => s.removeDrawnSlot(3),
      (sp: Spread) => sp.slotRects?.[3],
      rect(0.3),
    ],
  ])('%s', (_what, locks, fn, read, expected) => {
    load({ locks: locks as Spread['locks'], slotRects: { 3: rect(0.3) } });
    act(fn);
    expect(read(cur())).toEqual(expected);
  });
});

describe('bad input changes nothing', () => {
  const cases: [string, Partial<Spread>, (s: AlbumStore) => void][] = [
    ['a slot past every frame', {}, (s) => s.setSlotImage(6, 'p1')],
    ['a photo the album does not have', {}, (s) => s.setSlotImage(0, 'img_missing')],
    ['a fraction index', {}, (s) => s.clearSlot(0.5)],
    ['a transform the check would mend', {}, (s) => s.setSlotTransform(0, { zoom: Number.NaN })],
    ['an unknown fit', {}, (s) => s.setSlotFit(0, 'fill' as never)],
    ['an unknown flip axis', {}, (s) => s.flipSlot(0, 'x' as never)],
    ['a transform for a stale slot', {}, (s) => s.rotateSlot(3)],
    ['a swap of a slot with itself', {}, (s) => s.swapImages(1, 1)],
    ['a swap with a stale slot', {}, (s) => s.swapImages(0, 8)],
    ['a rectangle with a broken number', {}, (s) => s.setSlotRect(0, { x: Number.POSITIVE_INFINITY })],
    ['a rectangle for a stale slot', {}, (s) => s.setSlotRect(4, rect(0))],
    ['an unknown shape', {}, (s) => s.setSlotShape(0, 'star' as never)],
    ['resetting a frame without override', {}, (s) => s.resetSlotRect(1)],
    ['resetting an extra frame', { slotRects: { 3: rect(0.3) } }, (s) => s.resetSlotRect(3)],
    ['removeSlot on an extra frame', { slotRects: { 3: rect(0.3) } }, (s) => s.removeSlot(3)],
    ['removeDrawnSlot on a template slot', { slotRects: { 0: rect(0) } }, (s) => s.removeDrawnSlot(0)],
    ['removeDrawnSlot on a frame that is not there', {}, (s) => s.removeDrawnSlot(4)],
    ['a drawn frame with a broken rectangle', {}, (s) => s.addDrawnSlot({ x: 0, y: 0, w: Number.NaN, h: 1 })],
    ['a margin that is not a number', {}, (s) => s.setMargin(Number.NaN)],
    ['a padding that leaves no inside', {}, (s) => s.setPadding(0.5)],
    ['a gap that is not finite', {}, (s) => s.setGapPt(Number.POSITIVE_INFINITY)],
    ['an empty slot as background', { imageIds: ['p1', ''] }, (s) => s.setAsBackground(1)],
    ['removing a background that is not there', {}, (s) => s.removeBackground()],
    ['moving a background that is not there', {}, (s) => s.setBgTransform({ zoom: 2 })],
    ['a background to a slot without background', {}, (s) => s.backgroundToSlot()],
    ['a gap the album already has', { margin: (8 * 2.54) / (72 * 30) }, (s) => s.setGapPt(8.2)],
    ['spacing every spread already has', {}, (s) => s.applySpacingAll()],
  ];

  it.each(cases)('%s', (_what, over, fn) => {
    load(over, { selectedSlot: 1, swapSource: 2 });
    const before = album();
    fn(album());
    expect(album().spreads).toBe(before.spreads);
    expect(album().settings).toBe(before.settings);
    expect(album()).toMatchObject({ selectedSlot: 1, swapSource: 2 });
  });

  it('nothing without an album size where a size is needed', () => {
    load({ bgImageId: 'p4' }, { size: null });
    const before = album().spreads;
    album().addPhotoFrame();
    album().backgroundToSlot();
    expect(album().spreads).toBe(before);
  });
});
