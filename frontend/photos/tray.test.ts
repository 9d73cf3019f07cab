import { describe, expect, it } from 'vitest';
import type { PhotoMeta, Spread } from '../album/model';
import type { ImageMeta } from '../shared/records';
import { clickSelection, gridWindow, placedCount, photoUseCounts, visiblePhotos, type TrayView } from './tray';

const photo = (id: string, name: string, capturedAt: string) =>
  ({ id, name, path: `/p/${name}`, width: 3, height: 2, capturedAt, thumb: '' }) as ImageMeta;
const spread = (imageIds: string[], bgImageId: string | null = null) =>
  ({
    id: 's',
    templateId: 't',
    margin: 0,
    imageIds,
    transforms: {},
    textEdits: {},
    addedTexts: [],
    typos: [],
    bgImageId,
  }) as Spread;

const images = [
  photo('a', 'img10.jpg', '2024-05-01 10:00:03'),
  photo('b', 'img2.jpg', '2024-05-01 10:00:01'),
  photo('c', 'img1.jpg', '2024-05-01 10:00:02'),
  photo('d', 'Beach.jpg', '2024-05-01 09:00:00'),
  photo('e', 'beach2.jpg', '2024-05-01 11:00:00'),
];
const meta: Record<string, PhotoMeta> = {
  a: { rating: 5 },
  b: { rating: 5, label: 2 },
  c: { rating: 2, rejected: true, label: 2 },
  e: { label: 2, rejected: true },
};
const counts = photoUseCounts([spread(['a', '', 'a']), spread(['d'], 'b')]);
const view = (v: Partial<TrayView>): TrayView => ({ sort: 'date', filter: 'all', label: null, search: '', ...v });
const ids = (v: Partial<TrayView>) => visiblePhotos(images, meta, counts, view(v)).map((p) => p.id);

describe('photo tray', () => {
  it('counts slot uses, not background photos', () => {
    expect(Object.fromEntries(counts)).toEqual({ a: 2, d: 1 });
  });

  it.each([
    [{}, ['d', 'b', 'a']],
    [{ sort: 'name' as const }, ['d', 'b', 'a']],
    [{ sort: 'rating' as const }, ['b', 'a', 'd']],
    [{ filter: 'used' as const }, ['d', 'a']],
    [{ filter: 'unused' as const }, ['b']],
    [{ filter: 'starred' as const }, ['b', 'a']],
    [{ filter: 'rejected' as const }, ['c', 'e']],
    [{ filter: 'rejected' as const, label: 2, sort: 'name' as const }, ['e', 'c']],
    [{ label: 2 }, ['b']],
    [{ search: '  BEACH ', filter: 'rejected' as const }, ['e']],
    [{ search: 'img', sort: 'name' as const }, ['b', 'a']],
  ])('shows %o as %o', (v, expected) => {
    expect(ids(v)).toEqual(expected);
  });

  it('sorts names naturally and ratings by capture time among equals', () => {
    const all = visiblePhotos(images, {}, new Map(), view({ sort: 'name' })).map((p) => p.name);
    expect(all).toEqual(['Beach.jpg', 'beach2.jpg', 'img1.jpg', 'img2.jpg', 'img10.jpg']);
    // Five stars first; b (10:00:01) before a (10:00:03).
    expect(visiblePhotos(images, meta, new Map(), view({ sort: 'rating', filter: 'all' })).map((p) => p.id)).toEqual([
      'b',
      'a',
      'd',
    ]);
  });

  it('selects by click, Ctrl-click and Shift-click over the visible order', () => {
    const visible = ['d', 'b', 'a', 'e'];
    expect(clickSelection(visible, [], null, 'b', { shift: false, toggle: false })).toEqual({
      selection: ['b'],
      anchor: 'b',
    });
    expect(clickSelection(visible, ['b'], 'b', 'e', { shift: true, toggle: false })).toEqual({
      selection: ['b', 'a', 'e'],
      anchor: 'b',
    });
    expect(clickSelection(visible, ['b'], 'b', 'd', { shift: true, toggle: false })).toEqual({
      selection: ['d', 'b'],
      anchor: 'b',
    });
    expect(clickSelection(visible, ['b', 'a'], 'b', 'a', { shift: false, toggle: true })).toEqual({
      selection: ['b'],
      anchor: 'a',
    });
    // The anchor filtered out of view: a plain selection that becomes the new anchor.
    expect(clickSelection(visible, ['x'], 'x', 'a', { shift: true, toggle: false })).toEqual({
      selection: ['a'],
      anchor: 'a',
    });
  });

  it('counts the selected photos placed in slots or as backgrounds', () => {
    expect(placedCount(['b', 'e'], [spread(['a']), spread([], 'b')])).toBe(1);
  });

  it('renders only the rows in view, for thousands of photos', () => {
    const w = gridWindow(5000, 230, 110, 12_000, 600);
    expect(w.columns).toBe(2);
    expect(w.last - w.first).toBeLessThanOrEqual(2 * 10);
    expect(w.first).toBeGreaterThan(0);
    expect(w.totalHeight).toBeCloseTo(2500 * w.rowHeight - 10);
    expect(gridWindow(3, 100, 110, 0, 600)).toMatchObject({ columns: 1, first: 0, last: 3 });
  });
});
