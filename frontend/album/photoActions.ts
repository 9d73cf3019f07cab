// The album's photos: its photo records, the user's marks on them, and the
// actions that place photos on spreads and keep spreads consistent when
// photos go away or change their ids. Changes as in spreadActions.ts.
import { availableSlotCounts, equalTemplate, nearestSlotCount, randomTemplate } from '../templates';
import { forgetDisplayImage } from '../shared/imageCache';
import { reloadImage } from '../shared/photoCommands';
import { extraFrameIndices } from './layerKeys';
import { clamp, insertAt, isIndexOf, replaceAt } from './lists';
import type { PhotoMeta, SlotRect, SlotTransform, Spread } from './model';
import type { ImageMeta } from '../shared/records';
import { blankSpread, stageAspectOf, visibleImageIds } from './spreads';
import { CLEAR_SELECTION, photosOf, resetLayout, slotCountOf, templateOf, withoutHiddenSlots } from './spreadActions';
import type { AlbumResult, AlbumState } from './albumState';

export type IdMap = Readonly<Record<string, string>>;

function withoutKeys<T>(map: Readonly<Record<number, T>>, keys: Iterable<number>): Record<number, T> {
  const out = { ...map };
  for (const k of keys) delete out[k];
  return out;
}

// A photo's marks with some fields set or removed; an entry left empty goes.
function markPhotos(
  meta: Readonly<Record<string, PhotoMeta>>,
  ids: readonly string[],
  mark: (m: PhotoMeta) => PhotoMeta,
): Record<string, PhotoMeta> {
  const out = { ...meta };
  for (const id of new Set(ids)) {
    const next = mark(meta[id] ?? {});
    if (Object.keys(next).length === 0) delete out[id];
    else out[id] = next;
  }
  return out;
}

function omit<T extends object, K extends keyof T>(value: T, key: K): T {
  const out = { ...value };
  delete out[key];
  return out;
}

// Slot counts offered for a size: the smallest one that takes n photos,
// else the largest (or n itself when nothing is offered).
function slotFitter(size: string, cover: boolean) {
  const counts = availableSlotCounts(size, cover);
  const largest = counts.length ? counts[counts.length - 1] : 0;
  return {
    counts,
    largest,
    fit: (n: number) => counts.find((c) => c >= n) ?? (largest || n),
  };
}

// The spread refilled with the ids: a template with a fitting slot count and
// a fresh layout; answers the ids that did not fit.
function refillSpread(size: string, spread: Spread, ids: readonly string[]): { spread: Spread; overflow: string[] } {
  const cover = !!spread.isCover;
  const { counts, largest } = slotFitter(size, cover);
  const max = counts.length ? largest : ids.length;
  const n = counts.find((c) => c >= Math.min(ids.length, max)) ?? (max || ids.length);
  let templateId = spread.templateId;
  if (n > 0 && slotCountOf(templateOf(spread)) !== n)
    templateId = randomTemplate(size, n, null, cover)?.id ?? templateId;
  const kept = n > 0 ? ids.slice(0, n) : ids.slice();
  const next = withoutHiddenSlots(resetLayout({ ...spread, templateId, imageIds: kept, deletedSlots: [] }));
  return { spread: next, overflow: n > 0 ? ids.slice(n) : [] };
}

// Frame of a photo placed freely on a spread, in fractions of the area inside the padding.
function freeFrame(ratio: number, aspect: number, k: number, fullHeight: boolean): SlotRect {
  const o = 0.04 * (k % 5);
  let w: number;
  let h: number;
  if (fullHeight) {
    h = 1;
    w = ratio / aspect;
    if (w > 1) {
      w = 1;
      h = aspect / ratio;
    }
  } else {
    h = 0.34;
    w = (h * ratio) / aspect;
    if (w > 0.42) {
      w = 0.42;
      h = (w * aspect) / ratio;
    }
  }
  return { x: 0.5 - w / 2 + o, y: 0.5 - h / 2 + o, w, h };
}

