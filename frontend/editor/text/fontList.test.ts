// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import {
  FAV_FONTS_KEY,
  FAV_FONTS_SEEDED_KEY,
  FAVOURITE_FONT_SEED,
  filterFontEntries,
  fontCategoryOf,
  fontEntries,
  loadStarredFonts,
  offeredFonts,
  rowWindow,
  saveStarredFonts,
  sortFontEntries,
} from './fontList';

afterEach(() => localStorage.clear());

describe('starred fonts', () => {
  it('holds the seed on the first start, and an unstarred seed font stays unstarred', () => {
    const first = loadStarredFonts();
    expect(first).toHaveLength(56);
    expect(first).toEqual(FAVOURITE_FONT_SEED);
    expect(localStorage.getItem(FAV_FONTS_SEEDED_KEY)).toBe('1');
    saveStarredFonts(first.filter((n) => n !== 'Didot'));
    expect(loadStarredFonts()).not.toContain('Didot');
    expect(loadStarredFonts()).toHaveLength(55);
  });

  it('puts the stored names before the seed once', () => {
    localStorage.setItem(FAV_FONTS_KEY, JSON.stringify(['Mine', 'Didot', 4]));
    const list = loadStarredFonts();
    expect(list.slice(0, 3)).toEqual(['Mine', 'Didot', 'Gilroy-Regular']);
    expect(list).toHaveLength(57);
  });

  it('reads a stored value that is not JSON as the seed, writing nothing', () => {
    localStorage.setItem(FAV_FONTS_KEY, '[oops');
    expect(loadStarredFonts()).toEqual(FAVOURITE_FONT_SEED);
    expect(localStorage.getItem(FAV_FONTS_KEY)).toBe('[oops');
    expect(localStorage.getItem(FAV_FONTS_SEEDED_KEY)).toBeNull();
  });
});

describe('font categories', () => {
  it.each([
    ['Great Vibes', 'hand'],
    ['Brush Script', 'hand'],
    ['Montserrat', 'sans'],
    ['Playfair Display', 'serif'],
    ['Times New Roman', 'serif'],
    ['Open Sans', 'sans'],
    ['DejaVu Serif', 'serif'],
    ['Handel Gothic', 'hand'], // the first match wins: "\bhand" matches before "gothic"
    ['Wingdings', 'other'],
  ])('%s is %s', (name, cat) => {
    expect(fontCategoryOf(name)).toBe(cat);
  });
});

const scanned = (family: string, vi = false, path = `/f/${family}.ttf`) => ({
  family,
  postscript: family.replace(/ /g, ''),
  path,
  hasVietnamese: vi,
});

describe('the offered fonts', () => {
  const index = [
    scanned('Zeta Sans'),
    scanned('Alpha Serif', true),
    scanned('Alpha Serif', false, '/f/AlphaBold.ttf'),
    scanned('Didot'),
    scanned('Loaded One'),
  ];
  const entries = fontEntries({ missing: ['Gone Font'], loaded: [{ family: 'Loaded One' }], index });

  it('lists missing, loaded and scanned fonts once each, with the first file of a family', () => {
    expect(entries.map((e) => [e.name, e.missing, e.loaded, e.path ?? null])).toEqual([
      ['Gone Font', true, false, null],
      ['Loaded One', false, true, null],
      ['Zeta Sans', false, false, '/f/Zeta Sans.ttf'],
      ['Alpha Serif', false, false, '/f/Alpha Serif.ttf'],
      ['Didot', false, false, '/f/Didot.ttf'],
    ]);
    expect(entries.find((e) => e.name === 'Alpha Serif')!.vietnamese).toBe(true);
  });

  it('sorts starred fonts by the seed, then missing fonts, then by name', () => {
    const starred = new Set(['Zeta Sans', 'Didot']);
    expect(sortFontEntries(entries, starred).map((e) => e.name)).toEqual([
      'Didot', // in the seed
      'Zeta Sans', // starred, not in the seed
      'Gone Font',
      'Alpha Serif',
      'Loaded One',
    ]);
  });

  it('keeps its list while fonts of it load, and sorts again for a family new to it or gone from it', () => {
    const names = (list: readonly { name: string }[]) => list.map((e) => e.name);
    const first = offeredFonts(index, [], ['Gone Font'], []);
    expect(names(first)).toEqual(['Gone Font', 'Alpha Serif', 'Didot', 'Loaded One', 'Zeta Sans']);
    expect(offeredFonts(index, [{ family: 'Didot' }], ['Gone Font'], [])).toBe(first);
    expect(offeredFonts(index, [{ family: 'Didot' }, { family: 'Gone Font' }], ['Gone Font'], [])).toBe(first);
    const joined = offeredFonts(index, [{ family: 'Didot' }, { family: 'Beta Hand' }], ['Gone Font'], []);
    expect(names(joined)).toEqual(['Gone Font', 'Alpha Serif', 'Beta Hand', 'Didot', 'Loaded One', 'Zeta Sans']);
    expect(offeredFonts(index, [{ family: 'Didot' }], ['Gone Font'], []).map((e) => e.name)).toEqual(names(first));
    expect(names(offeredFonts(index, [], [], ['Didot']))).toEqual(['Didot', 'Alpha Serif', 'Loaded One', 'Zeta Sans']);
  });

  it.each([
    [{ starredOnly: true, filter: 'all', query: '' }, ['Didot']],
    [{ starredOnly: false, filter: 'serif', query: '' }, ['Alpha Serif', 'Didot']],
    [{ starredOnly: false, filter: 'sans', query: '' }, ['Zeta Sans']],
    [{ starredOnly: false, filter: 'vi', query: '' }, ['Alpha Serif']],
    [{ starredOnly: false, filter: 'all', query: 'ALPHA' }, ['Alpha Serif']],
    [{ starredOnly: false, filter: 'all', query: 'o' }, ['Gone Font', 'Loaded One', 'Didot']],
  ] as const)('filters %j to %j', (q, names) => {
    expect(filterFontEntries(entries, new Set(['Didot']), q).map((e) => e.name)).toEqual(names);
  });

  // Rows of 26 px: a 320 px view holds 13 whole rows and part of a 14th.
  it.each([
    ['at the top, before the list has a size', 0, 0, 3000, { first: 0, end: 20 }],
    ['at the top', 0, 320, 3000, { first: 0, end: 20 }],
    ['scrolled to row 100', 2600, 320, 3000, { first: 94, end: 120 }],
    ['scrolled half a row further', 2613, 320, 3000, { first: 94, end: 120 }],
    ['at the end', 26 * 3000 - 320, 320, 3000, { first: 2981, end: 3000 }],
    ['over a list shorter than the view', 0, 320, 5, { first: 0, end: 5 }],
    ['over an empty list', 0, 320, 0, { first: 0, end: 0 }],
  ])('mounts the rows near the view %s', (_, top, height, total, rows) => {
    expect(rowWindow(top, height, total)).toEqual(rows);
  });
});
