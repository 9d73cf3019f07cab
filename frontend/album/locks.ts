import type { AddedText, ElementRef, LayerLock, LockFlag, Spread, TextEdit, TypoRef } from './model';

// Geometry and content fields per layer kind, for restoring locked layers.
const textGeometryKeys = ['x', 'y', 'rotDeg', 'scaleX', 'scaleY', 'sizeFrac', 'boxW'] as const;
const templateOffsetKeys = ['dx', 'dy', 'rotDeg', 'scaleX', 'scaleY', 'sizeScale'] as const;
const typoGeometryKeys = ['x', 'y', 'w', 'rotDeg', 'scaleX', 'scaleY'] as const;
const elementGeometryKeys = ['x', 'y', 'w', 'ratioWH', 'rotDeg', 'scaleX', 'scaleY'] as const;
const elementContentKeys = ['vector', 'elementId', 'src', 'srcPath'] as const;

const lockOf = (spread: Pick<Spread, 'locks'> | null | undefined, key: string): LayerLock | undefined =>
  spread?.locks?.[key];

export const isPositionLocked = (spread: Pick<Spread, 'locks'> | null | undefined, key: string) => {
  const l = lockOf(spread, key);
  return !!(l?.position || l?.all);
};

export const isContentLocked = (spread: Pick<Spread, 'locks'> | null | undefined, key: string) => {
  const l = lockOf(spread, key);
  return !!(l?.content || l?.all);
};

// A new locks map; records left without a flag go, and an empty map is absent.
export function setLayerLocks(
  locks: Readonly<Record<string, LayerLock>> | undefined,
  keys: readonly string[],
  flag: LockFlag,
  on: boolean,
): Record<string, LayerLock> | undefined {
  const next: Record<string, LayerLock> = { ...locks };
  for (const key of keys) {
    const record: LayerLock = { ...next[key] };
    if (on) record[flag] = true;
    else delete record[flag];
    if (record.position || record.content || record.all) next[key] = record;
    else delete next[key];
  }
  return Object.keys(next).length ? next : undefined;
}

type Fields = Record<string, unknown>;

// Copies the listed fields of `from` onto `onto`; a field `from` lacks is removed.
function copyFields<T extends object>(onto: T, from: object, keys: readonly string[]): T {
  const out = { ...onto } as Fields;
  for (const k of keys) {
    if (k in from && (from as Fields)[k] !== undefined) out[k] = (from as Fields)[k];
    else delete out[k];
  }
  return out as T;
}

// Every field but the listed ones (and the id) taken from `from`.
function copyAllBut<T extends object>(onto: T, from: object, keep: readonly string[]): T {
  const keepSet = new Set([...keep, 'id']);
  const out: Fields = {};
  for (const [k, v] of Object.entries(onto)) if (keepSet.has(k)) out[k] = v;
  for (const [k, v] of Object.entries(from)) if (!keepSet.has(k)) out[k] = v;
  return out as T;
}

function withEntry<V>(
  map: Readonly<Record<number, V>> | undefined,
  index: number,
  value: V | undefined,
): Record<number, V> {
  const out: Record<number, V> = { ...map };
  if (value === undefined) delete out[index];
  else out[index] = value;
  return out;
}

type ItemList = 'addedTexts' | 'typos' | 'elements';
const ITEM_KINDS: Record<
  string,
  { list: ItemList; geometry: readonly string[]; content: (o: object, p: object) => object }
> = {
  a: { list: 'addedTexts', geometry: textGeometryKeys, content: (o, p) => copyAllBut(o, p, textGeometryKeys) },
  y: { list: 'typos', geometry: typoGeometryKeys, content: (o, p) => copyAllBut(o, p, typoGeometryKeys) },
  e: { list: 'elements', geometry: elementGeometryKeys, content: (o, p) => copyFields(o, p, elementContentKeys) },
};

// The new spread with its locked layers given their old values back. Changing
// the locks themselves, or the template, is never undone here.
export function restoreLockedLayers(prev: Spread, next: Spread): Spread {
  if (!prev.locks || next.locks !== prev.locks || (prev.templateId ?? '') !== (next.templateId ?? '')) return next;
  let out = next;
  const edit = (patch: Partial<Spread>) => (out = { ...out, ...patch });

  for (const [key, lock] of Object.entries(prev.locks)) {
    const pos = !!(lock.position || lock.all);
    const con = !!(lock.content || lock.all);
    const all = !!lock.all;
    const kind = key[0];
    const rest = key.slice(1);

    if (kind === 's' && /^\d+$/.test(rest)) {
      const i = Number(rest);
      if (pos && prev.slotRects?.[i] !== out.slotRects?.[i])
        edit({ slotRects: withEntry(out.slotRects, i, prev.slotRects?.[i]) });
      if (con && (prev.imageIds[i] ?? '') !== (out.imageIds[i] ?? '')) {
        const ids = [...out.imageIds];
        while (ids.length < i) ids.push('');
        ids[i] = prev.imageIds[i] ?? '';
        edit({ imageIds: ids });
      }
      if (con && prev.transforms?.[i] !== out.transforms?.[i])
        edit({ transforms: withEntry(out.transforms, i, prev.transforms?.[i]) });
      if (all && !(prev.deletedSlots ?? []).includes(i) && (out.deletedSlots ?? []).includes(i)) {
        edit({ deletedSlots: (out.deletedSlots ?? []).filter((d) => d !== i) });
      }
      continue;
    }

    if (kind === 't' && /^\d+$/.test(rest)) {
      const i = Number(rest);
      const before = prev.textEdits?.[i];
      const after = out.textEdits?.[i];
      if (before === after) continue;
      let restored: TextEdit;
      if (all) restored = { ...before };
      else {
        restored = { ...after };
        if (pos) restored = copyFields(restored, before ?? {}, templateOffsetKeys);
        if (con) restored = copyAllBut(restored, before ?? {}, templateOffsetKeys);
      }
      const empty = Object.values(restored).every((v) => v === undefined);
      edit({ textEdits: withEntry(out.textEdits, i, empty ? undefined : restored) });
      continue;
    }

    const itemKind = ITEM_KINDS[kind];
    if (!itemKind) continue;
    const prevList = (prev[itemKind.list] ?? []) as (AddedText | TypoRef | ElementRef)[];
    const nextList = (out[itemKind.list] ?? []) as (AddedText | TypoRef | ElementRef)[];
    const at = prevList.findIndex((item) => item.id === rest);
    if (at < 0) continue;
    const before = prevList[at];
    const nowAt = nextList.findIndex((item) => item.id === rest);
    if (nowAt < 0) {
      if (!all) continue;
      const list = [...nextList];
      list.splice(Math.min(at, list.length), 0, before);
      edit({ [itemKind.list]: list } as Partial<Spread>);
      continue;
    }
    const after = nextList[nowAt];
    if (after === before) continue;
    let restored: object = after;
    if (all) restored = before;
    else {
      if (pos) restored = copyFields(restored, before, itemKind.geometry);
      if (con) restored = itemKind.content(restored, before);
    }
    if (restored === after) continue;
    const list = [...nextList];
    list[nowAt] = restored as never;
    edit({ [itemKind.list]: list } as Partial<Spread>);
  }
  return out;
}
