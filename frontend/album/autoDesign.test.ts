import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  clearLibraryTemplates,
  getPreferredSource,
  getTemplate,
  registerLibraryTemplate,
  setPreferredSource,
} from '../templates';
import type { Spread } from './model';
import type { ImageMeta } from '../shared/records';
import { setAlbumNotifier } from './notices';
import { gapPtToMargin } from './spreads';
import { initialAlbumDocument, initialEditorState, useAlbum } from './store';
import { type AlbumState } from './albumState';
import { spreadsTheCheckMends, testSpread } from './testSpreads';
import { undoAlbum, installUndoHistory, clearUndoHistory } from './history';
import * as lookup from '../templates/lookup';

// The real catalogue, with a way to make it empty for one run.
vi.mock('../templates/lookup', async (importOriginal) => {
  const real = await importOriginal<typeof import('../templates/lookup')>();
  return { ...real, suggestionTemplates: vi.fn(real.suggestionTemplates) };
});

const album = () => useAlbum.getState();
const notices: string[] = [];

function load(state: Partial<AlbumState>) {
  useAlbum.setState({ ...initialAlbumDocument(), ...initialEditorState(), size: '30x30', ...state });
}

const photo = (i: number, over: Partial<ImageMeta> = {}): ImageMeta => ({
  id: `img_${i}`,
  path: `/p/${i}.jpg`,
  name: `${i}.jpg`,
  width: 3000,
  height: i % 2 ? 2000 : 4000,
  ratio: i % 2 ? 1.5 : 0.75,
  capturedAt: `2024-03-01 10:${String(Math.floor(i / 60)).padStart(2, '0')}:${String(i % 60).padStart(2, '0')}`,
  thumb: '',
  isBw: false,
  ...over,
});
const photos = (n: number) => Array.from({ length: n }, (_, i) => photo(i));
const placed = (spreads: readonly Spread[]) => spreads.flatMap((s) => s.imageIds.filter((id) => id));
// A fixed source: every tie resolves to its first candidate.
const first = () => 0;

let stopHistory: () => void = () => {};
beforeEach(() => {
  clearLibraryTemplates();
  setPreferredSource('all');
  notices.length = 0;
  setAlbumNotifier((text) => notices.push(text));
  load({});
  stopHistory = installUndoHistory();
  clearUndoHistory();
});
afterEach(() => stopHistory());

