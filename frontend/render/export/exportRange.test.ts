import { describe, expect, it } from 'vitest';
import { testSpread } from '../../album/testSpreads';
import { exportList, parseSpreadRange } from './exportRange';

describe('parseSpreadRange', () => {
  it.each([
    ['1,2,5-7', [1, 2, 5, 6, 7]],
    ['3-99', [3, 4, 5, 6, 7, 8, 9, 10]],
    ['7-3', null],
    ['0', null],
    ['11', null],
    ['1,a', null],
    ['', null],
    [' , ,', null],
    ['2, 2 ,1-2', [1, 2]],
    ['4 - 6', [4, 5, 6]],
    ['-2', null],
    ['+3', null],
    ['1.5', null],
    ['2-3-4', null],
    ['10', [10]],
    ['0-2', null],
  ])('%j with max 10 gives %j', (text, want) => {
    expect(parseSpreadRange(text, 10)).toEqual(want);
  });

  it('refuses every range of an album without other spreads', () => {
    expect(parseSpreadRange('1', 0)).toBeNull();
  });
});

describe('exportList', () => {
  const cover = testSpread('c', { isCover: true });
  const album = [cover, ...Array.from({ length: 12 }, (_, i) => testSpread(`s${i + 1}`))];
  const labels = (list: ReturnType<typeof exportList>) => list?.map((e) => `${e.label}:${e.spread.id}`) ?? null;

  it.each([
    [{ mode: 'range', rangeText: '3,1', includeCover: true }, ['Bia:c', '01:s1', '03:s3']],
    [{ mode: 'range', rangeText: '5-3', includeCover: true }, null],
    [{ mode: 'range', rangeText: '', includeCover: true }, null],
    [{ mode: 'range', rangeText: '12', includeCover: false }, ['12:s12']],
  ] as const)('%j labels %j', (choice, want) => {
    expect(labels(exportList(album, choice))).toEqual(want);
  });

  it('numbers only the spreads that are not the cover, wherever the cover sits', () => {
    const list = exportList([testSpread('a'), testSpread('k', { isCover: true }), testSpread('b')], {
      mode: 'all',
      rangeText: '',
      includeCover: true,
    });
    expect(labels(list)).toEqual(['Bia:k', '01:a', '02:b']);
  });

  it('gives an empty list for "no cover" on an album that has only a cover', () => {
    expect(exportList([cover], { mode: 'all', rangeText: '', includeCover: false })).toEqual([]);
  });

  it('writes numbers of three digits as they are', () => {
    const many = Array.from({ length: 100 }, (_, i) => testSpread(`m${i}`));
    expect(exportList(many, { mode: 'range', rangeText: '9,100', includeCover: true })?.map((e) => e.label)).toEqual([
      '09',
      '100',
    ]);
  });
});
