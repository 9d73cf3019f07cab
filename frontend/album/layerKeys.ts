// The layers of a spread by their keys: which keys a spread has, their paint
// order, and renaming keys in every list and map that holds them.
import type { LayerGroup, Spread } from './model';
import { slotTotalOf } from './spreadActions';
import { orderKeys, tplGeomOf, zKeysOf } from './spreads';
import type { TemplateText } from './templateTypes';

// Indices of the extra frames: overrides at or above the template's slot count.
export function extraFrameIndices(spread: Spread, slotCount: number): number[] {
  return Object.keys(spread.slotRects ?? {})
    .map(Number)
    .filter((i) => Number.isInteger(i) && i >= slotCount)
    .sort((a, b) => a - b);
}

export type LayerRef =
  | { kind: 's'; index: number }
  | { kind: 't'; index: number }
  | { kind: 'a'; id: string }
  | { kind: 'y'; id: string }
  | { kind: 'e'; id: string };

// A layer key taken apart; none for a text that is not one.
// The spread's background, which the layers panel lists (and names) like a layer.
export const BACKGROUND_LAYER_KEY = '__bg__';

export function parseLayerKey(key: unknown): LayerRef | null {
  if (typeof key !== 'string' || key.length < 2) return null;
  const kind = key[0];
  const rest = key.slice(1);
  if (kind === 's' || kind === 't') return /^\d+$/.test(rest) ? ({ kind, index: Number(rest) } as LayerRef) : null;
  if (kind === 'a' || kind === 'y' || kind === 'e') return { kind, id: rest } as LayerRef;
  return null;
}

export const templateTextsOf = (spread: Spread, size: string | null): readonly TemplateText[] =>
  tplGeomOf(spread, size)?.texts ?? [];

// Every layer of the spread in its default paint order, bottom first.
export const layerKeysOf = (spread: Spread, size: string | null): string[] =>
  zKeysOf(spread, slotTotalOf(spread), templateTextsOf(spread, size).length);

// The order the spread is painted in: its stored order, completed with the layers it does not know.
export const effectiveOrder = (spread: Spread, size: string | null): string[] =>
  orderKeys(spread.zOrder, layerKeysOf(spread, size));

// The given keys that are layers of the spread, once each, in the order given.
export function keysOfSpread(spread: Spread, size: string | null, keys: readonly unknown[]): string[] {
  const known = new Set(layerKeysOf(spread, size));
  return [...new Set(keys.filter((k): k is string => typeof k === 'string' && known.has(k)))];
}

export type OrderMove = 'front' | 'back' | 'forward' | 'backward';

export function moveInOrder(order: readonly string[], key: string, where: OrderMove | string): string[] {
  const from = order.indexOf(key);
  const rest = order.filter((k) => k !== key);
  if (where === 'front') return [...rest, key];
  if (where === 'back') return [key, ...rest];
  const at = where === 'forward' ? Math.min(from + 1, rest.length) : Math.max(from - 1, 0);
  rest.splice(at, 0, key);
  return rest;
}

// The selected keys one place up (forward) or down (backward) together: each
// passes the unselected layer next to it, and a selected layer already at the
// top or bottom, or against one that cannot move, stays.
export function moveKeysInOrder(
  order: readonly string[],
  keys: readonly string[],
  where: 'forward' | 'backward',
): string[] {
  const moving = new Set(keys);
  const out = [...order];
  const step = where === 'forward' ? 1 : -1;
  const start = where === 'forward' ? out.length - 1 : 0;
  for (let i = start; i >= 0 && i < out.length; i -= step) {
    const j = i + step;
    if (moving.has(out[i]) && j >= 0 && j < out.length && !moving.has(out[j])) [out[i], out[j]] = [out[j], out[i]];
  }
  return out;
}

export const sameList = (a: readonly unknown[] | undefined, b: readonly unknown[] | undefined) =>
  (a ?? []).length === (b ?? []).length && (a ?? []).every((v, i) => v === b?.[i]);

type Rename = (key: string) => string | null;
// Renames as a function, or as a map of the keys that change (null drops a key).
export type KeyRenames = Rename | ReadonlyMap<string, string | null>;

const asRename = (renames: KeyRenames): Rename =>
  typeof renames === 'function' ? renames : (key) => (renames.has(key) ? renames.get(key)! : key);

function renameList(list: string[] | undefined, rename: Rename): string[] | undefined {
  if (!list) return list;
  const out = list.map(rename).filter((k): k is string => k !== null);
  return sameList(out, list) ? list : out;
}

function renameMap<V>(map: Record<string, V> | undefined, rename: Rename): Record<string, V> | undefined {
  if (!map) return map;
  const entries = Object.entries(map);
  if (entries.every(([k]) => rename(k) === k)) return map;
  const out: Record<string, V> = {};
  for (const [k, v] of entries) {
    const to = rename(k);
    if (to !== null) out[to] = v;
  }
  return Object.keys(out).length ? out : undefined;
}

function renameGroups(groups: LayerGroup[] | undefined, rename: Rename): LayerGroup[] | undefined {
  if (!groups) return groups;
  let changed = false;
  const out: LayerGroup[] = [];
  for (const g of groups) {
    const keys = renameList(g.keys, rename)!;
    if (keys !== g.keys) changed = true;
    if (keys.length) out.push(keys === g.keys ? g : { ...g, keys });
  }
  return changed ? out : groups;
}

const MAP_FIELDS = ['blend', 'layerNames', 'layerColors', 'locks'] as const;

// Keys renamed (or dropped, for null) in the paint order, the hidden list, the
// groups (a group left without keys goes) and every per-key map. The fields
// that do not change stay the same objects, so locks that were not renamed
// still guard their layers.
export function renameLayerKeys(spread: Spread, renames: KeyRenames): Spread {
  const rename = asRename(renames);
  const next: Spread = { ...spread };
  let changed = false;
  const put = <K extends keyof Spread>(field: K, value: Spread[K]) => {
    if (value === spread[field]) return;
    changed = true;
    if (value === undefined) delete next[field];
    else next[field] = value;
  };
  put('zOrder', renameList(spread.zOrder, rename));
  put('hidden', renameList(spread.hidden, rename));
  const groups = renameGroups(spread.groups, rename);
  put('groups', groups && groups.length === 0 ? undefined : groups);
  for (const field of MAP_FIELDS) put(field, renameMap(spread[field] as Record<string, never> | undefined, rename));
  return changed ? next : spread;
}
