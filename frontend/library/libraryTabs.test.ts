import { describe, expect, it } from 'vitest';
import {
  categoryWords,
  designCategories,
  designsOfCategory,
  libraryCategories,
  likelyIds,
  shownCategory,
  typoCategories,
} from './libraryTabs';

const items = (...cats: string[]) => cats.map((category, i) => ({ id: `i${i}`, category }));

describe('the categories of a tab', () => {
  it('lists each category once, an item without one as "khac", in the locale order', () => {
    expect(libraryCategories(items('wedding-30x30', '', 'bia-30x30', 'wedding-30x30', 'Áo dài'))).toEqual([
      'Áo dài',
      'bia-30x30',
      'khac',
      'wedding-30x30',
    ]);
  });

  it.each([
    ['a layout category begins "social" in any case', ['Social-1080', 'cuoi'], ['cuoi', 'tet']],
    ['no layout category is social', ['cuoi-30x30'], ['cuoi', 'Social', 'tet']],
    ['"social" is only inside a layout category', ['my-social'], ['cuoi', 'Social', 'tet']],
  ])('drops the typo category "Social" when %s', (_, layoutCats, expected) => {
    expect(typoCategories(items('tet', 'Social', 'cuoi'), items(...layoutCats))).toEqual(expected);
  });

  it('offers 25x35 and 30x30 first in the template tab, then other sizes, "other" last', () => {
    const designs = [
      { kind: 'album', size: '20x20' },
      { kind: 'album', size: null },
      { kind: '', size: '1080x1080px' },
      { kind: 'album', size: '30x30' },
      { kind: 'typo', size: '15x15' },
    ];
    expect(designCategories(designs)).toEqual(['25x35', '30x30', '1080x1080px', '20x20', 'other']);
    expect(designCategories([])).toEqual(['25x35', '30x30']);
  });

  it('lists the album templates of a size before the page templates, each in list order', () => {
    const designs = [
      { name: 'p1', kind: 'page', size: '30x30' },
      { name: 'a1', kind: 'album', size: '30x30' },
      { name: 'a2', kind: 'album', size: '25x35' },
      { name: 'a3', kind: '', size: '30x30' },
      { name: 't', kind: 'typo', size: '30x30' },
    ];
    expect(designsOfCategory(designs, '30x30').map((d) => d.name)).toEqual(['a1', 'a3', 'p1']);
  });
});

describe('the category shown', () => {
  const cats = ['cuoi-25x35', 'bia-30x30', 'cuoi-30x30', 'Cover-30x30', 'social-story'];
  it.each([
    ['the chosen one while the tab has it', 'cuoi-25x35', { size: '30x30', onCover: true }, 'cuoi-25x35'],
    ['the first without an album size', null, { size: null, onCover: false }, 'cuoi-25x35'],
    ['a chosen one the tab lacks falls back', 'gone', { size: null, onCover: false }, 'cuoi-25x35'],
    ['the first cover category of the size on a cover', null, { size: '30x30', onCover: true }, 'bia-30x30'],
    ['the first page category of the size elsewhere', null, { size: '30x30', onCover: false }, 'cuoi-30x30'],
    ['a social category for a pixel size', null, { size: '1080x1350px', onCover: false }, 'social-story'],
    ['the first when nothing has the size', null, { size: '20x20', onCover: false }, 'cuoi-25x35'],
  ])('is %s', (_, chosen, album, expected) => {
    expect(shownCategory(cats, chosen, album)).toBe(expected);
  });

  it('is any category of the size on a cover when the size has no cover category', () => {
    expect(shownCategory(['a-25x35', 'b-30x30'], null, { size: '30x30', onCover: true })).toBe('b-30x30');
  });

  it('is none without categories', () => {
    expect(shownCategory([], null, { size: '30x30', onCover: false })).toBeNull();
  });
});

describe('category labels', () => {
  it.each([
    ['layout-25x35', 'Layout 25x35'],
    ['COVER__30x30', 'Cover 30x30'],
    ['đám-cưới', 'Đám Cưới'],
    ['khac', 'Khac'],
  ])('%j reads %j', (cat, label) => {
    expect(categoryWords(cat)).toBe(label);
  });
});

describe('the ids fetched ahead', () => {
  it('asks for the favourites of the tab in list order, then the first four shown, each once', () => {
    const tab = Array.from({ length: 20 }, (_, i) => ({ id: `l${i}` }));
    const favourites = ['l9', 'gone', ...tab.map((t) => t.id).reverse()];
    const ids = likelyIds(tab, [{ id: 'l0' }, { id: 'l15' }, { id: 'l16' }, { id: 'l17' }, { id: 'l18' }], favourites);
    expect(ids).toEqual([...tab.slice(0, 12).map((t) => t.id), 'l15', 'l16', 'l17']);
  });
});
