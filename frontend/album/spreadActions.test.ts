import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  clearLibraryTemplates,
  getPreferredSource,
  getTemplate,
  registerLibraryTemplate,
  setPreferredSource,
  type Template,
} from '../templates';
import { DEFAULT_SETTINGS, type Spread } from './model';
import { clearShuffleHistory } from './spreadActions';
import { gapPtToMargin } from './spreads';
import { initialAlbumDocument, initialEditorState, useAlbum } from './store';
import { type AlbumState } from './albumState';
import { testSpread } from './testSpreads';

const spread = (id: string, over: Partial<Spread> = {}): Spread => testSpread(id, { elementsFrom: '', ...over });
const album = () => useAlbum.getState();
const ids = () => album().spreads.map((s) => s.id);

function load(state: Partial<AlbumState>) {
  useAlbum.setState({ ...initialAlbumDocument(), ...initialEditorState(), size: '30x30', ...state });
}

// A cover and three spreads, each its own object.
const fourSpreads = () => [spread('cv', { isCover: true, pages: 2 }), spread('a'), spread('b'), spread('c')];

beforeEach(() => {
  clearLibraryTemplates();
  clearShuffleHistory();
  setPreferredSource('all');
  load({});
});
afterEach(() => vi.restoreAllMocks());

describe('creating and resetting albums', () => {
  it.each([
    ['25x35', 10, 11, true],
    ['30x30', 0, 2, true],
    ['1080x1350px', 3, 3, false],
  ])('createAlbum(%s, %s) makes %s spreads, cover %s', (size, count, total, cover) => {
    load({
      images: [{ id: 'img_1' } as never],
      photoMeta: { img_1: { rating: 2 } },
      currentIndex: 4,
      selectedPhotos: ['img_1'],
    });
    album().createAlbum(size, count);
    const s = album();
    expect(s.spreads).toHaveLength(total);
    expect(s.spreads[0].isCover ?? false).toBe(cover);
    if (cover) expect(s.spreads[0].pages).toBe(2);
    expect(s.spreads.slice(cover ? 1 : 0).every((sp) => !sp.isCover)).toBe(true);
    expect(new Set(ids()).size).toBe(total);
    expect(s.spreads.every((sp) => sp.margin === gapPtToMargin(DEFAULT_SETTINGS.gapPt, size))).toBe(true);
    expect(s).toMatchObject({
      size,
      currentIndex: 0,
      images: [],
      photoMeta: {},
      selectedPhotos: [],
      selectedSlot: null,
    });
  });

  it('takes settings and background from the options and prefers their layout source', () => {
    const settings = { ...DEFAULT_SETTINGS, gapPt: 0, layoutSource: 'basic' as const };
    album().createAlbum('30x30', 2, { settings, bgColor: '#000000' });
    expect(album()).toMatchObject({ settings, bgColor: '#000000' });
    expect(album().spreads.every((s) => s.margin === 0)).toBe(true);
    expect(getPreferredSource()).toBe('basic');
  });

  it('resets to an album without size', () => {
    album().createAlbum('30x30', 3, { settings: { ...DEFAULT_SETTINGS, layoutSource: 'kalemo' }, bgColor: '#123456' });
    album().resetAlbum();
    expect(album()).toMatchObject({
      size: null,
      spreads: [],
      images: [],
      currentIndex: 0,
      settings: DEFAULT_SETTINGS,
      bgColor: '#ffffff',
    });
    expect(getPreferredSource()).toBe('all');
  });

  it('merges settings and follows their layout source', () => {
    album().setSettings({ dpi: 150, layoutSource: 'custom' });
    expect(album().settings).toEqual({ ...DEFAULT_SETTINGS, dpi: 150, layoutSource: 'custom' });
    expect(getPreferredSource()).toBe('custom');
  });
});

