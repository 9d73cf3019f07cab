import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installMemoryHost, type MemoryHost } from '../host/memory';
import { getDisplayImage, peekDisplayImage } from '../shared/imageCache';
import { clearLibraryTemplates, getTemplate, setPreferredSource } from '../templates';
import type { PhotoMeta, Spread } from './model';
import type { ImageMeta } from '../shared/records';
import { initialAlbumDocument, initialEditorState, useAlbum } from './store';
import { type AlbumState } from './albumState';
import { testSpread } from './testSpreads';

const spread = (id: string, over: Partial<Spread> = {}): Spread => testSpread(id, { elementsFrom: '', ...over });
// A spread on a built-in template, its elements already in step.
const onTemplate = (id: string, templateId: string, imageIds: string[], over: Partial<Spread> = {}) =>
  spread(id, { templateId, elementsFrom: templateId, imageIds, ...over });
const photo = (id: string, over: Partial<ImageMeta> = {}): ImageMeta => ({
  id,
  path: `/photos/${id}.jpg`,
  name: `${id}.jpg`,
  width: 300,
  height: 200,
  ratio: 1.5,
  capturedAt: '2024-01-01 10:00:00',
  thumb: 'data:,',
  isBw: false,
  ...over,
});
const album = () => useAlbum.getState();
const slotsOf = (s: Spread) => getTemplate(s.templateId)?.slotCount;

function load(state: Partial<AlbumState>) {
  useAlbum.setState({ ...initialAlbumDocument(), ...initialEditorState(), size: '30x30', ...state });
}

let host: MemoryHost;
beforeEach(() => {
  host = installMemoryHost();
  clearLibraryTemplates();
  setPreferredSource('all');
  load({});
});
afterEach(() => vi.restoreAllMocks());