function placeFreely(
  s: AlbumState,
  size: string,
  spread: Spread,
  ids: readonly string[],
  allowDuplicates: boolean,
): AlbumResult {
  const template = templateOf(spread);
  const photos = photosOf(spread);
  const cover = !!spread.isCover;
  const fresh = allowDuplicates ? ids.slice() : [...new Set(ids)].filter((id) => !photos.includes(id));
  if (!template && photos.length === 0 && fresh.length > 1) {
    const even = equalTemplate(size, fresh.length, cover);
    if (even) {
      const next = resetLayout({
        ...spread,
        templateId: even.id,
        imageIds: fresh.slice(0, slotCountOf(even)),
        deletedSlots: [],
      });
      return { spreads: replaceAt(s.spreads, s.currentIndex, next), selectedSlot: null, selectedPhotos: [] };
    }
  }
  if (fresh.length === 0) return null;
  const slotCount = slotCountOf(template);
  let index = slotCount + extraFrameIndices(spread, slotCount).length;
  const aspect = stageAspectOf(spread, size);
  const fullHeight = !template && photos.length === 0 && ids.length === 1;
  const ratioOf = new Map(s.images.map((m) => [m.id, m.ratio]));
  const imageIds = spread.imageIds.slice();
  const slotRects = { ...(spread.slotRects ?? {}) };
  fresh.forEach((id, k) => {
    const ratio = ratioOf.get(id);
    slotRects[index] = freeFrame(ratio && ratio > 0 ? ratio : 1, aspect, k, fullHeight);
    while (imageIds.length < index) imageIds.push('');
    imageIds[index] = id;
    index += 1;
  });
  return {
    spreads: replaceAt(s.spreads, s.currentIndex, { ...spread, imageIds, slotRects }),
    selectedSlot: index - 1,
    selectedPhotos: [],
  };
}

function placeOnTemplate(
  s: AlbumState,
  size: string,
  spread: Spread,
  ids: readonly string[],
  allowDuplicates: boolean,
): AlbumResult {
  const photos = photosOf(spread);
  const fresh = allowDuplicates ? ids.slice() : [...new Set(ids)].filter((id) => !photos.includes(id));
  if (fresh.length === 0) return null;
  const all = [...photos, ...fresh];
  const cover = !!spread.isCover;
  const { counts, largest, fit } = slotFitter(size, cover);
  const max = counts.length ? largest : all.length;
  const c = fit(Math.min(all.length, max));
  let templateId = spread.templateId;
  if (c > 0 && slotCountOf(templateOf(spread)) !== c) {
    templateId = (equalTemplate(size, c, cover) ?? randomTemplate(size, c, null, cover))?.id ?? templateId;
  }
  const taken = Math.min(c, all.length);
  const next = resetLayout({ ...spread, templateId, imageIds: all.slice(0, taken), deletedSlots: [] });
  const rest = all.slice(taken);
  const added: Spread[] = [];
  for (let round = 0; round < 200 && rest.length > 0; round++) {
    const n = Math.min(rest.length, max);
    if (n <= 0) break;
    const template = equalTemplate(size, fit(n)) ?? randomTemplate(size, fit(n));
    added.push({ ...blankSpread(spread.margin), templateId: template?.id ?? '', imageIds: rest.splice(0, n) });
  }
  const spreads = insertAt(replaceAt(s.spreads, s.currentIndex, next), s.currentIndex + 1, ...added);
  return { spreads, selectedSlot: null, selectedText: null, selectedPhotos: [] };
}

function shuffled<T>(list: readonly T[]): T[] {
  const out = list.slice();
  for (let i = out.length - 1; i >= 1; i--) {
    const j = Math.floor(Math.random() * (i + 1));
    [out[i], out[j]] = [out[j], out[i]];
  }
  if (out.every((v, i) => v === list[i])) out.push(out.shift()!);
  return out;
}

// A template for this many photos when the spread's own does not have it.
function retemplated(
  size: string | null,
  spread: Spread,
  photos: number,
  keepWhen: (slots: number) => boolean,
): Spread {
  if (!size || photos <= 0) return spread;
  const template = templateOf(spread);
  const wanted = nearestSlotCount(size, photos, !!spread.isCover);
  if (template && keepWhen(slotCountOf(template))) return spread;
  const chosen = randomTemplate(size, wanted, null, !!spread.isCover);
  return chosen ? { ...spread, templateId: chosen.id } : spread;
}

// The records without the dropped ids, each record a dropped id maps to moved
// into that id's place: a photo found again keeps its place in the list.
function inPlaceOfDropped(images: readonly ImageMeta[], dropped: ReadonlySet<string>, map: IdMap): ImageMeta[] {
  const byId = new Map(images.map((m) => [m.id, m]));
  const placed = new Set<string>();
  const out: ImageMeta[] = [];
  for (const record of images) {
    const next = dropped.has(record.id) ? byId.get(map[record.id]) : record;
    if (!next || placed.has(next.id)) continue;
    placed.add(next.id);
    out.push(next);
  }
  return out;
}