describe('spread actions', () => {
  // [what, action, spread ids after, current index after]
  const cases: [string, () => void, string[], number][] = [
    ['addSpread appends and selects', () => album().addSpread(), ['cv', 'a', 'b', 'c', '*'], 4],
    ['addSpreadAfter inserts after the index', () => album().addSpreadAfter(1), ['cv', 'a', '*', 'b', 'c'], 2],
    ['addSpreadAfter an index out of range', () => album().addSpreadAfter(4), ['cv', 'a', 'b', 'c'], 2],
    ['removeSpread keeps the current index when it still exists', () => album().removeSpread(1), ['cv', 'b', 'c'], 2],
    ['removeSpread of the last one moves the current index back', () => album().removeSpread(3), ['cv', 'a', 'b'], 2],
    ['removeSpread of an index out of range', () => album().removeSpread(-1), ['cv', 'a', 'b', 'c'], 2],
    ['moveSpread forwards', () => album().moveSpread(1, 3), ['cv', 'b', 'c', 'a'], 3],
    ['moveSpread never in front of the cover', () => album().moveSpread(3, 0), ['cv', 'c', 'a', 'b'], 1],
    ['moveSpread never moves the cover', () => album().moveSpread(0, 2), ['cv', 'a', 'b', 'c'], 2],
    ['moveSpread beyond the end clamps', () => album().moveSpread(1, 99), ['cv', 'b', 'c', 'a'], 3],
    ['moveSpread from nowhere', () => album().moveSpread(7, 1), ['cv', 'a', 'b', 'c'], 2],
    ['duplicateSpread inserts the copy after it', () => album().duplicateSpread(2), ['cv', 'a', 'b', '*', 'c'], 3],
    ['duplicateSpread of an index out of range', () => album().duplicateSpread(4), ['cv', 'a', 'b', 'c'], 2],
    ['removeCover', () => album().removeCover(), ['a', 'b', 'c'], 2],
    ['addCover with a cover present', () => album().addCover(), ['cv', 'a', 'b', 'c'], 2],
    ['setCurrent', () => album().setCurrent(3), ['cv', 'a', 'b', 'c'], 3],
    ['setCurrent out of range', () => album().setCurrent(4), ['cv', 'a', 'b', 'c'], 2],
  ];

  it.each(cases)('%s', (_what, act, after, currentIndex) => {
    const before = fourSpreads();
    load({ spreads: before, currentIndex: 2, selectedSlot: 1 });
    const state = album();
    act();
    expect(ids().map((id) => (before.some((b) => b.id === id) ? id : '*'))).toEqual(after);
    expect(album().currentIndex).toBe(currentIndex);
    // Spreads that the action did not change are the very same objects.
    for (const s of album().spreads) {
      const old = before.find((b) => b.id === s.id);
      if (old) expect(s).toBe(old);
    }
    if (after.join() === 'cv,a,b,c' && currentIndex === 2) expect(album()).toBe(state);
  });

  it('copies a spread deeply, with a new id and without cover marks', () => {
    const cover = spread('cv', { isCover: true, pages: 1, imageIds: ['p'], transforms: { 0: { zoom: 2 } } });
    load({ spreads: [cover, spread('a')] });
    album().duplicateSpread(0);
    const copy = album().spreads[1];
    expect(copy.id).toMatch(/^sp_/);
    expect(copy).not.toHaveProperty('isCover');
    expect(copy).not.toHaveProperty('pages');
    expect(copy.transforms).toEqual(cover.transforms);
    expect(copy.transforms[0]).not.toBe(cover.transforms[0]);
  });

  it.each([
    ['30x30', [spread('a', { margin: 0.01 })], ['*', 'a']],
    ['1080x1350px', [spread('a')], ['a']],
  ])('addCover on %s', (size, spreads, after) => {
    load({ size, spreads, currentIndex: 0 });
    album().addCover();
    expect(ids().map((id) => (id === 'a' ? id : '*'))).toEqual(after);
    if (after.length === 2) expect(album().spreads[0]).toMatchObject({ isCover: true, pages: 2, margin: 0.01 });
  });

  it('does nothing to the spreads without an album size', () => {
    load({ size: null, spreads: [spread('a')] });
    album().addSpread();
    album().addCover();
    expect(ids()).toEqual(['a']);
  });

  it('leaves a one-spread album alone when asked to remove its spread', () => {
    load({ spreads: [spread('a')] });
    album().removeSpread(0);
    expect(ids()).toEqual(['a']);
  });

  it('sets the cover page count only on a cover with another count', () => {
    load({ spreads: fourSpreads() });
    const before = album().spreads;
    album().setCoverPages(2);
    expect(album().spreads).toBe(before);
    album().setCoverPages(1);
    expect(album().spreads[0].pages).toBe(1);
    expect(album().spreads[1]).toBe(before[1]);
  });

  it('replaces a spread design keeping its id and cover marks, or inserts it as a new spread', () => {
    load({ spreads: fourSpreads(), multiSel: ['s0'], selectedText: { kind: 'tpl', index: 0 } });
    const design = spread('other', { isCover: false, templateId: 'sm/30x30/12', imageIds: ['p1', 'p2'] });
    album().setSpreadDesign(0, design);
    expect(album().spreads[0]).toMatchObject({
      id: 'cv',
      isCover: true,
      pages: 2,
      templateId: 'sm/30x30/12',
      imageIds: ['p1', 'p2'],
    });
    expect(album()).toMatchObject({ currentIndex: 0, multiSel: [], selectedText: null });
    album().setSpreadDesign(2, { ...design, isCover: true, pages: 1 }, true);
    expect(album().spreads[3]).toMatchObject({ templateId: 'sm/30x30/12' });
    expect(album().spreads[3].id).not.toBe('other');
    expect(album().spreads[3]).not.toHaveProperty('isCover');
    expect(album().currentIndex).toBe(3);
    album().setSpreadDesign(9, design);
    expect(album().spreads).toHaveLength(5);
  });

  it('replaces the whole design with cover marks only on the first spread', () => {
    load({ spreads: fourSpreads(), currentIndex: 3, bgColor: '#eeeeee' });
    album().replaceDesign([spread('x', { isCover: true, pages: 2 }), spread('y', { isCover: true, pages: 1 })]);
    expect(album().spreads[0]).toMatchObject({ id: 'x', isCover: true, pages: 2 });
    expect(album().spreads[1]).not.toHaveProperty('isCover');
    expect(album()).toMatchObject({ currentIndex: 0, bgColor: '#eeeeee' });
  });

  it('merges the current spread background over the album colour, and removes it', () => {
    load({ spreads: [spread('a')], bgColor: '#fafafa' });
    album().setSpreadBg({ split: true });
    expect(album().spreads[0].bg).toEqual({ color: '#fafafa', opacity: 1, noise: 0, split: true });
    album().setSpreadBg({ color: '#000000' });
    expect(album().spreads[0].bg).toEqual({ color: '#000000', opacity: 1, noise: 0, split: true });
    album().resetSpreadBg();
    expect(album().spreads[0]).not.toHaveProperty('bg');
  });
});

