import { describe, expect, it, vi } from 'vitest';
vi.mock('./catalog', () => import('./testCatalog'));
import { hasLayoutFrames, layoutTemplateOf } from './layoutTemplate';
import { registerFixtureTemplate } from './testCatalog';
import { testSpread } from './testSpreads';

// Three frames far apart, so none snaps onto another.
const slot = (x: number, shape?: string) => ({ x, y: 0.1, w: 0.2, h: 0.5, ratioWH: 0.8, ...(shape ? { shape } : {}) });
registerFixtureTemplate({
  id: 'three',
  size: '30x30',
  name: 'Three',
  ratioWH: 2,
  slots: [slot(0.05, 'ellipse'), slot(0.4), slot(0.75)],
  texts: [],
  slotCount: 3,
});

describe('a spread kept as a layout', () => {
  it('keeps the frames it uses where the canvas draws them, then the drawn frames', () => {
    const spread = testSpread('sp', {
      templateId: 'three',
      isCover: true,
      deletedSlots: [1],
      slotRects: {
        2: { x: 0.7, y: 0.3, rotDeg: 15 },
        4: { x: 0.3, y: 0.6, w: 0.1, h: 0.2, shape: 'heart' },
        3: { x: 0.5, y: 0.6, w: 0.1, h: 0.2 },
      },
    });
    const layout = layoutTemplateOf(spread, '30x30', 'custom_1', 'Mine')!;
    expect(layout).toMatchObject({
      id: 'custom_1',
      size: '30x30',
      name: 'Mine',
      ratioWH: 2,
      slotCount: 4,
      source: 'custom',
      kind: 'cover',
      texts: [],
    });
    expect(layout.slots).toEqual([
      { x: 0.05, y: 0.1, w: 0.2, h: 0.5, ratioWH: 0.8, shape: 'ellipse' },
      { x: 0.7, y: 0.3, w: 0.2, h: 0.5, ratioWH: 0.8, rotDeg: 15 },
      { x: 0.5, y: 0.6, w: 0.1, h: 0.2, ratioWH: 1 },
      { x: 0.3, y: 0.6, w: 0.1, h: 0.2, ratioWH: 1, shape: 'heart' },
    ]);
  });

  it.each([
    ['a blank spread', testSpread('sp'), false],
    ['only deleted frames', testSpread('sp', { templateId: 'three', deletedSlots: [0, 1, 2] }), false],
    ['a frame without a size', testSpread('sp', { slotRects: { 0: { x: 0.1, y: 0.1 } } }), false],
    ['one drawn frame', testSpread('sp', { slotRects: { 0: { x: 0.1, y: 0.1, w: 0.2, h: 0.2 } } }), true],
  ])('has frames to keep with %s: %s', (_, spread, has) => {
    expect(hasLayoutFrames(spread, '30x30')).toBe(has);
    expect(layoutTemplateOf(spread, '30x30', 'c', 'n') !== null).toBe(has);
  });
});
