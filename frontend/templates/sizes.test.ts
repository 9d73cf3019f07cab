import { describe, expect, it } from 'vitest';
import { nativeCropCost, slotCoverage, worstSlotCrop } from './costs';
import type { Template } from './model';
import { categorySize, isSinglePageSize, parseSizeCm, parseSizePx, sizeFits, spreadCmFor } from './sizes';

describe('size parsing', () => {
  it.each([
    ['1080x1350px', { w: 1080, h: 1350 }, { w: 28.575, h: 35.71875 }, true],
    ['800X600PX', { w: 800, h: 600 }, { w: 800 / (96 / 2.54), h: 600 / (96 / 2.54) }, true],
    [' 30x30 ', null, { w: 30, h: 30 }, false],
    ['25.5x35', null, { w: 25.5, h: 35 }, false],
    ['30X30', null, null, false],
    ['0x30', null, null, false],
    ['0x10px', null, null, true],
    ['30x', null, null, false],
    ['', null, null, false],
  ])('%j', (size, px, cm, single) => {
    expect(parseSizePx(size)).toEqual(px);
    const parsed = parseSizeCm(size);
    if (cm === null) expect(parsed).toBeNull();
    else {
      expect(parsed!.w).toBeCloseTo(cm.w, 10);
      expect(parsed!.h).toBeCloseTo(cm.h, 10);
    }
    expect(isSinglePageSize(size)).toBe(single);
  });

  it.each([
    [0.7, '25x35', { w: 25, h: 35 }],
    [2, '25x35', { w: 50, h: 35 }],
    [0, '30x30', { w: 60, h: 30 }],
    [2, 'nonsense', null],
  ])('spreadCmFor ratio %d on %s', (ratioWH, size, expected) => {
    expect(spreadCmFor({ ratioWH }, size)).toEqual(expected);
  });

  it('treats a pixel size as one page whatever the template', () => {
    const page = spreadCmFor({ ratioWH: 2 }, '1080x1080px')!;
    expect(page.w).toBeCloseTo(page.h, 10);
  });
});

describe('categories and fitting', () => {
  it.each([
    ['Cưới 30x30', '30x30'],
    ['Album 25 × 35 mới', '25x35'],
    ['IG 1080X1350PX dọc', '1080x1350px'],
    ['  Social stories', 'social'],
    ['cover', null],
    ['9x9', null],
  ])('categorySize(%j) = %j', (category, size) => {
    expect(categorySize(category)).toBe(size);
  });

  it.each([
    ['*', '30x30', true],
    ['', '30x30', true],
    ['30x30', '', true],
    ['30x30', '30x30', true],
    ['30x30', '25x35', false],
    ['social', '1080x1350px', true],
    ['social', '30x30', false],
    ['1080x1350px', '1080x1080px', false],
  ])('sizeFits(%j, %j) = %j', (template, album, fits) => {
    expect(sizeFits(template, album)).toBe(fits);
  });
});

describe('crop costs', () => {
  const template = (frames: [number, number][]): Template => ({
    id: 't',
    size: '*',
    name: 't',
    ratioWH: 2,
    texts: [],
    slotCount: frames.length,
    slots: frames.map(([w, h]) => ({ x: 0, y: 0, w, h, ratioWH: 1 })),
  });

  it('measures frames against the spread aspect of the album size', () => {
    // On 30x30 (spread 2:1) a frame 0.25 wide and 0.75 high is 2:3, a photo aspect exactly.
    const portrait = template([[0.25, 0.75]]);
    expect(nativeCropCost(portrait, '30x30')).toBeCloseTo(0, 10);
    expect(worstSlotCrop(portrait, '30x30')).toBeCloseTo(0, 10);
    // A square frame is ln(4/3) away from its nearest photo aspects.
    const square = template([[0.25, 0.5]]);
    expect(nativeCropCost(square, '30x30')).toBeCloseTo(Math.log(4 / 3), 10);
  });

  it('pairs sorted aspects when as many photos as slots are given', () => {
    const pair = template([
      [0.25, 0.75],
      [0.5, 0.5],
    ]); // 2:3 and 2:1
    expect(nativeCropCost(pair, '30x30', [2, 2 / 3])).toBeCloseTo(0, 10);
    expect(worstSlotCrop(pair, '30x30', [1, 1])).toBeCloseTo(Math.log(2), 10);
    expect(nativeCropCost(template([]), '30x30')).toBe(0);
    expect(slotCoverage(pair)).toBeCloseTo(0.25 * 0.75 + 0.25, 10);
  });
});