describe('album size', () => {
  it('keeps everything when the size is the same', () => {
    const spreads = [spread('a', { templateId: 'nope', imageIds: ['p'] })];
    load({ spreads, selectedSlot: 0 });
    album().setSize('30x30');
    expect(album().spreads).toBe(spreads);
    expect(album().selectedSlot).toBe(0);
  });

  it('gives spreads without a fitting template one for their photo count', () => {
    const fitting = spread('keep', { templateId: 'sm/25x35/12', elementsFrom: 'sm/25x35/12', imageIds: ['p1', 'p2'] });
    const spreads = [
      spread('a', {
        templateId: 'sm/30x30/12',
        imageIds: ['p1', 'p2', 'p3'],
        slotRects: { 0: { x: 0 } },
        zOrder: ['s0'],
      }),
      fitting,
    ];
    load({ spreads });
    vi.spyOn(Math, 'random').mockReturnValue(0);
    album().setSize('25x35');
    const [a, keep] = album().spreads;
    expect(getTemplate(a.templateId)).toMatchObject({ size: '25x35', slotCount: 3 });
    expect(a).toMatchObject({ imageIds: ['p1', 'p2', 'p3'], slotRects: {}, textEdits: {} });
    expect(a).not.toHaveProperty('zOrder');
    expect(keep).toBe(fitting);
    expect(album().size).toBe('25x35');
  });

  it('drops the cover when the design moves to a single-page size', () => {
    load({ spreads: fourSpreads(), currentIndex: 2 });
    album().resizeKeepDesign('1080x1350px');
    expect(ids()).toEqual(['a', 'b', 'c']);
    expect(album()).toMatchObject({ size: '1080x1350px', currentIndex: 1 });
    album().resizeKeepDesign('1080x1080px');
    expect(ids()).toEqual(['a', 'b', 'c']);
    expect(album().size).toBe('1080x1080px');
  });
});

