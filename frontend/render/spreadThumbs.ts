// Small pictures of spreads for the pages strip, the all-spreads grid and the
// save dialogs. Each spread keeps its last picture with the key it was made for;
// a changed key renders again through the serial queue, debounced while the
// user edits a spread that already has a picture.
import { useEffect, useMemo, useState } from 'react';
import type { Spread } from '../album/model';
import type { ImageMeta } from '../shared/records';
import { useAlbum } from '../album/store';
import { useFonts } from '../shared/fontStore';
import { getTemplate, isSinglePageSize, type Template } from '../templates';
import { createThumbQueue, type ThumbLane } from './thumbQueue';
import { declareProviderHook } from '../shared/providers';

/** @internal Read by tests and benchmarks. */
export const THUMB_WIDTH = 480;
/** @internal Read by tests. */
export const THUMB_DEBOUNCE_MS = 500;

/** What a thumbnail is drawn from besides the spread. */
export interface ThumbInputs {
  images: readonly ImageMeta[];
  bgColor: string;
  size: string;
  borderPt: number;
  borderColor: string;
  width: number;
  /** The album's spreads are single pages (the pixel sizes of social posts). */
  singlePage: boolean;
}

/** Draws one thumbnail: a JPEG data URL. Bound to the renderer by `setThumbRenderer`. */
export type ThumbRenderer = (spread: Spread, inputs: ThumbInputs) => Promise<string>;

let renderThumb: ThumbRenderer = () => Promise.reject(new Error('no thumbnail renderer'));
let bound = false;

export function setThumbRenderer(render: ThumbRenderer): void {
  renderThumb = render;
  bound = true;
}
declareProviderHook('thumbRenderer', () => bound);

/** @internal Read by tests. */
export const spreadThumbCache = new Map<string, { key: string; url: string }>();
const queue = createThumbQueue();

export function clearSpreadThumbs(): void {
  spreadThumbCache.clear();
}

// The four characters of the plates a template carries: they appear when the
// library loads them, which must draw the thumbnail again.
function plateSignature(template: Template | undefined): string {
  if (!template) return '';
  const bit = (v: unknown) => (v ? '1' : '0');
  return `${bit(template.bg)}${bit(template.fg)}${bit(template.textFg || template.textBg)}${
    (template.texts ?? []).filter((t) => t.imgSrc).length
  }`;
}

// A photo counts by its thumbnail: a replaced file changes it, a new rating does not.
function photoSignature(id: string | null | undefined, byId: Map<string, ImageMeta>): string {
  if (!id) return '';
  const thumb = byId.get(id)?.thumb;
  return thumb ? `${thumb.length}:${thumb.slice(-16)}` : 'MISSING';
}

// The photos by id, made once per photo list: every card of a view keys on the same list.
const photosById = new WeakMap<readonly ImageMeta[], Map<string, ImageMeta>>();
function photoMap(images: readonly ImageMeta[]): Map<string, ImageMeta> {
  let byId = photosById.get(images);
  if (!byId) {
    byId = new Map(images.map((image) => [image.id, image]));
    photosById.set(images, byId);
  }
  return byId;
}

/** Everything that changes the picture, and nothing else. */
/** @internal Read by tests. */
export function spreadThumbKey(spread: Spread, inputs: ThumbInputs, fontCount: number): string {
  const byId = photoMap(inputs.images);
  const photos = [...spread.imageIds, spread.bgImageId].map((id) => photoSignature(id, byId));
  return `${JSON.stringify([
    spread.id,
    spread.templateId,
    plateSignature(getTemplate(spread.templateId)),
    spread.elements ?? null,
    spread.blend ?? null,
    spread.deletedSlots ?? null,
    `${inputs.borderPt}|${inputs.borderColor}`,
    spread.imageIds,
    spread.transforms,
    spread.slotRects ?? null,
    spread.textEdits,
    spread.addedTexts,
    spread.typos,
    spread.bg ?? null,
    spread.bgImageId ?? null,
    spread.bgTransform ?? null,
    spread.padding ?? null,
    spread.pages ?? null,
    spread.hidden ?? null,
    spread.zOrder ?? null,
    spread.margin ?? 0,
    !!spread.isCover,
    photos,
    inputs.bgColor,
    inputs.size,
    inputs.width,
  ])}|f${fontCount}`;
}

const cachedThumb = (spreadId: string, key: string): string | undefined => {
  const hit = spreadThumbCache.get(spreadId);
  return hit?.key === key ? hit.url : undefined;
};

/**
 * Asks for the picture of the spread under the key and calls `show` when it
 * arrives. Answers the cancel of a start that is still waiting out the
 * debounce. A failure leaves the cache and the shown picture as they were
 * (the placeholder when there is none yet). A picture asked for soon waits
 * for those asked for now.
 */
/** @internal Read by tests. */
export function requestThumb(
  spread: Spread,
  key: string,
  inputs: ThumbInputs,
  show: (url: string) => void,
  lane: ThumbLane = 'now',
): () => void {
  const known = cachedThumb(spread.id, key);
  if (known) {
    show(known);
    return () => {};
  }
  const start = () => {
    queue
      .enqueue(key, () => renderThumb(spread, inputs), lane)
      .then((url) => {
        // Kept even when the component is gone by now: the next one shows it at once.
        spreadThumbCache.set(spread.id, { key, url });
        show(url);
      })
      .catch(() => {});
  };
  if (!spreadThumbCache.has(spread.id)) {
    start();
    return () => {};
  }
  const timer = setTimeout(start, THUMB_DEBOUNCE_MS);
  return () => clearTimeout(timer);
}

// The album fields a picture is drawn from, as one object that stays the same while they do:
// every card of a view holds one subscription to it rather than one per field.
type AlbumThumbInputs = Omit<ThumbInputs, 'width' | 'singlePage'>;
let lastAlbumInputs: AlbumThumbInputs | null = null;
function albumThumbInputs(s: ReturnType<typeof useAlbum.getState>): AlbumThumbInputs {
  const next = {
    images: s.images,
    bgColor: s.bgColor,
    size: s.size ?? '',
    borderPt: s.settings.borderPt,
    borderColor: s.settings.borderColor,
  };
  const last = lastAlbumInputs;
  const same = last && (Object.keys(next) as (keyof AlbumThumbInputs)[]).every((k) => last[k] === next[k]);
  if (!same) lastAlbumInputs = next;
  return lastAlbumInputs!;
}

/** The spread's thumbnail as a data URL, or undefined until the first picture exists. */
export function useSpreadThumb(spread: Spread, lane: ThumbLane = 'now'): string | undefined {
  const album = useAlbum(albumThumbInputs);
  const fontCount = useFonts((s) => s.fonts.length);
  const inputs = useMemo<ThumbInputs>(
    () => ({ ...album, width: THUMB_WIDTH, singlePage: isSinglePageSize(album.size) }),
    [album],
  );
  // Made at every render: a template's plates that arrived since count too.
  const key = spreadThumbKey(spread, inputs, fontCount);
  const [shown, setShown] = useState<{ url?: string }>(() => ({
    url: cachedThumb(spread.id, key),
  }));
  useEffect(() => {
    let live = true;
    const cancel = requestThumb(
      spread,
      key,
      inputs,
      (url) => {
        if (live) setShown({ url });
      },
      lane,
    );
    return () => {
      live = false;
      cancel();
    };
    // The key stands for the spread and the inputs: a new object with the same key draws nothing new;
    // the lane counts only for the first request.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key]);
  return shown.url;
}
