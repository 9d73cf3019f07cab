// Copy and paste of layers and whole spread designs through the object
// clipboard. Copying changes no album; pasting reads the clipboard with care,
// since "Mine" and other albums put things there too: what does not pass the
// spread check is left out, and photo ids without a record are not kept.
import type { AlbumResult, AlbumState } from './albumState';
import { peekClipboard, setClipboardData, textSnapshotMaker, type ClipboardItem, type SpreadDesign } from './clipboard';
import { frameRectOf } from './layerBoxes';
import { keysOfSpread, parseLayerKey, templateTextsOf } from './layerKeys';
import { replaceAt } from './lists';
import {
  addedTextKey,
  elementKey,
  newId,
  slotKey,
  typoKey,
  type AddedText,
  type ElementRef,
  type SlotRect,
  type Spread,
  type TypoRef,
} from './model';
import { type ImageMeta } from '../shared/records';
import { selectionKeysOf } from './selectionActions';
import { CLEAR_SELECTION, slotCountOf, templateOf } from './spreadActions';
import { checkSpread } from './spreadCheck';
import { normalizeSpread, tplGeomOf } from './spreads';
import { tplTextAsAdded } from './templateElements';

const current = (s: AlbumState): Spread | undefined => s.spreads[s.currentIndex];

function withoutId<T extends { id: string }>(item: T): Omit<T, 'id'> {
  const { id: _id, ...rest } = structuredClone(item);
  return rest;
}

const recordsOf = (images: readonly ImageMeta[], ids: Iterable<string>) => {
  const wanted = new Set(ids);
  return images.filter((m) => wanted.has(m.id));
};

function itemOf(spread: Spread, size: string | null, key: string): ClipboardItem | null {
  const ref = parseLayerKey(key);
  if (ref?.kind === 's') {
    const rect = frameRectOf(spread, size, ref.index);
    if (!rect) return null;
    const own = spread.slotRects?.[ref.index];
    const rotDeg = own?.rotDeg ?? tplGeomOf(spread, size)?.slots?.[ref.index]?.rotDeg;
    const copy: SlotRect = { ...rect };
    if (rotDeg !== undefined) copy.rotDeg = rotDeg;
    if (own?.shape) copy.shape = own.shape;
    const transform = spread.transforms[ref.index];
    const item: ClipboardItem = { kind: 'slot', rect: copy, imageId: spread.imageIds[ref.index] ?? '' };
    if (transform) item.transform = structuredClone(transform);
    return item;
  }
  if (ref?.kind === 't') {
    const text = templateTextsOf(spread, size)[ref.index];
    const edit = spread.textEdits[ref.index];
    return text && !edit?.deleted ? { kind: 'text', text: structuredClone(tplTextAsAdded(text, edit)) } : null;
  }
  if (ref?.kind === 'a') {
    const text = spread.addedTexts.find((t) => t.id === ref.id);
    return text ? { kind: 'text', text: withoutId(text) } : null;
  }
  if (ref?.kind === 'y') {
    const typo = spread.typos.find((t) => t.id === ref.id);
    return typo ? { kind: 'typo', typo: withoutId(typo) } : null;
  }
  if (ref?.kind === 'e') {
    const element = spread.elements?.find((e) => e.id === ref.id);
    return element ? { kind: 'element', element: withoutId(element) } : null;
  }
  return null;
}

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

// Photo records of the clipboard that this album can show and does not hold yet.
function newRecords(s: AlbumState, images: unknown): ImageMeta[] {
  const held = new Set(s.images.map((m) => m.id));
  const out: ImageMeta[] = [];
  for (const m of Array.isArray(images) ? images : []) {
    if (!isRecord(m) || typeof m.id !== 'string' || typeof m.path !== 'string' || held.has(m.id)) continue;
    held.add(m.id);
    out.push(m as unknown as ImageMeta);
  }
  return out;
}