describe('templates of the current spread', () => {
  const twoWithArt: Template = {
    id: 'lib/two-art',
    size: '30x30',
    name: 'two-art',
    ratioWH: 2,
    slotCount: 2,
    texts: [],
    slots: [
      { x: 0, y: 0, w: 0.5, h: 1, ratioWH: 1 },
      { x: 0.5, y: 0, w: 0.5, h: 1, ratioWH: 1 },
    ],
    elements: [{ x: 0.1, y: 0.1, w: 0.2, h: 0.2, src: 'data:image/png;base64,AA' }],
  };

  it('applies a template: photos beyond its slots leave, its elements join the own ones', () => {
    registerLibraryTemplate(twoWithArt);
    const own = { id: 'el_own', elementId: 'lib', x: 0, y: 0, w: 0.1 };
    const stale = { id: 'el_old', elementId: '', x: 0, y: 0, w: 0.1, fromTemplate: 'old' };
    load({
      spreads: [
        spread('a', {
          templateId: 'sm/30x30/136',
          imageIds: ['p1', '', 'p2', 'p3'],
          textEdits: { 0: { content: 'x' } },
          deletedSlots: [1],
          hidden: ['s1', 'at1'],
          elements: [own, stale],
          transforms: { 0: { zoom: 2 } },
          zOrder: ['s0'],
        }),
      ],
      previewTemplateId: 'lib/two-art',
    });
    album().applyTemplate('lib/two-art');
    const s = album().spreads[0];
    expect(s).toMatchObject({
      templateId: 'lib/two-art',
      imageIds: ['p1', 'p2'],
      textEdits: {},
      deletedSlots: [],
      hidden: ['at1'],
      transforms: {},
      slotRects: {},
      elementsFrom: 'lib/two-art',
    });
    expect(s.elements?.[0]).toBe(own);
    expect(s.elements?.slice(1)).toEqual([
      expect.objectContaining({ fromTemplate: 'lib/two-art', src: 'data:image/png;base64,AA' }),
    ]);
    expect(s).not.toHaveProperty('zOrder');
    expect(album().previewTemplateId).toBeNull();
  });

  it('ignores an unknown template', () => {
    const spreads = [spread('a')];
    load({ spreads });
    album().applyTemplate('no/such');
    expect(album().spreads).toBe(spreads);
  });

  it('walks shuffled templates back in reverse order', () => {
    load({ spreads: [spread('a', { templateId: 'sm/30x30/12', imageIds: ['p1', 'p2'] })] });
    const seen = [album().spreads[0].templateId];
    for (let i = 0; i < 3; i++) {
      album().shuffleCurrent();
      seen.push(album().spreads[0].templateId);
    }
    expect(new Set(seen).size).toBe(4);
    expect(seen.every((id) => getTemplate(id)?.slotCount === 2)).toBe(true);
    const back: string[] = [];
    for (let i = 0; i < 3; i++) {
      album().shuffleBack();
      back.push(album().spreads[0].templateId);
    }
    expect(back).toEqual(seen.slice(0, 3).reverse());
    const last = album().spreads;
    album().shuffleBack();
    expect(album().spreads).toBe(last);
  });

  it('redesigns with another template of the same slot count, keeping the photos in order', () => {
    load({
      spreads: [spread('a', { templateId: 'sm/30x30/12', imageIds: ['p1', 'p2'], textEdits: { 0: { content: 'x' } } })],
    });
    album().redesignSpread();
    const s = album().spreads[0];
    expect(s.templateId).not.toBe('sm/30x30/12');
    expect(getTemplate(s.templateId)?.slotCount).toBe(2);
    expect(s).toMatchObject({ imageIds: ['p1', 'p2'], textEdits: {} });
  });

  it.each([
    [+1, 3, ['p1', 'p2', '']],
    [-1, 1, ['p1']],
  ])('changes the slot count by %s, keeping text edits', (delta, count, imageIds) => {
    load({
      spreads: [spread('a', { templateId: 'sm/30x30/12', imageIds: ['p1', 'p2'], textEdits: { 0: { content: 'x' } } })],
    });
    album().changeSlotCount(delta);
    const s = album().spreads[0];
    expect(getTemplate(s.templateId)?.slotCount).toBe(count);
    expect(s).toMatchObject({ imageIds, textEdits: { 0: { content: 'x' } } });
  });

  it('clears the template but keeps photos and frames', () => {
    const slotRects = { 0: { x: 0.1, y: 0, w: 0.3, h: 1 } };
    load({
      spreads: [
        spread('a', {
          templateId: 'sm/30x30/12',
          imageIds: ['p1', 'p2'],
          slotRects,
          deletedSlots: [1],
          zOrder: ['s0'],
        }),
      ],
    });
    album().clearTemplate();
    const s = album().spreads[0];
    expect(s).toMatchObject({ templateId: '', imageIds: ['p1', 'p2'], slotRects, deletedSlots: [], textEdits: {} });
    expect(s).not.toHaveProperty('zOrder');
  });

  it('rebuilds template elements of every spread using a template that changed', () => {
    registerLibraryTemplate(twoWithArt);
    const other = spread('b', { templateId: 'sm/30x30/12', elementsFrom: 'sm/30x30/12' });
    load({ spreads: [spread('a', { templateId: 'lib/two-art', elementsFrom: 'lib/two-art', elements: [] }), other] });
    album().refreshTemplateUse('lib/two-art');
    expect(album().spreads[0].elements).toEqual([expect.objectContaining({ fromTemplate: 'lib/two-art' })]);
    expect(album().spreads[0].elementsFrom).toBe('lib/two-art');
    expect(album().spreads[1]).toBe(other);
  });

  it('brings template elements in once the template is known', () => {
    const waiting = spread('a', { templateId: 'lib/two-art', elementsFrom: '' });
    load({ spreads: [waiting] });
    album().resyncTemplateElements();
    expect(album().spreads[0]).toBe(waiting);
    registerLibraryTemplate(twoWithArt);
    album().resyncTemplateElements();
    expect(album().spreads[0].elements).toHaveLength(1);
  });
});