describe('photo records', () => {
  it('adds only records it does not hold yet, once each', () => {
    const images = [photo('a')];
    load({ images });
    album().addImages([photo('a'), photo('b'), photo('b'), photo('c')]);
    expect(album().images.map((m) => m.id)).toEqual(['a', 'b', 'c']);
    expect(album().images[0]).toBe(images[0]);
    const now = album().images;
    album().addImages([photo('c')]);
    expect(album().images).toBe(now);
  });

  it('removes photos from the list, the spreads and the marks', () => {
    const untouched = spread('u', { imageIds: ['c'] });
    load({
      images: [photo('a'), photo('b'), photo('c')],
      spreads: [
        spread('s', { imageIds: ['a', 'c', 'b'], transforms: { 0: { zoom: 2 }, 1: { zoom: 3 } }, bgImageId: 'b' }),
        untouched,
      ],
      photoMeta: { a: { rating: 3 }, c: { label: 1 } },
      selectedPhotos: ['c'],
      selectedSlot: 1,
    });
    album().removeImages(['a', 'b']);
    expect(album().images.map((m) => m.id)).toEqual(['c']);
    expect(album().spreads[0]).toMatchObject({
      imageIds: ['', 'c', ''],
      transforms: { 1: { zoom: 3 } },
      bgImageId: null,
    });
    expect(album().spreads[1]).toBe(untouched);
    expect(album()).toMatchObject({ photoMeta: { c: { label: 1 } }, selectedPhotos: [], selectedSlot: null });
  });

  it('remaps ids: marks follow unless the new id has its own, old records go', () => {
    const untouched = spread('u', { imageIds: ['z'] });
    load({
      images: [photo('a'), photo('b'), photo('c'), photo('d'), photo('z')],
      photoMeta: { a: { rating: 5 }, b: { rating: 2 }, c: { label: 3 } },
      spreads: [spread('s', { imageIds: ['a', '', 'c'], bgImageId: 'c' }), untouched],
      selectedPhotos: ['a', 'z'],
    });
    // a → b (b has its own marks), c → e (new id), d ↔ z swap places.
    album().remapImageIds({ a: 'b', c: 'e', d: 'z', z: 'd' });
    const s = album();
    expect(s.photoMeta).toEqual({ b: { rating: 2 }, e: { label: 3 } });
    expect(s.images.map((m) => m.id)).toEqual(['b', 'd', 'z']);
    expect(s.spreads[0]).toMatchObject({ imageIds: ['b', '', 'e'], bgImageId: 'e' });
    expect(s.spreads[1].imageIds).toEqual(['d']);
    expect(s.selectedPhotos).toEqual(['b', 'd']);
    const before = album();
    album().remapImageIds({});
    expect(album()).toBe(before);
  });

  it('puts a photo that moved on disk in the place of its old record', () => {
    // The records of the moved files were added at the end, as relinking and packaging do.
    load({ images: [photo('a'), photo('b'), photo('c'), photo('a2'), photo('c2')] });
    album().remapImageIds({ a: 'a2', c: 'c2' });
    expect(album().images.map((m) => m.id)).toEqual(['a2', 'b', 'c2']);
  });

  // [case, map, marks before, marks after]: a map renames all its ids at once.
  const renames: [string, Record<string, string>, Record<string, PhotoMeta>, Record<string, PhotoMeta>][] = [
    [
      "a chain moves each photo's marks one step",
      { a: 'b', b: 'c' },
      { a: { rating: 5 }, b: { rating: 2 } },
      { b: { rating: 5 }, c: { rating: 2 } },
    ],
    ['a chain whose middle photo has no marks', { a: 'b', b: 'c' }, { a: { label: 1 } }, { b: { label: 1 } }],
    [
      'the same chain listed the other way round',
      { b: 'c', a: 'b' },
      { a: { rating: 5 }, b: { rating: 2 } },
      { b: { rating: 5 }, c: { rating: 2 } },
    ],
    ['a target keeping its own marks', { a: 'b' }, { a: { rating: 5 }, b: { rating: 2 } }, { b: { rating: 2 } }],
    ['a swap', { a: 'b', b: 'a' }, { a: { rating: 5 }, b: { label: 2 } }, { a: { label: 2 }, b: { rating: 5 } }],
  ];
  it.each(renames)('remaps marks: %s', (_what, map, before, after) => {
    load({ images: [photo('a'), photo('b')], photoMeta: before, spreads: [spread('s', { imageIds: ['a', 'b'] })] });
    album().remapImageIds(map);
    expect(album().photoMeta).toEqual(after);
  });

  // [action, ids, before marks, after marks]
  const marks: [string, (ids: string[]) => void, Record<string, PhotoMeta>, Record<string, PhotoMeta>][] = [
    [
      'rate',
      (ids) => album().ratePhotos(ids, 4),
      { a: { label: 1 } },
      { a: { label: 1, rating: 4 }, b: { rating: 4 } },
    ],
    [
      'rate 0 removes',
      (ids) => album().ratePhotos(ids, 0),
      { a: { rating: 2, label: 1 }, b: { rating: 5 } },
      { a: { label: 1 } },
    ],
    [
      'reject one accepted and one rejected',
      (ids) => album().toggleRejected(ids),
      { a: { rejected: true } },
      { a: { rejected: true }, b: { rejected: true } },
    ],
    [
      'accept two rejected',
      (ids) => album().toggleRejected(ids),
      { a: { rejected: true }, b: { rejected: true, rating: 1 } },
      { b: { rating: 1 } },
    ],
    ['label 2 on all-2 removes it', (ids) => album().labelPhotos(ids, 2), { a: { label: 2 }, b: { label: 2 } }, {}],
    [
      'label 2 when one has 3',
      (ids) => album().labelPhotos(ids, 2),
      { a: { label: 2 }, b: { label: 3 } },
      { a: { label: 2 }, b: { label: 2 } },
    ],
  ];
  it.each(marks)('marks: %s', (_what, act, before, after) => {
    const other = { rating: 1 };
    load({ photoMeta: { ...before, x: other } });
    act(['a', 'b']);
    expect(album().photoMeta).toEqual({ ...after, x: other });
    expect(album().photoMeta.x).toBe(other);
  });

  it('relinks element files through the map, keeping other spreads', () => {
    const plain = spread('p', {
      elements: [{ id: 'e2', elementId: 'lib/star', x: 0, y: 0, w: 0.1, srcPath: '/keep.png' }],
    });
    load({ spreads: [spread('s', { elements: [{ id: 'e1', elementId: 'lib/heart', x: 0, y: 0, w: 0.1 }] }), plain] });
    album().relinkElementFiles({ '/old/heart.png': '/new/heart.png' }, (id) =>
      id === 'lib/heart' ? '/old/heart.png' : undefined,
    );
    expect(album().spreads[0].elements?.[0].srcPath).toBe('/new/heart.png');
    expect(album().spreads[1]).toBe(plain);
  });

  it('reloads a changed photo: new record, new version, display image forgotten', async () => {
    const fresh = photo('a', { width: 999 });
    host.handle('reload_image', ({ path }) =>
      path === fresh.path ? fresh : Promise.reject(new Error('File not found')),
    );
    host.handle('get_display_image', ({ path }) => `data:${path}`);
    load({ images: [photo('a'), photo('b')] });
    await getDisplayImage(fresh.path);
    await album().refreshImage(fresh.path);
    expect(album().images[0]).toBe(fresh);
    expect(album().imageVersions).toEqual({ [fresh.path]: 1 });
    expect(peekDisplayImage(fresh.path)).toBeUndefined();
    const before = album();
    await album().refreshImage('/photos/missing.jpg');
    expect(album()).toBe(before);
  });
});

