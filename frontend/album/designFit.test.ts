import { describe, expect, it } from 'vitest';
import { loadDesignFit, type Template } from '../templates';
import type { Spread } from './model';
import { testAddedText, testSpread } from './testSpreads';

// Album spreads re-fitted by the design module, as the saved-template code hands them over.
const spread = (over: Partial<Spread> = {}): Spread => testSpread('old', { templateId: 't3', ...over });
const text = (x: number, y: number, over = {}) => testAddedText('a', { x, y, ...over });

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
    const s = spread({ templateId: 'plain', addedTexts: [text(0, 0)] });
    expect(fitDesignSpread(s, from, to, lookup)).toBe(s);
  });

  it('letterboxes a plain design and pins its slots', () => {
    const s = spread({
      templateId: 'plain',
      deletedSlots: [1],
      slotRects: { 3: { x: 0.1, y: 0.2, w: 0.2, h: 0.4, rotDeg: 5 }, 4: { rotDeg: 9 } },
      textEdits: { 0: { dx: 0.1, dy: 0.2, color: 'red' } },
      addedTexts: [
        text(0.3, 0, {
          sizeFrac: 0.05,
          boxW: 0.4,
          runs: [
            { text: 'a', sizeFrac: 0.1 },
            { text: 'b', sizeFrac: 0 },
          ],
        }),
      ],
      typos: [{ id: 'y', typoId: 'vn/1', x: 0.5, y: 1, w: 0.2, color: null }],
      elements: [{ id: 'e', elementId: 'x', x: 0, y: 0.5, w: 0.1, opacity: 1 }],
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
    const s = spread({ templateId: 'designed', addedTexts: [text(0, 0)] });
    // The template's own shape is the old page's: only the new page letterboxes.
    const fitted = fitDesignSpread(s, 2, 1.43, lookup);
    expect(fitted.addedTexts[0].y).toBeCloseTo((1 - band) / 2, 3);
    expect(fitted.slotRects).toBeUndefined();
    // Back from a tall page: the old letterbox maps onto the full spread.
    const back = fitDesignSpread({ ...s, addedTexts: [text(0, (1 - band) / 2)] }, 1.43, 2, lookup);
    expect(back.addedTexts[0].y).toBeCloseTo(0, 3);
  });
});
