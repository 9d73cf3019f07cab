// The photos of one rendering. Every distinct path is requested once, all at
// once, at the size the output needs; frames then take them in paint order.
// For print a photo that cannot be loaded fails the whole rendering with its
// path: a print with a silent hole in it is worse than no print.
import { getExportPicture } from '../shared/imageCache';
import { translate } from '../shared/translate';
import { loadImageElement } from './imageLoad';

/** (path, longest side in pixels) -> URL or data URI of the picture. */
export type ImageSource = (path: string, maxPx: number) => Promise<string>;

/** (path, longest side in pixels) -> the picture, ready to draw. */
type PictureSource = (path: string, maxPx: number) => Promise<HTMLImageElement>;

/**
 * Where a rendering's photos come from: the URLs of `source` (screen images, tests), decoded
 * when asked; without one, the program's export pictures, which a print asks for ahead.
 */
export function pictureSource(source?: ImageSource, decode = loadImageElement): PictureSource {
  if (!source) return getExportPicture;
  return (path, maxPx) =>
    source(path, maxPx).then((url) => {
      if (!url) throw new Error('empty image');
      return decode(url);
    });
}

/** @internal Read by tests. */
export const photoLoadFailure = (path: string) => translate('Photo could not be loaded: {path}', { path });

export interface PhotoLoaderOptions {
  source?: ImageSource;
  /** The longest side to ask each photo at: one size for all, or per path. */
  maxPx: number | ((path: string) => number);
  /** Print: a failure rejects the rendering. Otherwise the frame stays empty. */
  strict: boolean;
  /** Told the path of every photo that could not be loaded. */
  onMissing?: (path: string) => void;
  decode?: (url: string) => Promise<HTMLImageElement>;
}

export interface PhotoLoader {
  /** The photo of the path, or null when it could not be loaded and the loader is not strict. */
  photo(path: string): Promise<HTMLImageElement | null>;
}

export function startPhotoLoads(paths: Iterable<string>, options: PhotoLoaderOptions): PhotoLoader {
  const { maxPx, strict, onMissing } = options;
  const picture = pictureSource(options.source, options.decode);
  const loads = new Map<string, Promise<HTMLImageElement | null>>();
  const start = (path: string) => {
    // Asked at once (not on a later tick), so every request is on its way before the first frame waits.
    const size = typeof maxPx === 'function' ? maxPx(path) : maxPx;
    const load = new Promise<HTMLImageElement>((resolve) => resolve(picture(path, size))).catch(() => {
      onMissing?.(path);
      return null;
    });
    loads.set(path, load);
    return load;
  };
  for (const path of paths) if (path && !loads.has(path)) start(path);
  return {
    async photo(path) {
      const image = await (loads.get(path) ?? start(path));
      if (!image && strict) throw new Error(photoLoadFailure(path));
      return image;
    },
  };
}