// One clipboard item through the spread check, or none when it does not hold.
function checkedItem(raw: unknown): ClipboardItem | null {
  if (!isRecord(raw)) return null;
  const probe = (fields: Partial<Record<keyof Spread, unknown>>) => checkSpread({ id: 'clip', ...fields });
  if (raw.kind === 'slot') {
    const spread = probe({
      slotRects: { 0: raw.rect },
      transforms: isRecord(raw.transform) ? { 0: raw.transform } : {},
    });
    const rect = spread?.slotRects?.[0];
    if (!rect || ![rect.x, rect.y, rect.w, rect.h].every((v) => typeof v === 'number')) return null;
    const item: ClipboardItem = { kind: 'slot', rect, imageId: typeof raw.imageId === 'string' ? raw.imageId : '' };
    if (spread.transforms[0]) item.transform = spread.transforms[0];
    return item;
  }
  const tagged = (v: unknown) => (isRecord(v) ? [{ ...v, id: 'clip' }] : []);
  if (raw.kind === 'text') {
    const text = probe({ addedTexts: tagged(raw.text) })?.addedTexts[0];
    return text ? { kind: 'text', text: withoutId(text) } : null;
  }
  if (raw.kind === 'typo') {
    const typo = probe({ typos: tagged(raw.typo) })?.typos[0];
    return typo ? { kind: 'typo', typo: withoutId(typo) } : null;
  }
  if (raw.kind === 'element') {
    const element = probe({ elements: tagged(raw.element) })?.elements?.[0];
    if (!element) return null;
    const own = withoutId(element);
    // A pasted element is the user's own, whatever template it came from.
    delete own.fromTemplate;
    return { kind: 'element', element: own };
  }
  return null;
}

function pasteDesign(s: AlbumState, spread: Spread, design: unknown, images: ImageMeta[]): AlbumResult {
  const checked = isRecord(design) ? checkSpread({ ...design, id: spread.id }) : null;
  if (!checked) return null;
  const known = new Set([...s.images, ...images].map((m) => m.id));
  const next = normalizeSpread(checked);
  delete next.isCover;
  delete next.pages;
  if (spread.isCover !== undefined) next.isCover = spread.isCover;
  if (spread.pages !== undefined) next.pages = spread.pages;
  next.imageIds = next.imageIds.map((id) => (known.has(id) ? id : ''));
  if (next.bgImageId && !known.has(next.bgImageId)) next.bgImageId = null;
  return {
    spreads: replaceAt(s.spreads, s.currentIndex, next),
    ...(images.length ? { images: [...s.images, ...images] } : {}),
    ...CLEAR_SELECTION,
    multiSel: [],
    spreadSelected: true,
    tool: 'select',
  };
}

