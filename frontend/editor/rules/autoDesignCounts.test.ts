import { describe, expect, it } from 'vitest';
import { liveCount, photoCounts, spreadBounds, spreadsToBuild } from './autoDesignCounts';

describe('auto-design counts', () => {
  it.each([
    ['100 photos, automatic', 100, true, [1, 5], { lo: 1, hi: 8, fewest: 13, most: 100, suggested: 29 }],
    ['5 photos, automatic', 5, true, [1, 5], { lo: 1, hi: 5, fewest: 1, most: 5, suggested: 1 }],
    ['manual 3–4 with 10 photos', 10, false, [3, 4], { lo: 3, hi: 4, fewest: 3, most: 3, suggested: 3 }],
    ['no photos', 0, true, [1, 5], { lo: 1, hi: 1, fewest: 1, most: 1, suggested: 1 }],
  ] as const)('%s', (_name, count, automatic, manual, expected) => {
    expect(spreadBounds(count, automatic, manual)).toEqual(expected);
  });

  it('clamps a chosen count into the bounds', () => {
    const bounds = spreadBounds(10, false, [3, 4]);
    expect([spreadsToBuild(bounds, 0), spreadsToBuild(bounds, 9), spreadsToBuild(bounds, 1)]).toEqual([3, 3, 3]);
    expect(spreadsToBuild(spreadBounds(100, true, [1, 5]), 40)).toBe(40);
  });

  it('counts the photos of each source, falling back to all for an empty selection', () => {
    const images = ['a', 'b', 'c', 'd'].map((id) => ({ id }));
    const counts = photoCounts(images, { a: { rejected: true }, b: { rating: 2 }, c: { rating: 0 } }, ['c']);
    expect(counts).toEqual({ usable: 3, selected: 1, starred: 1 });
    expect([liveCount(counts, 'all'), liveCount(counts, 'selected'), liveCount(counts, 'starred')]).toEqual([3, 1, 1]);
    expect(liveCount({ ...counts, selected: 0 }, 'selected')).toBe(3);
  });
});
