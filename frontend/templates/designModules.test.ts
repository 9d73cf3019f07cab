import { describe, expect, it } from 'vitest';
import type { DesignSpread } from './designSpread';
import { loadAlbumDesign, loadDesignFit } from './designModules';
import type { Template } from './model';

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

describe('re-fitting a design to another page shape', async () => {
  const { fitDesignSpread } = await loadDesignFit();
  const plain: Template = {
    id: 'plain',
    size: '30x30',
    name: 'plain',
    ratioWH: 2,
    slots: [
      { x: 0, y: 0, w: 0.5, h: 1, ratioWH: 1 },
      { x: 0.5, y: 0.5, w: 0.5, h: 0.5, ratioWH: 2 },
    ],
    texts: [],
    slotCount: 2,
    source: 'basic',
  };
  const designed: Template = { ...plain, id: 'designed', source: 'kalemo', ratioWH: 2 };
  const lookup = (id: string) => ({ plain, designed })[id];
  const band = 1.43 / 2;

  it.each([
    ['aspects within 3 %', 2, 2.05],
    ['a zero aspect', 0, 1.43],
    ['an unreadable aspect', NaN, 1.43],
  ])('leaves the spread alone for %s', (_name, from, to) => {
    const s = spread({ templateId: 'plain', addedTexts: [{ id: 'a', x: 0, y: 0 }] });
    expect(fitDesignSpread(s, from, to, lookup)).toBe(s);
  });

  it('letterboxes a plain design and pins its slots', () => {
    const s = spread({
      templateId: 'plain',
      deletedSlots: [1],
      slotRects: { 3: { x: 0.1, y: 0.2, w: 0.2, h: 0.4, rotDeg: 5 }, 4: { rotDeg: 9 } },
      textEdits: { 0: { dx: 0.1, dy: 0.2, color: 'red' } },
      addedTexts: [{ id: 'a', x: 0.3, y: 0, sizeFrac: 0.05, boxW: 0.4, runs: [{ sizeFrac: 0.1 }, { sizeFrac: 0 }] }],
      typos: [{ id: 'y', x: 0.5, y: 1, w: 0.2 }],
      elements: [{ id: 'e', x: 0, y: 0.5, w: 0.1 }],
    });
    const fitted = fitDesignSpread(s, 2, 1.43, lookup);
    const top = (1 - band) / 2;
    expect(fitted.addedTexts[0].x).toBeCloseTo(0.3, 6);
    expect(fitted.addedTexts[0].y).toBeCloseTo(top, 3);
    expect(fitted.addedTexts[0].sizeFrac).toBeCloseTo(0.05 * band, 3);
    expect(fitted.addedTexts[0].boxW).toBeCloseTo(0.4, 6);
    expect(fitted.addedTexts[0].runs?.map((r) => r.sizeFrac)).toEqual([expect.closeTo(0.1 * band, 3), 0]);
    expect(fitted.textEdits[0]).toEqual({
      dx: expect.closeTo(0.1, 6),
      dy: expect.closeTo(0.2 * band, 3),
      color: 'red',
    });
    expect(fitted.typos[0]).toMatchObject({ x: 0.5, y: expect.closeTo(top + band, 3), w: 0.2 });
    expect(fitted.elements?.[0].y).toBeCloseTo(top + 0.5 * band, 3);
    expect(fitted.slotRects?.[3]).toEqual({
      x: 0.1,
      y: expect.closeTo(top + 0.2 * band, 3),
      w: 0.2,
      h: expect.closeTo(0.4 * band, 3),
      rotDeg: 5,
    });
    expect(fitted.slotRects?.[4]).toEqual({ rotDeg: 9 });
    // Slot 0 is pinned where it sat; deleted slot 1 gets no frame.
    expect(fitted.slotRects?.[0]).toEqual({ x: 0, y: expect.closeTo(top, 3), w: 0.5, h: expect.closeTo(band, 3) });
    expect(fitted.slotRects?.[1]).toBeUndefined();
    expect(fitted.imageIds).toBe(s.imageIds);
  });

  it('keeps a designed template in its letterbox on both pages', () => {
    const s = spread({ templateId: 'designed', addedTexts: [{ id: 'a', x: 0, y: 0 }] });
    // The template's own shape is the old page's: only the new page letterboxes.
    const fitted = fitDesignSpread(s, 2, 1.43, lookup);
    expect(fitted.addedTexts[0].y).toBeCloseTo((1 - band) / 2, 3);
    expect(fitted.slotRects).toBeUndefined();
    // Back from a tall page: the old letterbox maps onto the full spread.
    const back = fitDesignSpread({ ...s, addedTexts: [{ id: 'a', x: 0, y: (1 - band) / 2 }] }, 1.43, 2, lookup);
    expect(back.addedTexts[0].y).toBeCloseTo(0, 3);
  });
});