describe('refilling the layouts with photos', () => {
  const photo = (id: string, name: string, capturedAt: string) => ({
    id,
    path: `/p/${name}`,
    name,
    width: 3,
    height: 2,
    ratio: 1.5,
    capturedAt,
    thumb: '',
    isBw: false,
  });
  // Album order differs from capture order and from name order.
  const images = [
    photo('c', 'img10.jpg', '2024-01-03 09:00:00'),
    photo('a', 'img9.jpg', '2024-01-01 09:00:00'),
    photo('r', 'img1.jpg', '2024-01-00 09:00:00'),
    photo('b', 'img2.jpg', '2024-01-02 09:00:00'),
    photo('d', 'img11.jpg', '2024-01-04 09:00:00'),
  ];
  const layouts = () => [
    spread('cv', { isCover: true, pages: 2, imageIds: ['x'] }),
    // A two-slot template with one extra frame: three photos.
    spread('t', {
      templateId: 'sm/30x30/12',
      elementsFrom: 'sm/30x30/12',
      imageIds: ['z', '', 'y'],
      slotRects: { 2: { x: 0.1, y: 0.1, w: 0.2, h: 0.2 } },
      transforms: { 0: { zoom: 2 } },
    }),
    // No template, two drawn frames: two photos.
    spread('f', {
      imageIds: ['q', 'w'],
      slotRects: { 0: { x: 0, y: 0, w: 0.5, h: 1 }, 1: { x: 0.5, y: 0, w: 0.5, h: 1 } },
    }),
    // Nothing at all: one photo.
    spread('e'),
  ];

  // [case, options, marks, tray selection, photos per spread after the cover]
  it.each([
    ['by capture time, rejected photos left out', {}, { r: { rejected: true } }, [], [['a', 'b', 'c'], ['d'], []]],
    ['by file name in natural order', { order: 'name' }, {}, [], [['r', 'b', 'a'], ['c', 'd'], []]],
    [
      'the starred photos only',
      { source: 'starred' },
      { d: { rating: 3 }, a: { rating: 1 } },
      [],
      [['a', 'd'], [], []],
    ],
    ['the selected photos only', { source: 'selected' }, {}, ['d', 'b'], [['b', 'd'], [], []]],
    ['every photo when the selection is empty', { source: 'selected' }, {}, [], [['r', 'a', 'b'], ['c', 'd'], []]],
  ] as const)('fills %s, keeping every layout', (_what, options, photoMeta, selectedPhotos, expected) => {
    load({
      images,
      photoMeta,
      selectedPhotos: [...selectedPhotos],
      spreads: layouts(),
      selectedSlot: 1,
      selectedTypo: 'ty_1',
    });
    const before = album().spreads;
    album().fillTemplateSlots(options);
    const [cover, ...rest] = album().spreads;
    expect(cover).toBe(before[0]);
    expect(rest.map((s) => s.imageIds)).toEqual(expected);
    rest.forEach((s, i) => {
      expect(s.transforms).toEqual({});
      expect(s.templateId).toBe(before[i + 1].templateId);
      expect(s.slotRects).toBe(before[i + 1].slotRects);
    });
    expect(album()).toMatchObject({ selectedSlot: null, selectedTypo: null });
  });

  it('does nothing without a size, without photos or without candidates', () => {
    load({ images: [], spreads: layouts() });
    const spreads = album().spreads;
    album().fillTemplateSlots({});
    expect(album().spreads).toBe(spreads);
    load({
      images,
      photoMeta: {
        a: { rejected: true },
        b: { rejected: true },
        c: { rejected: true },
        d: { rejected: true },
        r: { rejected: true },
      },
      spreads,
    });
    album().fillTemplateSlots({});
    expect(album().spreads).toBe(spreads);
    load({ size: null, images, spreads });
    album().fillTemplateSlots({});
    expect(album().spreads).toBe(spreads);
  });
});
