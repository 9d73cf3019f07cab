import { describe, expect, it } from 'vitest';
import { testSpread } from '../album/testSpreads';
import type { Spread } from '../album/model';
import { dropPosition } from './insertPosition';

const album = (size: string | null, spread?: Spread) => ({
  size,
  spreads: spread ? [spread] : [],
  currentIndex: 0,
});
const typo = (x: number) => ({ id: `t${x}`, typoId: 'ty', x, y: 0.3, w: 0.32, color: null });

describe('where a clicked typo or element lands', () => {
  it('is the middle at 0.4 without a spread or an album size', () => {
    expect(dropPosition(album(null, testSpread('a')), 0.2)).toEqual({ x: 0.4, y: 0.4 });
    expect(dropPosition(album('30x30'), 0.32)).toEqual({ x: 0.5 - 0.16, y: 0.4 });
  });

  it('is the right page of a two-page spread, the page of a one-page album', () => {
    expect(dropPosition(album('30x30', testSpread('a')), 0.24)).toEqual({ x: 0.75 - 0.12, y: 0.35 });
    expect(dropPosition(album('1080x1080px', testSpread('a')), 0.24)).toEqual({ x: 0.5 - 0.12, y: 0.35 });
  });

  it('steps down for each item standing in that column, up to 0.8', () => {
    const x = 0.75 - 0.16;
    const spread = testSpread('a', {
      typos: [typo(x), typo(x + 0.004), typo(0.1)] as Spread['typos'],
      elements: [{ id: 'e', elementId: 'el', x: x - 0.003, y: 0.5, w: 0.2, opacity: 1 }],
    });
    expect(dropPosition(album('30x30', spread), 0.32).y).toBeCloseTo(0.35 + 3 * 0.04);
    const crowded = testSpread('b', { typos: Array.from({ length: 20 }, () => typo(x)) as Spread['typos'] });
    expect(dropPosition(album('30x30', crowded), 0.32).y).toBe(0.8);
  });
});
