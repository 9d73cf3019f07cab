// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from 'vitest';

const KEY = 'folioforge2.favorites';

// The list is read when the module loads: each case loads it afresh over what is stored.
async function loadWith(stored: string | null) {
  vi.resetModules();
  localStorage.clear();
  if (stored !== null) localStorage.setItem(KEY, stored);
  return import('./favorites');
}

beforeEach(() => {
  vi.restoreAllMocks();
});

describe('stored favourites', () => {
  it.each([
    ['nothing stored', null, []],
    ['a list', '["b","a"]', ['b', 'a']],
    ['entries that are not ids', '["a", 3, null, {"id": "x"}, "c"]', ['a', 'c']],
    ['no list', '{"a": 1}', []],
    ['text that is not JSON', '["a",', []],
  ])('%s → %j', async (_, stored, ids) => {
    const { useFavorites } = await loadWith(stored);
    expect(useFavorites.getState().ids).toEqual(ids);
  });

  it('are read once and written whole on every toggle', async () => {
    const { useFavorites } = await loadWith('["a"]');
    const read = vi.spyOn(Storage.prototype, 'getItem');
    const written = vi.spyOn(Storage.prototype, 'setItem');
    const { toggle } = useFavorites.getState();
    toggle('b');
    expect(useFavorites.getState().ids).toEqual(['b', 'a']);
    toggle('a');
    expect(useFavorites.getState().ids).toEqual(['b']);
    // The store never goes back to the storage for the list.
    expect(read).not.toHaveBeenCalled();
    expect(written.mock.calls).toEqual([
      [KEY, '["b","a"]'],
      [KEY, '["b"]'],
    ]);
  });

  it.each([
    ['an absent id twice leaves the list as it was', ['a', 'b'], 'c', ['a', 'b']],
    ['a present id twice moves it to the front', ['a', 'b'], 'b', ['b', 'a']],
  ])('toggling %s', async (_, start, id, end) => {
    const { useFavorites } = await loadWith(JSON.stringify(start));
    useFavorites.getState().toggle(id);
    useFavorites.getState().toggle(id);
    expect(useFavorites.getState().ids).toEqual(end);
  });

  it('change in memory when the storage refuses the list', async () => {
    const { useFavorites } = await loadWith('[]');
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('QuotaExceededError');
    });
    useFavorites.getState().toggle('a');
    expect(useFavorites.getState().ids).toEqual(['a']);
  });
});

describe('orderFavoritesFirst', () => {
  const items = ['a', 'b', 'c', 'd'].map((id) => ({ id }));
  const order = async (favorites: string[]) => {
    const { orderFavoritesFirst } = await import('./favorites');
    return orderFavoritesFirst(items, (item) => item.id, favorites);
  };

  it.each([
    [
      ['c', 'a'],
      ['c', 'a', 'b', 'd'],
    ],
    [['d'], ['d', 'a', 'b', 'c']],
    [
      ['gone', 'b'],
      ['b', 'a', 'c', 'd'],
    ],
  ])('favourites %j order the items as %j', async (favorites, ids) => {
    expect((await order(favorites)).map((item) => item.id)).toEqual(ids);
  });

  it.each([[[]], [['gone']]])('gives the list itself when %j names none of its items', async (favorites) => {
    expect(await order(favorites)).toBe(items);
  });
});
