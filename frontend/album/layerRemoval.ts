// Taking single layers off a spread, by kind. Each answers the new spread, or
// null when there is nothing to remove. Locked layers are the update rules'
// business, except where a removal renames the locks themselves (below).
import { slotKey, type SlotTransform, type Spread } from './model';
import { renameLayerKeys, templateTextsOf, parseLayerKey } from './layerKeys';
import { slotCountOf, templateOf } from './spreadActions';

const templateSlotCount = (spread: Spread) => slotCountOf(templateOf(spread));

// A template slot is kept as a deleted slot, without its photo and transform.
export function withoutTemplateSlot(spread: Spread, index: number): Spread | null {
  if (!Number.isInteger(index) || index < 0 || index >= templateSlotCount(spread)) return null;
  const deleted = spread.deletedSlots ?? [];
  if (deleted.includes(index) && !spread.imageIds[index] && !spread.transforms[index]) return null;
  const imageIds = spread.imageIds.slice();
  if (index < imageIds.length) imageIds[index] = '';
  const transforms = { ...spread.transforms };
  delete transforms[index];
  return { ...spread, imageIds, transforms, deletedSlots: deleted.includes(index) ? deleted : [...deleted, index] };
}

// An extra frame goes, and the frames after it move down one index with their
// photo, transform and every per-key record. A frame locked as a whole stays:
// renumbering rewrites the locks, so the update rules could not put it back.
export function withoutExtraFrame(spread: Spread, index: number): Spread | null {
  const n = templateSlotCount(spread);
  if (!Number.isInteger(index) || index < n || !spread.slotRects?.[index]) return null;
  if (spread.locks?.[slotKey(index)]?.all) return null;
  const extras = Object.keys(spread.slotRects)
    .map(Number)
    .filter((i) => Number.isInteger(i) && i >= n && i !== index)
    .sort((a, b) => a - b);
  const renumbered = new Map(extras.map((old, k) => [old, n + k]));
  const slotRects: Spread['slotRects'] = {};
  const transforms: Record<number, SlotTransform> = {};
  for (const [k, rect] of Object.entries(spread.slotRects)) if (Number(k) < n) slotRects[Number(k)] = rect;
  for (const [k, t] of Object.entries(spread.transforms)) if (Number(k) < n) transforms[Number(k)] = t;
  const imageIds = spread.imageIds.slice(0, n);
  while (imageIds.length < n) imageIds.push('');
  for (const [old, now] of renumbered) {
    slotRects[now] = spread.slotRects[old];
    if (spread.transforms[old]) transforms[now] = spread.transforms[old];
    imageIds.push(spread.imageIds[old] ?? '');
  }
  const moved = renameLayerKeys(spread, (key) => {
    const ref = parseLayerKey(key);
    if (ref?.kind !== 's' || ref.index < n) return key;
    if (ref.index === index) return null;
    const now = renumbered.get(ref.index);
    return now === undefined ? key : slotKey(now);
  });
  return { ...moved, slotRects, transforms, imageIds };
}

function withoutTemplateText(spread: Spread, size: string | null, index: number): Spread | null {
  if (!Number.isInteger(index) || !templateTextsOf(spread, size)[index]) return null;
  const edit = spread.textEdits[index];
  if (edit?.deleted) return null;
  return { ...spread, textEdits: { ...spread.textEdits, [index]: { ...edit, deleted: true } } };
}

type ItemList = 'addedTexts' | 'typos' | 'elements';

function withoutItem(spread: Spread, list: ItemList, id: string): Spread | null {
  const items: readonly { id: string }[] = spread[list] ?? [];
  if (!items.some((item) => item.id === id)) return null;
  return { ...spread, [list]: items.filter((item) => item.id !== id) };
}

const ITEM_LISTS = { a: 'addedTexts', y: 'typos', e: 'elements' } as const;

// The selection each removal clears, as the single-layer actions do.
const CLEARED = {
  s: { selectedSlot: null },
  t: { selectedText: null },
  a: { selectedText: null },
  y: { selectedTypo: null },
  e: { selectedElement: null },
} as const;

// One layer removed by its key: template slots are marked deleted, extra
// frames taken out and the later ones renumbered.
export function withoutLayer(
  spread: Spread,
  size: string | null,
  key: string,
): { spread: Spread; cleared: object } | null {
  const ref = parseLayerKey(key);
  if (!ref) return null;
  let next: Spread | null;
  if (ref.kind === 's')
    next =
      ref.index < templateSlotCount(spread)
        ? withoutTemplateSlot(spread, ref.index)
        : withoutExtraFrame(spread, ref.index);
  else if (ref.kind === 't') next = withoutTemplateText(spread, size, ref.index);
  else next = withoutItem(spread, ITEM_LISTS[ref.kind], ref.id);
  return next ? { spread: next, cleared: CLEARED[ref.kind] } : null;
}

// Several layers: texts, typos and elements first, then the frames from the
// highest index down, so each removal leaves the indices of the rest valid.
export function withoutLayers(spread: Spread, size: string | null, keys: readonly string[]): Spread | null {
  const refs = [...new Set(keys)].map((key) => ({ key, ref: parseLayerKey(key) }));
  const slots = refs
    .filter((r) => r.ref?.kind === 's')
    .sort((a, b) => (b.ref as { index: number }).index - (a.ref as { index: number }).index);
  let out = spread;
  for (const { key } of [...refs.filter((r) => r.ref && r.ref.kind !== 's'), ...slots]) {
    out = withoutLayer(out, size, key)?.spread ?? out;
  }
  return out === spread ? null : out;
}