export const photoChanges = {
  // Photo records and marks.
  addImages(s: AlbumState, records: readonly ImageMeta[]): AlbumResult {
    const known = new Set(s.images.map((m) => m.id));
    const added: ImageMeta[] = [];
    for (const record of records) {
      if (known.has(record.id)) continue;
      known.add(record.id);
      added.push(record);
    }
    return added.length ? { images: [...s.images, ...added] } : null;
  },

  clearImages(): AlbumResult {
    return { images: [] };
  },

  removeImages(s: AlbumState, ids: readonly string[]): AlbumResult {
    if (ids.length === 0) return null;
    const gone = new Set(ids);
    const spreads = s.spreads.map((spread) => {
      const slots = spread.imageIds.flatMap((id, i) => (gone.has(id) ? [i] : []));
      const bgGone = !!spread.bgImageId && gone.has(spread.bgImageId);
      if (!slots.length && !bgGone) return spread;
      const next: Spread = { ...spread };
      if (slots.length) {
        next.imageIds = spread.imageIds.map((id) => (gone.has(id) ? '' : id));
        next.transforms = withoutKeys(spread.transforms, slots);
      }
      if (bgGone) next.bgImageId = null;
      return next;
    });
    const photoMeta = { ...s.photoMeta };
    for (const id of gone) delete photoMeta[id];
    return {
      images: s.images.filter((m) => !gone.has(m.id)),
      spreads,
      photoMeta,
      selectedPhotos: [],
      selectedSlot: null,
    };
  },

  remapImageIds(s: AlbumState, map: IdMap): AlbumResult {
    const pairs = Object.entries(map).filter(([from, to]) => from !== to);
    if (Object.keys(map).length === 0) return null;
    const mapId = (id: string) => (id && Object.hasOwn(map, id) ? map[id] : id);
    // All ids are renamed at once: in a chain a → b, b → c, b's own marks
    // leave with it to c, and a's marks take its place.
    const photoMeta = { ...s.photoMeta };
    for (const [from] of pairs) delete photoMeta[from];
    for (const [from, to] of pairs) {
      if (!photoMeta[to] && s.photoMeta[from]) photoMeta[to] = s.photoMeta[from];
    }
    const targets = new Set(Object.values(map));
    const dropped = new Set(pairs.map(([from]) => from).filter((id) => !targets.has(id)));
    const spreads = s.spreads.map((spread) => {
      const imageIds = spread.imageIds.map(mapId);
      const bgImageId = spread.bgImageId ? mapId(spread.bgImageId) : spread.bgImageId;
      const same = bgImageId === spread.bgImageId && imageIds.every((id, i) => id === spread.imageIds[i]);
      return same ? spread : { ...spread, imageIds, bgImageId };
    });
    return {
      photoMeta,
      images: dropped.size ? inPlaceOfDropped(s.images, dropped, map) : s.images,
      selectedPhotos: s.selectedPhotos.map(mapId),
      spreads,
    };
  },

  relinkElementFiles(
    s: AlbumState,
    map: Readonly<Record<string, string>>,
    pathOfElement: (elementId: string) => string | undefined,
  ): AlbumResult {
    const spreads = s.spreads.map((spread) => {
      let changed = false;
      const elements = (spread.elements ?? []).map((e) => {
        const file = e.srcPath || pathOfElement(e.elementId);
        const target = file && Object.hasOwn(map, file) ? map[file] : undefined;
        if (!target || target === e.srcPath) return e;
        changed = true;
        return { ...e, srcPath: target };
      });
      return changed ? { ...spread, elements } : spread;
    });
    return spreads.some((sp, i) => sp !== s.spreads[i]) ? { spreads } : null;
  },

  ratePhotos(s: AlbumState, ids: readonly string[], rating: number): AlbumResult {
    if (!ids.length) return null;
    return { photoMeta: markPhotos(s.photoMeta, ids, (m) => (rating > 0 ? { ...m, rating } : omit(m, 'rating'))) };
  },

  toggleRejected(s: AlbumState, ids: readonly string[]): AlbumResult {
    if (!ids.length) return null;
    const reject = ids.some((id) => !s.photoMeta[id]?.rejected);
    return {
      photoMeta: markPhotos(s.photoMeta, ids, (m) => (reject ? { ...m, rejected: true } : omit(m, 'rejected'))),
    };
  },

  labelPhotos(s: AlbumState, ids: readonly string[], label: number): AlbumResult {
    if (!ids.length) return null;
    const unlabel = ids.every((id) => s.photoMeta[id]?.label === label);
    return { photoMeta: markPhotos(s.photoMeta, ids, (m) => (unlabel ? omit(m, 'label') : { ...m, label })) };
  },

  // Placing and moving photos.
  toggleImage(s: AlbumState, id: string): AlbumResult {
    const size = s.size;
    const spread = s.spreads[s.currentIndex];
    if (!size || !spread || !id) return null;
    const imageIds = spread.imageIds.includes(id) ? spread.imageIds.filter((x) => x !== id) : [...spread.imageIds, id];
    const cover = !!spread.isCover;
    let templateId = spread.templateId;
    if (imageIds.length > 0) {
      const wanted = nearestSlotCount(size, imageIds.length, cover);
      if (slotCountOf(templateOf(spread)) !== wanted || !templateOf(spread)) {
        templateId = randomTemplate(size, wanted, null, cover)?.id ?? templateId;
      }
    }
    const next = resetLayout({ ...spread, imageIds, templateId, textEdits: {}, deletedSlots: [] });
    return { spreads: replaceAt(s.spreads, s.currentIndex, next), selectedSlot: null, selectedText: null };
  },

  addToSpread(s: AlbumState, ids: readonly string[], allowDuplicates = false): AlbumResult {
    const spread = s.spreads[s.currentIndex];
    if (!s.size || !spread || ids.length === 0) return null;
    const free = s.spreadSelected || !templateOf(spread);
    return (free ? placeFreely : placeOnTemplate)(s, s.size, spread, ids, allowDuplicates);
  },

  addToSpreadAt(s: AlbumState, index: number, ids: readonly string[]): AlbumResult {
    const spread = s.spreads[index];
    if (!s.size || ids.length === 0 || !isIndexOf(s.spreads, index) || !spread) return null;
    const visible = visibleImageIds(spread);
    // Only the album's own photos: a page never shows an id of no photo.
    const photos = new Set(s.images.map((image) => image.id));
    const fresh = [...new Set(ids)].filter((id) => photos.has(id) && !visible.includes(id));
    if (!fresh.length) return null;
    const { spread: next } = refillSpread(s.size, spread, [...visible, ...fresh]);
    return { spreads: replaceAt(s.spreads, index, next), selectedPhotos: [] };
  },

  moveSpreadPhoto(s: AlbumState, fromSpread: number, fromSlot: number, toSpread: number, toPos: number): AlbumResult {
    const source = s.spreads[fromSpread];
    const target = s.spreads[toSpread];
    if (!isIndexOf(s.spreads, fromSpread) || !isIndexOf(s.spreads, toSpread) || !source || !target) return null;
    const id = source.imageIds[fromSlot];
    if (!id || !Number.isFinite(toPos)) return null;
    if (fromSpread === toSpread) {
      const list = source.imageIds.slice();
      list.splice(fromSlot, 1);
      const at = clamp(Math.trunc(toPos > fromSlot ? toPos - 1 : toPos), 0, list.length);
      list.splice(at, 0, id);
      return {
        spreads: replaceAt(s.spreads, fromSpread, { ...source, imageIds: list, transforms: {} }),
        selectedSlot: null,
      };
    }
    const sourceList = source.imageIds.slice();
    sourceList.splice(fromSlot, 1);
    const left = photosOf({ imageIds: sourceList }).length;
    const movedFrom = retemplated(
      s.size,
      { ...source, imageIds: sourceList },
      left,
      (slots) => slots === nearestSlotCount(s.size!, left, !!source.isCover),
    );
    const targetList = insertAt(target.imageIds, clamp(Math.trunc(toPos), 0, target.imageIds.length), id);
    const held = photosOf({ imageIds: targetList }).length;
    const movedTo = retemplated(s.size, { ...target, imageIds: targetList }, held, (slots) => slots >= held);
    let spreads = replaceAt(s.spreads, fromSpread, { ...movedFrom, transforms: {}, slotRects: {} });
    spreads = replaceAt(spreads, toSpread, { ...movedTo, transforms: {}, slotRects: {} });
    return { spreads, selectedSlot: null };
  },

  swapSpreadPhoto(s: AlbumState, spreadA: number, slotA: number, spreadB: number, slotB: number): AlbumResult {
    if (spreadA === spreadB && slotA === slotB) return null;
    if (!isIndexOf(s.spreads, spreadA) || !isIndexOf(s.spreads, spreadB)) return null;
    if (![slotA, slotB].every((i) => Number.isInteger(i) && i >= 0)) return null;
    const lists = new Map<number, { imageIds: string[]; transforms: Record<number, SlotTransform> }>();
    const listOf = (index: number) => {
      let entry = lists.get(index);
      if (!entry) {
        const spread = s.spreads[index];
        entry = { imageIds: spread.imageIds.slice(), transforms: { ...spread.transforms } };
        lists.set(index, entry);
      }
      return entry;
    };
    const a = listOf(spreadA);
    const b = listOf(spreadB);
    for (const [entry, slot] of [
      [a, slotA],
      [b, slotB],
    ] as const)
      while (entry.imageIds.length <= slot) entry.imageIds.push('');
    const idA = a.imageIds[slotA];
    const trA = a.transforms[slotA];
    const trB = b.transforms[slotB];
    a.imageIds[slotA] = b.imageIds[slotB];
    b.imageIds[slotB] = idA;
    const setTransform = (entry: typeof a, slot: number, tr: SlotTransform | undefined) => {
      if (tr) entry.transforms[slot] = tr;
      else delete entry.transforms[slot];
    };
    setTransform(a, slotA, trB);
    setTransform(b, slotB, trA);
    let spreads = s.spreads;
    for (const [index, entry] of lists) spreads = replaceAt(spreads, index, { ...s.spreads[index], ...entry });
    return { spreads };
  },

  moveImageToSpread(s: AlbumState, from: number, slot: number, to: number): AlbumResult {
    const source = s.spreads[from];
    const target = s.spreads[to];
    if (!s.size || from === to || !isIndexOf(s.spreads, from) || !isIndexOf(s.spreads, to) || !source || !target)
      return null;
    const id = source.imageIds[slot];
    if (!id) return null;
    const visible = visibleImageIds(target);
    const { spread: filled, overflow } = refillSpread(
      s.size,
      target,
      visible.includes(id) ? visible : [...visible, id],
    );
    if (overflow.length) return null;
    const emptied: Spread = {
      ...source,
      imageIds: replaceAt(source.imageIds, slot, ''),
      transforms: withoutKeys(source.transforms, [slot]),
    };
    return { spreads: replaceAt(replaceAt(s.spreads, from, emptied), to, filled), selectedSlot: null };
  },

  shuffleImages(s: AlbumState): AlbumResult {
    const spread = s.spreads[s.currentIndex];
    if (!spread) return null;
    const occupied = spread.imageIds.flatMap((id, i) => (id ? [i] : []));
    if (occupied.length < 2) return null;
    const order = shuffled(occupied.map((i) => spread.imageIds[i]));
    const imageIds = spread.imageIds.slice();
    occupied.forEach((slot, k) => {
      imageIds[slot] = order[k];
    });
    return {
      spreads: replaceAt(s.spreads, s.currentIndex, resetLayout({ ...spread, imageIds })),
      swapSource: null,
      ...CLEAR_SELECTION,
    };
  },

  setCoverImage(s: AlbumState, id: string): AlbumResult {
    const spread = s.spreads[s.currentIndex];
    if (!id || !spread) return null;
    return { spreads: replaceAt(s.spreads, s.currentIndex, { ...spread, bgImageId: id }), selectedPhotos: [] };
  },
};

// Records with this path replaced by the new record, and the path's version raised.
function replaceImageRecord(s: AlbumState, path: string, record: ImageMeta): AlbumResult {
  return {
    images: s.images.map((m) => (m.path === path ? record : m)),
    imageVersions: { ...s.imageVersions, [path]: (s.imageVersions[path] ?? 0) + 1 },
  };
}

// A photo file changed on disk: its record is built again and its display image
// forgotten, so every view shows the new file; a failed reload changes nothing.
export async function refreshImageInAlbum(
  path: string,
  update: (change: (state: AlbumState) => AlbumResult) => void,
): Promise<void> {
  let record: ImageMeta;
  try {
    record = await reloadImage(path);
  } catch {
    return;
  }
  forgetDisplayImage(path);
  update((s) => replaceImageRecord(s, path, record));
}
