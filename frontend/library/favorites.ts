// The user's favourite library items: layouts, typos and elements in one list of ids,
// newest first, kept in the page's storage. The list is read once, when this module loads.
import { create } from 'zustand';
import { readStoredJson, writeStoredJson } from '../shared/pageStorage';

const FAVORITES_KEY = 'folioforge2.favorites';

function readFavorites(): string[] {
  const stored = readStoredJson(FAVORITES_KEY);
  return Array.isArray(stored) ? stored.filter((id): id is string => typeof id === 'string') : [];
}

interface FavoritesState {
  ids: string[];
  /** Removes a favourite, or puts a new one first; the list is stored again. */
  toggle(id: string): void;
}

export const useFavorites = create<FavoritesState>()((set, get) => ({
  ids: readFavorites(),
  toggle: (id) => {
    const { ids } = get();
    const next = ids.includes(id) ? ids.filter((other) => other !== id) : [id, ...ids];
    // A storage that refuses the list only costs the favourites of the next start.
    writeStoredJson(FAVORITES_KEY, next);
    set({ ids: next });
  },
}));

/** The favourites among the items first, in the favourites' order, then the others as they were. */
export function orderFavoritesFirst<T>(
  items: readonly T[],
  idOf: (item: T) => string,
  favorites: readonly string[],
): readonly T[] {
  if (favorites.length === 0) return items;
  const rank = new Map(favorites.map((id, i) => [id, i] as const));
  const first: [number, T][] = [];
  const rest: T[] = [];
  for (const item of items) {
    const place = rank.get(idOf(item));
    if (place === undefined) rest.push(item);
    else first.push([place, item]);
  }
  if (first.length === 0) return items;
  first.sort((a, b) => a[0] - b[0]);
  return [...first.map(([, item]) => item), ...rest];
}