function pasteObjects(
  s: AlbumState,
  spread: Spread,
  fromSpreadId: unknown,
  rawItems: unknown,
  images: ImageMeta[],
): AlbumResult {
  const items = (Array.isArray(rawItems) ? rawItems : [])
    .map(checkedItem)
    .filter((i): i is ClipboardItem => i !== null);
  if (!items.length) return null;
  const o = fromSpreadId === spread.id ? 0.025 : 0;
  const place = (v: number, size: number) => Math.max(0, Math.min(v + o, Math.max(0, 1 - size)));
  const known = new Set([...s.images, ...images].map((m) => m.id));
  const n = slotCountOf(templateOf(spread));
  let index = n + Object.keys(spread.slotRects ?? {}).filter((k) => Number(k) >= n).length;
  const next: Spread = { ...spread };
  const texts: AddedText[] = [];
  const typos: TypoRef[] = [];
  const elements: ElementRef[] = [];
  const keys: string[] = [];
  const select: Partial<AlbumState>[] = [];
  for (const item of items) {
    if (item.kind === 'slot') {
      const { rect } = item;
      next.slotRects = {
        ...next.slotRects,
        [index]: { ...rect, x: place(rect.x!, rect.w!), y: place(rect.y!, rect.h!) },
      };
      const ids = next.imageIds.slice(0, index);
      while (ids.length < index) ids.push('');
      ids.push(known.has(item.imageId) ? item.imageId : '');
      next.imageIds = ids;
      if (item.transform) next.transforms = { ...next.transforms, [index]: item.transform };
      else if (next.transforms[index]) {
        next.transforms = { ...next.transforms };
        delete next.transforms[index];
      }
      keys.push(slotKey(index));
      select.push({ selectedSlot: index });
      index += 1;
    } else if (item.kind === 'text') {
      const id = newId('tx');
      texts.push({ ...item.text, id, x: place(item.text.x, 0), y: place(item.text.y, 0) });
      keys.push(addedTextKey(id));
      select.push({ selectedText: { kind: 'added', id } });
    } else if (item.kind === 'typo') {
      const id = newId('ty');
      typos.push({ ...item.typo, id, x: place(item.typo.x, item.typo.w), y: place(item.typo.y, 0) });
      keys.push(typoKey(id));
      select.push({ selectedTypo: id });
    } else {
      const id = newId('el');
      elements.push({ ...item.element, id, x: place(item.element.x, item.element.w), y: place(item.element.y, 0) });
      keys.push(elementKey(id));
      select.push({ selectedElement: id });
    }
  }
  if (texts.length) next.addedTexts = [...spread.addedTexts, ...texts];
  if (typos.length) next.typos = [...spread.typos, ...typos];
  if (elements.length) next.elements = [...(spread.elements ?? []), ...elements];
  return {
    spreads: replaceAt(s.spreads, s.currentIndex, next),
    ...(images.length ? { images: [...s.images, ...images] } : {}),
    ...CLEAR_SELECTION,
    ...(keys.length === 1 ? { ...select[0], multiSel: [] } : { multiSel: keys }),
    spreadSelected: true,
    tool: 'select',
  };
}

export const clipboardChanges = {
  copySelection(s: AlbumState): AlbumResult {
    const spread = current(s);
    if (!spread) return null;
    const selection = selectionKeysOf(s);
    if (!selection.length) {
      const { id: _id, isCover: _isCover, pages: _pages, ...design } = structuredClone(spread);
      const photos = [...spread.imageIds, spread.bgImageId ?? ''].filter(Boolean);
      setClipboardData({ kind: 'spread', design: design as SpreadDesign, images: recordsOf(s.images, photos) });
      return null;
    }
    const items = keysOfSpread(spread, s.size, selection)
      .map((key) => itemOf(spread, s.size, key))
      .filter((item): item is ClipboardItem => item !== null);
    if (!items.length) {
      setClipboardData(null);
      return null;
    }
    const photos = items.map((item) => (item.kind === 'slot' ? item.imageId : '')).filter(Boolean);
    setClipboardData({ kind: 'objects', fromSpreadId: spread.id, items, images: recordsOf(s.images, photos) });
    return null;
  },

  pasteSelection(s: AlbumState): AlbumResult {
    const clip = peekClipboard() as Record<string, unknown> | null;
    const spread = current(s);
    if (!clip || !spread) return null;
    const images = newRecords(s, clip.images);
    if (clip.kind === 'spread') return pasteDesign(s, spread, clip.design, images);
    if (clip.kind === 'objects') return pasteObjects(s, spread, clip.fromSpreadId, clip.items, images);
    return null;
  },
};

// A template text pictured (its baked image, or its part of the plate) and put
// on the clipboard as one element; the clipboard stays as it was when no
// picture can be had.
export async function copyTemplateTextSnapshot(s: AlbumState, index: number): Promise<void> {
  const spread = current(s);
  const template = spread && tplGeomOf(spread, s.size);
  const maker = textSnapshotMaker();
  if (!spread || !template?.texts?.[index] || !maker) return;
  const shot = await maker(template, spread, index).catch(() => undefined);
  if (!shot?.dataUrl) return;
  const element = {
    elementId: '',
    src: shot.dataUrl,
    ratioWH: shot.ratioWH,
    x: shot.x,
    y: shot.y,
    w: shot.w,
    opacity: 1,
  };
  setClipboardData({ kind: 'objects', fromSpreadId: spread.id, items: [{ kind: 'element', element }], images: [] });
}
