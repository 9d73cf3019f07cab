// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Spread } from '../album/model';
import type { ImageMeta } from '../shared/records';
import { initialAlbumDocument, useAlbum } from '../album/store';
import { testSpread } from '../album/testSpreads';
import { testRoot } from '../shared/testRoot';
import {
  clearSpreadThumbs,
  requestThumb,
  setThumbRenderer,
  spreadThumbCache,
  spreadThumbKey,
  THUMB_DEBOUNCE_MS,
  THUMB_WIDTH,
  useSpreadThumb,
  type ThumbInputs,
} from './spreadThumbs';

const photo = (id: string, thumb: string, extra: Partial<ImageMeta> = {}) =>
  ({
    id,
    path: `/p/${id}.jpg`,
    name: id,
    width: 10,
    height: 10,
    ratio: 1,
    capturedAt: '',
    thumb,
    isBw: false,
    ...extra,
  }) as ImageMeta;

const INPUTS: ThumbInputs = {
  images: [photo('p1', 'data:image/jpeg;base64,AAAAAAAAAAAAAAAAAAAA1')],
  bgColor: '#ffffff',
  size: '30x30',
  borderPt: 0,
  borderColor: '#ffffff',
  width: THUMB_WIDTH,
  singlePage: false,
};
const spread = (over: Partial<Spread> = {}) => testSpread('s1', { imageIds: ['p1'], ...over });

describe('spreadThumbKey', () => {
  const key = spreadThumbKey(spread(), INPUTS, 3);

  it.each<[string, Spread, ThumbInputs, number]>([
    [
      'a new photo thumbnail',
      spread(),
      { ...INPUTS, images: [photo('p1', 'data:image/jpeg;base64,BBBBBBBBBBBBBBBBBBBB2')] },
      3,
    ],
    ['a photo record gone', spread(), { ...INPUTS, images: [] }, 3],
    ['a font that finished loading', spread(), INPUTS, 4],
    ['the album colour', spread(), { ...INPUTS, bgColor: '#000000' }, 3],
    ['the border', spread(), { ...INPUTS, borderPt: 2 }, 3],
    ['an edit of a text', spread({ textEdits: { 0: { dx: 0.1 } } }), INPUTS, 3],
    ['a hidden layer', spread({ hidden: ['s0'] }), INPUTS, 3],
    ['the background photo moved', spread({ bgTransform: { x: 0.2, y: 0, zoom: 1 } }), INPUTS, 3],
    ['the edge padding', spread({ padding: 12 }), INPUTS, 3],
    ['a cover of one page', spread({ isCover: true, pages: 1 }), INPUTS, 3],
  ])('changes with %s', (_, s, inputs, fonts) => {
    expect(spreadThumbKey(s, inputs, fonts)).not.toBe(key);
  });

  it.each<[string, Spread, ThumbInputs]>([
    ['a new rating', spread(), { ...INPUTS, images: [photo('p1', INPUTS.images[0].thumb, { name: 'renamed' })] }],
    ['layer names and locks', spread({ layerNames: { s0: 'Hero' }, locks: { s0: 'all' } as never }), INPUTS],
  ])('stays with %s', (_, s, inputs) => {
    expect(spreadThumbKey(s, inputs, 3)).toBe(key);
  });
});

describe('requestThumb', () => {
  const render = vi.fn<(s: Spread, inputs: ThumbInputs) => Promise<string>>();

  beforeEach(() => {
    vi.useFakeTimers();
    clearSpreadThumbs();
    render.mockReset();
    render.mockImplementation(async (s) => `data:${s.margin}`);
    setThumbRenderer(render);
  });
  afterEach(() => vi.useRealTimers());

  it('renders at once for a spread without a picture and caches it', async () => {
    const show = vi.fn();
    requestThumb(spread(), 'k1', INPUTS, show);
    await vi.advanceTimersByTimeAsync(0);
    expect(show).toHaveBeenCalledWith(`data:${spread().margin}`);
    expect(spreadThumbCache.get('s1')).toEqual({ key: 'k1', url: `data:${spread().margin}` });
  });

  it('shows a cached picture of the same key without rendering', async () => {
    spreadThumbCache.set('s1', { key: 'k1', url: 'data:old' });
    const show = vi.fn();
    requestThumb(spread(), 'k1', INPUTS, show);
    expect(show).toHaveBeenCalledWith('data:old');
    await vi.advanceTimersByTimeAsync(THUMB_DEBOUNCE_MS);
    expect(render).not.toHaveBeenCalled();
  });

  it('starts only the last of three quick edits of a spread that has a picture', async () => {
    spreadThumbCache.set('s1', { key: 'k0', url: 'data:old' });
    const show = vi.fn();
    let cancel = requestThumb(spread({ margin: 0.01 }), 'k1', INPUTS, show);
    for (const [margin, key] of [
      [0.02, 'k2'],
      [0.03, 'k3'],
    ] as const) {
      await vi.advanceTimersByTimeAsync(THUMB_DEBOUNCE_MS - 100);
      cancel();
      cancel = requestThumb(spread({ margin }), key, INPUTS, show);
    }
    await vi.advanceTimersByTimeAsync(THUMB_DEBOUNCE_MS - 1);
    expect(render).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(render).toHaveBeenCalledTimes(1);
    expect(render.mock.calls[0][0].margin).toBe(0.03);
    expect(show).toHaveBeenCalledWith('data:0.03');
  });

  it('keeps the old picture when rendering fails, and renders at once after clearing', async () => {
    spreadThumbCache.set('s1', { key: 'k0', url: 'data:old' });
    render.mockRejectedValueOnce(new Error('Không tải được ảnh: /p/p1.jpg'));
    const show = vi.fn();
    requestThumb(spread(), 'k1', INPUTS, show);
    await vi.advanceTimersByTimeAsync(THUMB_DEBOUNCE_MS);
    expect(show).not.toHaveBeenCalled();
    expect(spreadThumbCache.get('s1')?.url).toBe('data:old');
    clearSpreadThumbs();
    requestThumb(spread(), 'k1', INPUTS, show);
    await vi.advanceTimersByTimeAsync(0);
    expect(show).toHaveBeenCalledTimes(1);
  });

  it('shares one rendering between two viewers of the same key', async () => {
    const one = vi.fn();
    const two = vi.fn();
    requestThumb(spread(), 'k1', INPUTS, one);
    requestThumb(spread(), 'k1', INPUTS, two);
    await vi.advanceTimersByTimeAsync(0);
    expect(render).toHaveBeenCalledTimes(1);
    expect([one.mock.calls.length, two.mock.calls.length]).toEqual([1, 1]);
  });
});

describe('useSpreadThumb', () => {
  const view = testRoot();
  function Thumb({ of }: { of: Spread }) {
    useSpreadThumb(of);
    return null;
  }

  // The strip, the grid and the cover choice draw single-page albums one page wide.
  it.each([
    ['a two-page album', '30x30', false],
    ['a square social album', '1080x1080px', true],
    ['a landscape social album', '1280x720px', true],
  ])('asks for %s as single pages: %s', async (_, size, singlePage) => {
    clearSpreadThumbs();
    const asked: ThumbInputs[] = [];
    setThumbRenderer(async (_s, inputs) => {
      asked.push(inputs);
      return 'data:thumb';
    });
    useAlbum.setState({ ...initialAlbumDocument(), size });
    await view.render(<Thumb of={spread()} />);
    await vi.waitFor(() => expect(asked).toHaveLength(1));
    expect(asked[0].singlePage).toBe(singlePage);
  });
});
