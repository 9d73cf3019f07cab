// Images for canvas nodes: a picture loaded from an address, and a photo's
// display image with its thumbnail shown until the display image arrives.
import { useEffect, useState } from 'react';
import { DISPLAY_CACHE_MAX, getDisplayImage, peekDisplayImage } from '../../shared/imageCache';
import { recallRecent, rememberRecent } from '../../shared/recentMap';
import { canvasPicture } from '../../shared/canvasPicture';

// Decoded pictures by address, the ones used last: most addresses are display
// images, so the bound is the display cache's own. A node keeps the picture it
// shows after the cache let it go.
const loaded = new Map<string, HTMLImageElement>();

export function clearCanvasImages(): void {
  loaded.clear();
}

export interface ImageState {
  image: HTMLImageElement | null;
  // The address could not be loaded as an image.
  failed: boolean;
}

// The image at `url` once it has loaded, and whether loading failed. Images
// already loaded on the page come back at once, so a re-mounted node does
// not flash.
export function useImageState(url: string | null | undefined): ImageState {
  const [state, setState] = useState<{ url: string; image: HTMLImageElement | null } | null>(null);
  const known = url ? recallRecent(loaded, url) : undefined;
  if (url && known && (state?.url !== url || state.image !== known)) setState({ url, image: known });
  useEffect(() => {
    if (!url || loaded.has(url)) return;
    let live = true;
    const image = canvasPicture();
    image.onload = () => {
      rememberRecent(loaded, url, image, DISPLAY_CACHE_MAX);
      if (live) setState({ url, image });
    };
    image.onerror = () => {
      if (live) setState({ url, image: null });
    };
    image.src = url;
    return () => {
      live = false;
    };
  }, [url]);
  if (!url) return { image: null, failed: false };
  if (known) return { image: known, failed: false };
  const settled = state?.url === url ? state : null;
  return { image: settled?.image ?? null, failed: !!settled && !settled.image };
}

// The image alone: null before it loads, on failure, or without an address.
export const useLoadedImage = (url: string | null | undefined) => useImageState(url).image;

export interface DisplaySource {
  // The address to draw: the display image, else the thumbnail.
  url: string | null;
  // Only the thumbnail is shown (the display image is pending or failed).
  thumbOnly: boolean;
  // The display image could not be had.
  failed: boolean;
}

// The photo's display image, asked again when the path or its version
// changes; an answer that a newer request replaced is dropped.
export function useDisplayImage(path: string | undefined, thumb: string | undefined, version = 0): DisplaySource {
  const key = path ? `${path}\u0000${version}` : '';
  const [answer, setAnswer] = useState<{ key: string; url: string | null; failed: boolean } | null>(null);
  const peeked = path && version === 0 ? peekDisplayImage(path) : undefined;
  useEffect(() => {
    if (!path || (version === 0 && peekDisplayImage(path))) return;
    let current = true;
    getDisplayImage(path).then(
      (url) => current && setAnswer({ key, url, failed: false }),
      () => current && setAnswer({ key, url: null, failed: true }),
    );
    return () => {
      current = false;
    };
  }, [path, version, key]);
  const display = peeked ?? (answer?.key === key ? answer.url : null);
  if (display) return { url: display, thumbOnly: false, failed: false };
  return { url: thumb || null, thumbOnly: true, failed: answer?.key === key && answer.failed };
}
