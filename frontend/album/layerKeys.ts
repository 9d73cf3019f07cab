// Layer keys of a spread: its effective paint order, and renaming keys in
// every place a spread names them.
import type { Spread } from './model';
import { slotCountOf, templateOf } from './spreadActions';
import { orderKeys, tplGeomOf, zKeysOf } from './spreads';

// Indices of the extra frames: overrides at or above the template's slot count.
export function extraFrameIndices(spread: Spread, slotCount: number): number[] {
  return Object.keys(spread.slotRects ?? {})
    .map(Number)
    .filter((i) => Number.isInteger(i) && i >= slotCount)
    .sort((a, b) => a - b);
}

// The stored paint order over the default one: layers it does not know yet
// are painted above it.
export function effectiveOrder(spread: Spread, size: string | null): string[] {
  const n = slotCountOf(templateOf(spread));
  const texts = tplGeomOf(spread, size)?.texts?.length ?? 0;
  return orderKeys(spread.zOrder, zKeysOf(spread, n + extraFrameIndices(spread, n).length, texts));
}

export type KeyRenames = ReadonlyMap<string, string | null>;

const renamed = (renames: KeyRenames, key: string) => (renames.has(key) ? renames.get(key)! : key);

function renameList(list: string[] | undefined, renames: KeyRenames): string[] | undefined {
  if (!list?.some((k) => renames.has(k))) return list;
  return list.flatMap((k) => {
    const to = renamed(renames, k);
    return to === null ? [] : [to];
  });
}

function renameMap<V>(map: Record<string, V> | undefined, renames: KeyRenames): Record<string, V> | undefined {
  if (!map || !Object.keys(map).some((k) => renames.has(k))) return map;
  const out: Record<string, V> = {};
  // All keys at once, so a key renamed onto one that moves away never collides.
  for (const [k, v] of Object.entries(map)) {
    const to = renamed(renames, k);
    if (to !== null) out[to] = v;
  }
  return Object.keys(out).length ? out : undefined;
}

// Each key of the map renamed (or dropped, for null) in the paint order, the
// hidden list, the groups and the maps of blend modes, names, colour tags and
// locks. Fields without such a key stay the same objects.
export function renameLayerKeys(spread: Spread, renames: KeyRenames): Spread {
  const next: Spread = { ...spread };
  const lists = ['zOrder', 'hidden'] as const;
  for (const field of lists) {
    const list = renameList(spread[field], renames);
    if (list !== spread[field]) next[field] = list;
  }
  if (spread.groups?.some((g) => g.keys.some((k) => renames.has(k)))) {
    next.groups = spread.groups.map((g) => {
      const keys = renameList(g.keys, renames)!;
      return keys === g.keys ? g : { ...g, keys };
    });
  }
  next.blend = renameMap(spread.blend, renames);
  next.layerNames = renameMap(spread.layerNames, renames);
  next.layerColors = renameMap(spread.layerColors, renames);
  next.locks = renameMap(spread.locks, renames);
  for (const field of ['blend', 'layerNames', 'layerColors', 'locks'] as const) {
    if (next[field] === undefined) delete next[field];
  }
  const changed = (Object.keys(next) as (keyof Spread)[]).some((k) => next[k] !== spread[k]);
  return changed ? next : spread;
}