describe('placing photos', () => {
  it('places one photo on an empty untemplated spread as a full-height frame', () => {
    load({ images: [photo('p', { ratio: 1.5 })], spreads: [spread('s')] });
    album().addToSpread(['p']);
    const s = album().spreads[0];
    // 30x30 spread: aspect 2, so w = 1.5 / 2.
    expect(s.slotRects?.[0]).toEqual({ x: 0.5 - 0.375, y: 0, w: 0.75, h: 1 });
    expect(s.imageIds).toEqual(['p']);
    expect(album().selectedSlot).toBe(0);
  });

  it('adds further photos as smaller frames after the existing ones', () => {
    load({
      images: [photo('p'), photo('q', { ratio: 0.5 })],
      spreads: [spread('s', { imageIds: ['p'], slotRects: { 0: { x: 0, y: 0, w: 1, h: 1 } } })],
    });
    album().addToSpread(['p', 'q']);
    const s = album().spreads[0];
    expect(s.imageIds).toEqual(['p', 'q']);
    expect(s.slotRects?.[1]).toEqual({ x: 0.5 - 0.0425, y: 0.5 - 0.17, w: 0.085, h: 0.34 });
  });

  it('picks the evenest template for several photos on an empty spread', () => {
    load({ spreads: [spread('s')] });
    album().addToSpread(['a', 'b', 'c']);
    // Several three-frame templates are perfectly even; the smallest id wins.
    expect(album().spreads[0]).toMatchObject({ templateId: 'sm/30x30/100', imageIds: ['a', 'b', 'c'] });
  });

  it('overflows 12 photos on a templated spread into a new spread after it', () => {
    const after = spread('after');
    load({ spreads: [onTemplate('s', 'sm/30x30/12', ['p0', 'p1']), after] });
    album().addToSpread(Array.from({ length: 11 }, (_, i) => `p${i + 1}`).concat('p0'));
    const [s, extra, last] = album().spreads;
    expect(s.imageIds).toEqual(['p0', 'p1', 'p2', 'p3', 'p4', 'p5', 'p6', 'p7']);
    expect(slotsOf(s)).toBe(8);
    expect(extra.imageIds).toEqual(['p8', 'p9', 'p10', 'p11']);
    expect(slotsOf(extra)).toBe(4);
    expect(last).toBe(after);
  });

  it('refuses to move a photo onto a spread already full at the largest count', () => {
    const full = onTemplate('full', 'sm/30x30/83', ['a', 'b', 'c', 'd', 'e', 'f', 'g', 'h']);
    expect(slotsOf(full)).toBe(8);
    load({ spreads: [onTemplate('s', 'sm/30x30/12', ['x', 'y']), full] });
    const before = album().spreads;
    album().moveImageToSpread(0, 1, 1);
    expect(album().spreads).toBe(before);
  });

  it('moves a photo to another spread, refitting the target', () => {
    load({
      spreads: [
        onTemplate('s', 'sm/30x30/12', ['x', 'y'], { transforms: { 1: { zoom: 2 } } }),
        onTemplate('t', 'sm/30x30/12', ['a', 'b']),
      ],
    });
    album().moveImageToSpread(0, 1, 1);
    const [s, t] = album().spreads;
    expect(s).toMatchObject({ imageIds: ['x', ''], transforms: {} });
    expect(t.imageIds).toEqual(['a', 'b', 'y']);
    expect(slotsOf(t)).toBe(3);
  });

  it('adds photos to a chosen spread, dropping those that do not fit', () => {
    const other = spread('o');
    load({ spreads: [other, onTemplate('t', 'sm/30x30/12', ['a', 'b'])], selectedPhotos: ['c'] });
    album().addToSpreadAt(1, ['b', 'c']);
    expect(album().spreads[1].imageIds).toEqual(['a', 'b', 'c']);
    expect(slotsOf(album().spreads[1])).toBe(3);
    expect(album().spreads[0]).toBe(other);
    expect(album().selectedPhotos).toEqual([]);
  });

  it('toggles a photo on a cover with a cover template', () => {
    load({ spreads: [spread('cv', { isCover: true, pages: 2 })] });
    album().toggleImage('p');
    const cover = album().spreads[0];
    expect(getTemplate(cover.templateId)?.kind).toBe('cover');
    expect(cover.imageIds).toEqual(['p']);
    album().toggleImage('p');
    expect(album().spreads[0].imageIds).toEqual([]);
  });

  it.each([
    ['within a spread, forwards', [0, 0, 0, 3], [['b', 'c', 'a'], ['x']]],
    ['within a spread, backwards', [0, 2, 0, 0], [['c', 'a', 'b'], ['x']]],
    [
      'to another spread',
      [0, 0, 1, 0],
      [
        ['b', 'c'],
        ['a', 'x'],
      ],
    ],
    [
      'to another spread, past its end',
      [0, 1, 1, 9],
      [
        ['a', 'c'],
        ['x', 'b'],
      ],
    ],
  ] as const)('moves a photo %s', (_what, [fs, slot, ts, pos], lists) => {
    load({
      spreads: [
        onTemplate('s', 'sm/30x30/136', ['a', 'b', 'c'], { transforms: { 0: { zoom: 2 } } }),
        onTemplate('t', 'sm/30x30/1', ['x']),
      ],
    });
    album().moveSpreadPhoto(fs, slot, ts, pos);
    expect(album().spreads.map((s) => s.imageIds)).toEqual(lists);
    expect(album().spreads[fs].transforms).toEqual({});
    for (const s of album().spreads) expect(slotsOf(s)).toBeGreaterThanOrEqual(s.imageIds.length);
  });

  it('swaps photos and their crops across spreads, padding short lists', () => {
    const crop = { zoom: 2 };
    load({
      spreads: [
        onTemplate('s', 'sm/30x30/12', ['a', 'b'], { transforms: { 0: crop } }),
        onTemplate('t', 'sm/30x30/1', []),
      ],
    });
    album().swapSpreadPhoto(0, 0, 1, 2);
    const [s, t] = album().spreads;
    expect(s).toMatchObject({ imageIds: ['', 'b'], transforms: {} });
    expect(t.imageIds).toEqual(['', '', 'a']);
    expect(t.transforms[2]).toBe(crop);
    expect(s.templateId).toBe('sm/30x30/12');
  });

  it('always swaps two photos when shuffling them', () => {
    for (const r of [0, 0.99]) {
      vi.spyOn(Math, 'random').mockReturnValue(r);
      load({
        spreads: [onTemplate('s', 'sm/30x30/136', ['a', '', 'b'], { slotRects: { 0: { x: 0 } } })],
        selectedSlot: 0,
      });
      album().shuffleImages();
      expect(album().spreads[0]).toMatchObject({ imageIds: ['b', '', 'a'], slotRects: {}, transforms: {} });
      expect(album().selectedSlot).toBeNull();
    }
  });

  it('sets the background photo of the current spread', () => {
    load({ spreads: [spread('s')], selectedPhotos: ['p'] });
    album().setCoverImage('p');
    expect(album().spreads[0].bgImageId).toBe('p');
    expect(album().selectedPhotos).toEqual([]);
  });

  it.each([
    ['addToSpreadAt', () => album().addToSpreadAt(5, ['p'])],
    ['moveSpreadPhoto', () => album().moveSpreadPhoto(0, 0, 5, 0)],
    ['moveSpreadPhoto from a missing slot', () => album().moveSpreadPhoto(0, 7, 0, 0)],
    ['swapSpreadPhoto', () => album().swapSpreadPhoto(0, 0, -1, 0)],
    ['moveImageToSpread', () => album().moveImageToSpread(0, 0, 2)],
  ])('ignores a spread index out of range: %s', (_what, act) => {
    load({ spreads: [onTemplate('s', 'sm/30x30/12', ['a', 'b'])] });
    const before = album();
    act();
    expect(album()).toBe(before);
  });
});
