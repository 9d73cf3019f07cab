import { describe, expect, it } from 'vitest';
import type { DesignSpread } from './designSpread';
import { loadAlbumDesign } from './designModules';

const spread = (over: Partial<DesignSpread> = {}): DesignSpread => ({
  id: 'old',
  templateId: 't3',
  imageIds: [],
  transforms: { 0: { zoom: 2 } },
  textEdits: {},
  addedTexts: [],
  typos: [],
  ...over,
});

describe('pouring photos into designs', async () => {
  const { applyDesign, photoOrder, slotIndicesOf } = await loadAlbumDesign();
  const slotCountOf = (id: string) => ({ t3: 3, t1: 1 })[id] ?? 0;
  let n = 0;
  const newId = () => `sp_${++n}`;

  it.each([
    ['every slot', {}, [0, 1, 2]],
    ['a deleted slot and an extra frame', { deletedSlots: [1], slotRects: { 5: { x: 0 }, 1: { x: 0 } } }, [0, 2, 5]],
    ['a hidden slot', { hidden: ['s2', 't0'] }, [0, 1]],
    ['a hidden extra frame', { hidden: ['s4'], slotRects: { 4: {}, 3: {} } }, [0, 1, 2, 3]],
  ])('usable slots with %s', (_name, over, expected) => {
    expect(slotIndicesOf(spread(over), 3)).toEqual(expected);
  });

  it('orders photos by first appearance, background first', () => {
    const spreads = [spread({ bgImageId: 'b', imageIds: ['a', '', 'c'] }), spread({ imageIds: ['b', 'd', 'a'] })];
    expect(photoOrder(spreads, ['e', 'c', '', 'f'])).toEqual(['b', 'a', 'c', 'd', 'e', 'f']);
  });

  it('fills usable slots in order and counts what did not fit', () => {
    const design = [
      spread({ deletedSlots: [1], slotRects: { 5: { x: 0.1 } }, bgImageId: 'bg' }),
      spread({ templateId: 't1' }),
    ];
    const { spreads, placed, leftover } = applyDesign(design, ['a', 'b', 'c', 'd', 'e', 'f'], slotCountOf, newId);
    expect(spreads.map((s) => s.imageIds)).toEqual([['a', '', 'b', '', '', 'c'], ['d']]);
    expect(spreads.map((s) => s.id)).toEqual(['sp_1', 'sp_2']);
    expect(spreads[0]).toMatchObject({ transforms: {}, bgImageId: null, slotRects: { 5: { x: 0.1 } } });
    expect([placed, leftover]).toEqual([4, 2]);
    const few = applyDesign(design, ['a'], slotCountOf, newId);
    expect(few.spreads.map((s) => s.imageIds)).toEqual([['a', '', '', '', '', ''], ['']]);
    expect([few.placed, few.leftover]).toEqual([1, 0]);
  });
});