describe('automatic design of the album', () => {
  const cover = () => testSpread('cv', { isCover: true, pages: 2, imageIds: ['img_0'] });

  it.each([
    ['by spread count', { spreads: 17 }, 60],
    [
      'by spread count and groups',
      { spreads: 10, grouping: { timeBlocks: true, blackWhite: true, metadata: true } },
      60,
    ],
    ['by the album density', {}, 60],
    ['by spread count, a large set', { spreads: 300, range: [1, 8] as const }, 1000],
  ])('%s uses every photo once and keeps the cover in front', (_name, options, n) => {
    const images = photos(n);
    load({
      images,
      spreads: [cover(), testSpread('old1'), testSpread('old2')],
      currentIndex: 2,
      selectedSlot: 1,
      settings: { ...album().settings, gapPt: 12 },
    });
    const outcome = album().autoDesign({ ...options, random: first });
    const [kept, ...designed] = album().spreads;
    expect(kept.id).toBe('cv');
    expect([...placed(designed)].sort()).toEqual(images.map((p) => p.id).sort());
    expect(designed.map((s) => s.id)).not.toContain('old1');
    expect(designed.every((s) => s.id.startsWith('sp_') && getTemplate(s.templateId))).toBe(true);
    expect(designed.every((s) => s.margin === gapPtToMargin(12, '30x30'))).toBe(true);
    expect(album()).toMatchObject({ currentIndex: 1, selectedSlot: null });
    expect(outcome).toEqual({ spreads: designed.length, photos: n, left: 0, noTemplate: false });
    expect(spreadsTheCheckMends(album().spreads)).toEqual([]);
    expect(notices).toEqual([]);
  });

  it.each([
    ['rejected photos are left out', {}, { img_2: { rejected: true } }, [], 9],
    ['only the starred photos', { source: 'starred' as const }, { img_1: { rating: 2 }, img_3: { rating: 5 } }, [], 2],
    ['only the selected photos', { source: 'selected' as const }, {}, ['img_4', 'img_5', 'img_6'], 3],
    ['all photos when nothing is selected', { source: 'selected' as const }, {}, [], 10],
  ])('%s', (_name, options, photoMeta, selectedPhotos, count) => {
    load({ images: photos(10), photoMeta, selectedPhotos });
    album().autoDesign({ ...options, spreads: 2, random: first });
    expect(placed(album().spreads)).toHaveLength(count);
    if ('img_2' in photoMeta) expect(placed(album().spreads)).not.toContain('img_2');
  });

  it('gives a four-star photo the largest frame of its spread', () => {
    load({ images: photos(3), photoMeta: { img_2: { rating: 4 } } });
    album().autoDesign({ spreads: 1, random: first });
    const spread = album().spreads[0];
    const slots = getTemplate(spread.templateId)!.slots;
    const largest = slots.reduce((best, s, i) => (s.w * s.h > slots[best].w * slots[best].h ? i : best), 0);
    expect(spread.imageIds[largest]).toBe('img_2');
  });

  it('sets the preferred layout source but not the album setting', () => {
    load({ images: photos(4) });
    album().autoDesign({ spreads: 1, layoutSource: 'basic', random: first });
    expect(getPreferredSource()).toBe('basic');
    expect(album().settings.layoutSource).toBe('all');
  });

  it('is one step of the undo history', () => {
    const before = [testSpread('a', { imageIds: ['img_1'] })];
    load({ images: photos(8), spreads: before });
    clearUndoHistory();
    album().autoDesign({ spreads: 2, random: first });
    expect(album().spreads).not.toBe(before);
    expect(undoAlbum()).toBe(true);
    expect(album().spreads.map((s) => s.id)).toEqual(['a']);
  });

  it.each([
    ['without a size', { size: null, images: photos(3) }],
    ['without photos', { images: [] }],
    [
      'when every photo is rejected',
      { images: photos(2), photoMeta: { img_0: { rejected: true }, img_1: { rejected: true } } },
    ],
    ['when no photo is starred', { images: photos(2), source: 'starred' }],
  ])('changes nothing %s', (_name, state) => {
    const { source, ...rest } = state as Partial<AlbumState> & { source?: 'starred' };
    const spreads = [testSpread('keep')];
    load({ spreads, ...rest });
    expect(album().autoDesign({ source, spreads: 2 })).toBeNull();
    expect(album().spreads).toBe(spreads);
    expect(notices).toEqual([]);
  });

  it('tells the user and changes nothing when the size has no template at all', () => {
    const spreads = [testSpread('keep')];
    vi.mocked(lookup.suggestionTemplates).mockReturnValueOnce([]);
    load({ images: photos(5), spreads });
    const outcome = album().autoDesign({ spreads: 2 });
    expect(outcome).toMatchObject({ spreads: 0, noTemplate: true });
    expect(album().spreads).toBe(spreads);
    expect(notices).toHaveLength(1);
  });

  it('picks templates from a library layout alone when it is the source', () => {
    registerLibraryTemplate({
      id: 'lib/two',
      size: '30x30',
      name: 'two',
      ratioWH: 2,
      slots: [
        { x: 0, y: 0, w: 0.5, h: 1, ratioWH: 1 },
        { x: 0.5, y: 0, w: 0.5, h: 1, ratioWH: 1 },
      ],
      texts: [],
      slotCount: 2,
      source: 'kalemo',
    });
    load({ images: photos(6) });
    album().autoDesign({ spreads: 3, range: [2, 2], layoutSource: 'kalemo', random: first });
    expect(album().spreads.map((s) => s.templateId)).toEqual(['lib/two', 'lib/two', 'lib/two']);
  });
});

describe('filling the existing spreads', () => {
  it('says how many photos did not fit the slots', () => {
    const spreads = [testSpread('cv', { isCover: true, pages: 2 }), testSpread('a'), testSpread('b')];
    load({ images: photos(5), spreads });
    album().fillTemplateSlots({});
    expect(
      album()
        .spreads.slice(1)
        .map((s) => s.imageIds),
    ).toEqual([['img_0'], ['img_1']]);
    expect(notices).toHaveLength(1);
    expect(notices[0]).toContain('3');
  });
});
