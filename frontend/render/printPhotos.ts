// The photos of one rendering. Every distinct path is requested once, all at
// once, at the size the output needs; frames then take them in paint order.
// For print a photo that cannot be loaded fails the whole rendering with its
// path: a print with a silent hole in it is worse than no print.
import { getExportImage } from '../shared/imageCache';
import { translate } from '../shared/translate';
import { loadImageElement } from './imageLoad';

/** (path, longest side in pixels) -> URL or data URI of the picture. */
export type ImageSource = (path: string, maxPx: number) => Promise<string>;

export const exportImageSource: ImageSource = (path, maxPx) => getExportImage(path, maxPx);

/** The longest side a photo needs: the stage's longest side, enlarged by the bleed scale. */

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
  const { source = exportImageSource, maxPx, strict, onMissing, decode = loadImageElement } = options;
  const loads = new Map<string, Promise<HTMLImageElement | null>>();
  const start = (path: string) => {
    // Asked at once (not on a later tick), so every request is on its way before the first frame waits.
    const size = typeof maxPx === 'function' ? maxPx(path) : maxPx;
    const load = new Promise<string>((resolve) => resolve(source(path, size)))
      .then((url) => {
        if (!url) throw new Error('empty image');
        return decode(url);
      })
      .catch(() => {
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
