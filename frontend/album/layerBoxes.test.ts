import { beforeEach, describe, expect, it, vi } from 'vitest';
vi.mock('./catalog', () => import('./testCatalog'));
import { effectiveOrder } from './layerKeys';
import { layerBoxesOf, layerBoxOf } from './layerBoxes';
import { registerFixtureTemplate } from './testCatalog';
import { layeredSpread, THREE_FRAMES } from './testSpreads';

beforeEach(() => void registerFixtureTemplate(THREE_FRAMES));

describe('the boxes of many layers at once', () => {
  it.each([
    ['frames, an extra frame, texts, a typo and an element', layeredSpread('A'), '30x30'],
    [
      'a template frame moved (its neighbours snap to it)',
      layeredSpread('B', { slotRects: { 1: { x: 0.32, y: 0, w: 0.3, h: 1 } } }),
      '30x30',
    ],
    ['a deleted frame and a padding', layeredSpread('C', { deletedSlots: [2], padding: 0.05 }), '30x30'],
    ['an unknown size', layeredSpread('D'), null],
  ])('are the boxes of each alone: %s', (_, spread, size) => {
    const keys = [...effectiveOrder(spread, size), 's9', 'a-gone', 'nonsense'];
    const alone = Object.fromEntries(keys.map((key) => [key, layerBoxOf(spread, size, key)]));
    expect(layerBoxesOf(spread, size, keys)).toEqual(alone);
    expect(Object.values(alone).filter(Boolean).length).toBeGreaterThan(4);
  });
});
